#include "NetworkNamespaces.h"
#include "platform/HelpViewer.h"
#include "platform/ScanSocket.h"
#include "platform/Twips.h"
#include "resources_init.h"
#include "tools/frmPortScanner.h"
#include "tools/ToolWindows.h"

#include <memory>
#include <netinet/in.h>
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QtTest>
#include <sys/socket.h>
#include <unistd.h>

// The scanner is tested inside a network namespace of the test's own (entered in main() below), so it
// may listen on any port of 127.0.0.1 and scan the whole range without meeting other programs.

using namespace std::chrono_literals;
using platform::ScanSocket;

namespace {

QString s_networkProblem;

// A port on which the kernel completes every handshake: listening, never accepting.
class Listener
{
public:
    explicit Listener(quint16 port, int backlog = 16)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_ok = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
               ::listen(m_fd, backlog) == 0;
    }
    ~Listener() { ::close(m_fd); }
    Q_DISABLE_COPY_MOVE(Listener)
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// A service that greets each connection with the given blocks, one every 100 ms, or (endless) sends
// without end; it counts the connections the other side has closed.
class Service : public QTcpServer
{
public:
    Service(quint16 port, QList<QByteArray> blocks, bool endless = false)
        : m_blocks(std::move(blocks)), m_endless(endless)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *peer = nextPendingConnection())
                serve(peer);
        });
        m_ok = listen(QHostAddress::LocalHost, port);
    }
    bool ok() const { return m_ok; }
    int closedByPeer = 0;
    qint64 sent = 0;

private:
    void serve(QTcpSocket *peer)
    {
        connect(peer, &QTcpSocket::disconnected, this, [this, peer] {
            ++closedByPeer;
            peer->deleteLater();
        });
        if (m_endless) {
            const QByteArray chunk(65536, 'x');
            const auto more = [this, peer, chunk] {
                if (peer->state() == QAbstractSocket::ConnectedState &&
                    peer->bytesToWrite() < 4 * chunk.size())
                    sent += peer->write(chunk);
            };
            connect(peer, &QTcpSocket::bytesWritten, this, more);
            more();
            return;
        }
        for (qsizetype n = 0; n < m_blocks.size(); ++n) {
            QTimer::singleShot(static_cast<int>(n) * 100, peer,
                               [peer, block = m_blocks[n]] { peer->write(block); });
        }
    }

    QList<QByteArray> m_blocks;
    bool m_endless;
    bool m_ok = false;
};

QString connectLine(const QString &host, const QString &ip, int port)
{
    return QStringLiteral("[Connect][%1] [%2] [%3]").arg(host, ip).arg(port);
}

} // namespace

class TestFrmPortScanner : public QObject
{
    Q_OBJECT

    QPointer<frmPortScanner> m_window;

    frmPortScanner *open()
    {
        m_window = frmPortScanner::showWindow();
        return QTest::qWaitForWindowExposed(m_window) ? m_window.data() : nullptr;
    }

    // Types the server and first port and presses Start.
    void start(const QString &host, const QString &fromPort)
    {
        m_window->txtName->setText(host);
        m_window->txtRemotePort->setText(fromPort);
        QTest::mouseClick(m_window->cmdConnect, Qt::LeftButton);
    }

    QStringList connectLines() const
    {
        QStringList lines = m_window->txtOutput->toPlainText().split(QLatin1Char('\n'));
        lines.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("[Connect]")); });
        return lines;
    }

    int shownPort() const { return m_window->txtRemotePort->text().toInt(); }

    bool poolIsClosed() const
    {
        const auto &pool = m_window->pool();
        return std::all_of(pool.begin(), pool.end(),
                           [](const ScanSocket *s) { return s->state() == ScanSocket::Closed; });
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no network namespace for the test: ") + s_networkProblem));
    }

    void init() { platform::ScanSocket::setTimesForTest(0ms, 0ms, 0ms); }

    void cleanup()
    {
        if (m_window) {
            m_window->close();
            QTRY_VERIFY(!m_window);
        }
        platform::ScanSocket::setTimesForTest(0ms, 0ms, 0ms);
    }

    void opensWithItsDesign()
    {
        tools::showPortScanner(nullptr); // as the main window's button and toolbar icon do
        m_window = frmPortScanner::instance();
        QVERIFY(m_window);
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Varo Port Scanner"));
        QVERIFY(m_window->txtName->text().isEmpty());
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("1"));
        QCOMPARE(m_window->txtName->alignment(), Qt::AlignCenter);
        QCOMPARE(m_window->txtRemotePort->alignment(), Qt::AlignCenter);
        QVERIFY(m_window->txtOutput->toPlainText().isEmpty());
        // Every control is named for a screen reader by its caption or its frame.
        const QList<std::pair<QWidget *, QString>> names = {
            {m_window->txtName, QStringLiteral("Server Name")},
            {m_window->txtRemotePort, QStringLiteral("From Port")},
            {m_window->cmdConnect, QStringLiteral("Start")},
            {m_window->cmdCancel, QStringLiteral("Stop")},
            {m_window->Command2, QStringLiteral("Help")},
            {m_window->Command1, QStringLiteral("Done")}};
        for (const auto &[widget, name] : names) {
            QCOMPARE(widget->accessibleName(), name);
            QCOMPARE(QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name), name);
        }
        QCOMPARE(m_window->Frame1->title(), QStringLiteral("Server Name"));
        QCOMPARE(m_window->Frame2->title(), QStringLiteral("From Port"));
        QCOMPARE(m_window->cmdConnect->text(), QStringLiteral("Start"));
        QCOMPARE(m_window->cmdCancel->text(), QStringLiteral("Stop"));
        QCOMPARE(m_window->Command2->text(), QStringLiteral("Help"));
        QCOMPARE(m_window->Command1->text(), QStringLiteral("Done"));
        // The pool: 81 closed sockets in pool order, named as a control array.
        const auto &pool = m_window->pool();
        for (int n = 0; n < frmPortScanner::PoolSize; ++n) {
            QCOMPARE(pool[static_cast<size_t>(n)]->Index(), n);
            QCOMPARE(pool[static_cast<size_t>(n)]->objectName(), QStringLiteral("TCP(%1)").arg(n));
        }
        QVERIFY(poolIsClosed());
        // Opening it again brings the same window to the front.
        QCOMPARE(frmPortScanner::showWindow(), m_window.data());
        // Help shows the help file's contents.
        QTest::mouseClick(m_window->Command2, Qt::LeftButton);
        QTRY_VERIFY(platform::HelpViewer::window() && platform::HelpViewer::window()->isVisible());
        platform::HelpViewer::window()->window()->close();
        // Done closes it.
        QTest::mouseClick(m_window->Command1, Qt::LeftButton);
        QTRY_VERIFY(!m_window);
    }

    // The banner: " Varo Port" in blue 30 twips left of and below " Varo Port Scan" in grey, so that the
    // last word stands alone in grey.
    void bannerIsPaintedInBlueOverItsGreyShadow()
    {
        QVERIFY(open());
        const QImage image = m_window->grab().toImage();
        QFont font(QStringLiteral("Times New Roman"));
        font.setStyleHint(QFont::Serif);
        font.setPointSize(50);
        font.setBold(true);
        font.setItalic(true);
        const QFontMetrics metrics(font);
        const int blueEnd = platform::px(1510) + metrics.horizontalAdvance(QStringLiteral(" Varo Port"));
        const int greyEnd = platform::px(1540) + metrics.horizontalAdvance(QStringLiteral(" Varo Port Scan"));
        const int bottom = platform::px(180) + metrics.height();
        int blueLeft = 0, greyLeft = 0, blueRight = 0, greyRight = 0;
        for (int y = 0; y < bottom && y < image.height(); ++y) {
            for (int x = platform::px(1510); x < greyEnd && x < image.width(); ++x) {
                const QColor colour = image.pixelColor(x, y);
                const bool right = x > blueEnd + 5;
                if (colour == QColor(0, 0, 255))
                    ++(right ? blueRight : blueLeft);
                else if (colour == QColor(128, 128, 128))
                    ++(right ? greyRight : greyLeft);
            }
        }
        QVERIFY2(blueLeft > 200, qPrintable(QString::number(blueLeft)));
        QVERIFY2(greyLeft > 20, qPrintable(QString::number(greyLeft))); // the shadow shows beside the blue
        QVERIFY2(greyRight > 200, qPrintable(QString::number(greyRight)));
        QCOMPARE(blueRight, 0);
    }

    // Two open ports among closed ones give exactly their two connect lines; the scan runs on to the
    // last port and then ends by itself, its sockets closed.
    void findsTheOpenPortsAndEndsAfterTheLastPort()
    {
        const Listener ftp(21);
        const Listener web(80);
        QVERIFY(ftp.ok() && web.ok());
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("1"));
        QVERIFY(m_window->isScanning());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isScanning(), 60000);
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("65535"));
        QStringList lines = connectLines();
        lines.sort();
        QCOMPARE(lines, QStringList({connectLine("127.0.0.1", "127.0.0.1", 21),
                                     connectLine("127.0.0.1", "127.0.0.1", 80)}));
        QVERIFY(poolIsClosed());
        // Beside the log, not in it: how the scan ended, the ports tried (19 was stepped over) and the
        // time it took.
        QVERIFY2(QRegularExpression(QStringLiteral("^Scan ended after port 65535: 65534 ports tried in "
                                                   "\\d+\\.\\d\\d s\\.$"))
                     .match(m_window->lblStatus->text())
                     .hasMatch(),
                 qPrintable(m_window->lblStatus->text()));
        QCOMPARE(m_window->lblStatus->textFormat(), Qt::PlainText);
        QCOMPARE(QAccessible::queryAccessibleInterface(m_window->lblStatus)->text(QAccessible::Name),
                 m_window->lblStatus->text());
        QVERIFY(!m_window->txtOutput->toPlainText().contains(QStringLiteral("Scan ended")));
    }

    // A name is shown as typed beside the address it was found under; one that does not resolve (or no
    // name at all) makes every attempt fail quietly, and the scan still ends after the last port.
    void namesAreResolvedOnce_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("statusEnd");
        QTest::newRow("localhost") << "localhost" << QStringList{connectLine("localhost", "127.0.0.1", 65100)}
                                   << " s.";
        QTest::newRow("unknown name") << "no-such-host.invalid" << QStringList{}
                                      << " s. no-such-host.invalid did not resolve to an address: no port "
                                         "can be reached.";
        QTest::newRow("empty") << "" << QStringList{} << " s. No server name: no port can be reached.";
    }
    void namesAreResolvedOnce()
    {
        QFETCH(QString, host);
        QFETCH(QStringList, lines);
        const Listener listener(65100);
        QVERIFY(listener.ok());
        QVERIFY(open());
        start(host, QStringLiteral("65000"));
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isScanning(), 30000);
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("65535"));
        QCOMPARE(connectLines(), lines);
        if (lines.isEmpty())
            QVERIFY(m_window->txtOutput->toPlainText().isEmpty());
        // The status line says what became of the name; the log stays quiet.
        const QString status = m_window->lblStatus->text();
        QFETCH(QString, statusEnd);
        QVERIFY2(status.startsWith(QStringLiteral("Scan ended after port 65535: 536 ports tried in ")) &&
                     status.endsWith(statusEnd),
                 qPrintable(status));
    }

    // A first port outside 1 to 65535, or none at all, is refused in the status line; nothing is tried.
    void refusesAFromPortOutsideTheRange_data()
    {
        QTest::addColumn<QString>("fromPort");
        QTest::newRow("far below") << "-99999999999";
        QTest::newRow("0") << "0";
        QTest::newRow("above the last port") << "70000";
        QTest::newRow("65535.5 rounds to 65536") << "65535.5";
        QTest::newRow("letters") << "abc";
        QTest::newRow("empty") << "";
    }
    void refusesAFromPortOutsideTheRange()
    {
        QFETCH(QString, fromPort);
        QVERIFY(open());
        m_window->txtOutput->setPlainText(QStringLiteral("earlier log"));
        start(QStringLiteral("127.0.0.1"), fromPort);
        QVERIFY(!m_window->isScanning());
        QCOMPARE(m_window->lblStatus->text(), frmPortScanner::badFromPortText());
        QCOMPARE(m_window->txtRemotePort->text(), fromPort);
        QCOMPARE(m_window->txtOutput->toPlainText(), QStringLiteral("earlier log"));
        QVERIFY(poolIsClosed());
        QVERIFY(!QApplication::activeModalWidget());
        // The ends of the range are taken.
        start(QStringLiteral("127.0.0.1"), QStringLiteral("65535"));
        QTRY_VERIFY(!m_window->isScanning());
        QVERIFY2(m_window->lblStatus->text().startsWith(
                     QStringLiteral("Scan ended after port 65535: 1 port tried in ")),
                 qPrintable(m_window->lblStatus->text()));
    }

    // Port 19 is skipped when the count reaches it, and tried when the scan starts there; the first port
    // is the leading number of the box, rounded halves to even.
    void startPorts_data()
    {
        QTest::addColumn<QString>("fromPort");
        QTest::addColumn<QString>("firstShown");
        QTest::addColumn<QList<int>>("connected");
        QTest::newRow("17") << "17"
                            << "17" << QList<int>{17, 18, 20, 21};
        QTest::newRow("19") << "19"
                            << "19" << QList<int>{19, 20, 21};
        QTest::newRow("18.5 rounds to 18") << "18.5"
                                           << "18" << QList<int>{18, 20, 21};
        QTest::newRow("19.5 rounds to 20") << " 19.5"
                                           << "20" << QList<int>{20, 21};
        QTest::newRow("leading number") << "2e1 ports"
                                        << "20" << QList<int>{20, 21};
    }
    void startPorts()
    {
        QFETCH(QString, fromPort);
        QFETCH(QString, firstShown);
        QFETCH(QList<int>, connected);
        std::vector<std::unique_ptr<Listener>> listeners;
        for (int port = 17; port <= 21; ++port)
            listeners.push_back(std::make_unique<Listener>(static_cast<quint16>(port)));
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), fromPort);
        // The first port is shown as it is handed out, before the scan first yields.
        QCOMPARE(m_window->txtRemotePort->text(), firstShown);
        QTRY_VERIFY(shownPort() > 200);
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        QStringList expected;
        for (int port : connected)
            expected << connectLine("127.0.0.1", "127.0.0.1", port);
        QStringList lines = connectLines();
        std::sort(lines.begin(), lines.end(), [](const QString &a, const QString &b) {
            return a.section(QLatin1Char('['), -1).chopped(1).toInt() <
                   b.section(QLatin1Char('['), -1).chopped(1).toInt();
        });
        QCOMPARE(lines, expected);
    }

    // Stop takes effect at the end of the pass: the pass still hands ports to its free sockets (1 to 82,
    // 19 skipped, for a pool of 81); then every socket closes, and Start goes on from the port shown.
    void stopEndsThePassAndStartResumesFromTheShownPort()
    {
        const Listener listener(82);
        QVERIFY(listener.ok());
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("1"));
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QVERIFY(m_window->isScanning());
        QTRY_VERIFY(!m_window->isScanning());
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("82"));
        QVERIFY(poolIsClosed());
        QVERIFY2(m_window->lblStatus->text().startsWith(
                     QStringLiteral("Scan stopped at port 82: 81 ports tried in ")),
                 qPrintable(m_window->lblStatus->text()));

        m_window->txtOutput->clear();
        QTest::mouseClick(m_window->cmdConnect, Qt::LeftButton);
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("82"));
        QTRY_COMPARE(connectLines(), QStringList{connectLine("127.0.0.1", "127.0.0.1", 82)});
        // A second press while the scan runs changes nothing.
        QTest::mouseClick(m_window->cmdConnect, Qt::LeftButton);
        QVERIFY(m_window->isScanning());
        QTRY_VERIFY(shownPort() > 82);
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        QCOMPARE(connectLines().size(), 1);
    }

    // A greeting is logged block by block, each framed by the host and port; control bytes show as their
    // pictures. A connection that has gone quiet is closed and its socket returned to the pool.
    void dataBlocksAreLoggedAsTheyCome()
    {
        platform::ScanSocket::setTimesForTest(0ms, 600ms, 0ms);
        Service service(2121, {"220 Quorvex test service\r\n", QByteArray("bin\x00\x01\x7f\xe9|", 8)});
        QVERIFY(service.ok());
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("2100"));
        QTRY_COMPARE(service.closedByPeer, 1); // closed by the scanner once quiet
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        QCOMPARE(m_window->txtOutput->toPlainText(), connectLine("127.0.0.1", "127.0.0.1", 2121) +
                                                         QStringLiteral("\n[127.0.0.1] [2121]\n"
                                                                        "220 Quorvex test service\n  \n"
                                                                        "[127.0.0.1] [2121]\n"
                                                                        "bin\u2400\u2401\u2421\u00e9|  \n"));
    }

    // More open ports than sockets: each connection gives its socket back once quiet, so the scan passes
    // them all.
    void moreOpenPortsThanSockets()
    {
        platform::ScanSocket::setTimesForTest(0ms, 200ms, 0ms);
        std::vector<std::unique_ptr<Listener>> listeners;
        for (int port = 3000; port < 3090; ++port) {
            listeners.push_back(std::make_unique<Listener>(static_cast<quint16>(port)));
            QVERIFY(listeners.back()->ok());
        }
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("3000"));
        QTRY_VERIFY_WITH_TIMEOUT(shownPort() > 3200, 30000);
        QTRY_COMPARE(connectLines().size(), 90);
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        QSet<int> ports;
        for (const QString &line : connectLines())
            ports.insert(line.section(QLatin1Char('['), -1).chopped(1).toInt());
        QCOMPARE(ports.size(), 90);
        QCOMPARE(*std::min_element(ports.begin(), ports.end()), 3000);
        QCOMPARE(*std::max_element(ports.begin(), ports.end()), 3089);
    }

    // A port that sends without end adds a bounded part of what it sends to the log, and its connection
    // is closed so that it holds no socket.
    void anEndlessSenderIsCut()
    {
        Service chargen(1900, {}, true);
        QVERIFY(chargen.ok());
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("1890"));
        QTRY_COMPARE(chargen.closedByPeer, 1);
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        QVERIFY(chargen.sent > 4 * frmPortScanner::ConnectionLogCap);
        const QString log = m_window->txtOutput->toPlainText();
        QCOMPARE(log.count(QLatin1Char('x')), frmPortScanner::ConnectionLogCap);
        QVERIFY2(
            log.endsWith(QStringLiteral("[127.0.0.1] [1900] more than 4096 bytes; the rest is not shown\n")),
            qPrintable(log.right(200)));
    }

    // The log keeps its newest part: once it is full, its oldest lines give way.
    void theLogKeepsItsNewestLines()
    {
        platform::ScanSocket::setTimesForTest(0ms, 200ms, 0ms);
        std::vector<std::unique_ptr<Service>> services;
        for (quint16 port = 6000; port < 6300; ++port) {
            QByteArray greeting = "service " + QByteArray::number(port) + "\r\n";
            while (greeting.size() < 4000)
                greeting += QByteArray(78, 'y') + "\r\n";
            services.push_back(std::make_unique<Service>(port, QList<QByteArray>{greeting}));
            QVERIFY(services.back()->ok());
        }
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("6000"));
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(services.begin(), services.end(),
                                             [](const auto &service) { return service->closedByPeer == 1; }),
                                 30000);
        QTest::mouseClick(m_window->cmdCancel, Qt::LeftButton);
        QTRY_VERIFY(!m_window->isScanning());
        const QString log = m_window->txtOutput->toPlainText();
        QVERIFY2(log.size() <= frmPortScanner::LogCap, qPrintable(QString::number(log.size())));
        QVERIFY(log.size() > frmPortScanner::LogCap - 4096);
        QVERIFY(!log.contains(QStringLiteral("service 6000\n")));
        QVERIFY(log.contains(QStringLiteral("service 6299\n")));
        // Whole lines went: the log starts with a complete one.
        const QString first = log.left(log.indexOf(QLatin1Char('\n')));
        QVERIFY2(first == QString(78, QLatin1Char('y')) || first.startsWith(QLatin1Char('[')) ||
                     first.startsWith(QStringLiteral("service ")) || first == QStringLiteral("  "),
                 qPrintable(first));
    }

    // Closing the window mid-scan stops the scan and closes its connections without a message.
    void closingMidScan()
    {
        Service service(4000, {"hello\r\n"});
        QVERIFY(service.ok());
        QVERIFY(open());
        start(QStringLiteral("127.0.0.1"), QStringLiteral("3990"));
        QTRY_VERIFY(m_window->txtOutput->toPlainText().contains(QStringLiteral("hello")));
        QVERIFY(m_window->isScanning());
        QTest::mouseClick(m_window->Command1, Qt::LeftButton);
        QTRY_VERIFY(!m_window);
        QTRY_COMPARE(service.closedByPeer, 1);
        QVERIFY(!QApplication::activeModalWidget()); // no message box stands
        // A new window starts afresh.
        QVERIFY(open());
        QCOMPARE(m_window->txtRemotePort->text(), QStringLiteral("1"));
        QVERIFY(m_window->txtOutput->toPlainText().isEmpty());
    }

    // The socket layer: an attempt that the peer never answers ends in the error state after the connect
    // time-out. A listener whose queue is full drops further handshakes, as a filtering host does.
    void anUnansweredAttemptTimesOut()
    {
        platform::ScanSocket::setTimesForTest(300ms, 0ms, 0ms);
        const Listener full(5000, 0);
        QVERIFY(full.ok());
        ScanSocket first(0), second(1);
        first.Connect(QStringLiteral("x"), QHostAddress::LocalHost, 5000);
        QTRY_COMPARE(first.state(), ScanSocket::Connected);
        QSignalSpy freed(&second, &ScanSocket::freed);
        second.Connect(QStringLiteral("x"), QHostAddress::LocalHost, 5000);
        QCOMPARE(second.state(), ScanSocket::Connecting);
        QTRY_COMPARE_WITH_TIMEOUT(second.state(), ScanSocket::Error, 10000);
        QCOMPARE(freed.size(), 1);
        // Ports the layer cannot try fail at once.
        for (qint64 port : {qint64(-1), qint64(65536)}) {
            second.Connect(QStringLiteral("x"), QHostAddress::LocalHost, port);
            QCOMPARE(second.state(), ScanSocket::Error);
        }
        second.Close();
        QCOMPARE(second.state(), ScanSocket::Closed);
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QApplication app(argc, argv);
    TestFrmPortScanner test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmportscanner.moc"
