// The FTP client against a server of the test's own that misbehaves: replies and listings without
// end, servers that keep a request busy, downloads of another size than announced, names that are
// no file names, addresses with passwords; and the window's state between transfers.
#include "FtpServers.h"
#include "platform/Dialogs.h"
#include "platform/FtpControl.h"
#include "platform/Launcher.h"
#include "TestSupport.h"
#include "tools/frmFTP.h"
#include "tools/frmText.h"
#include "tools/rFtpSetup.h"

#include <memory>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

using platform::FtpControl;
using platform::Dialogs::Shown;
using testsupport::ScriptedFtpServer;

namespace {

using namespace std::chrono_literals;

QStringList messageTexts()
{
    QStringList texts;
    for (const Shown &shown : platform::Dialogs::shown())
        if (shown.kind == Shown::Message)
            texts << shown.title + QLatin1Char('|') + shown.text;
    return texts;
}

// Lines of a Unix listing: file0000000.dat, file0000001.dat, ...
QByteArray listLines(int first, int count)
{
    QByteArray lines;
    for (int n = first; n < first + count; ++n)
        lines += "-rw-r--r-- 1 u g 1 Dec 13 01:00 file" + QByteArray::number(n).rightJustified(7, '0') +
                 ".dat\r\n";
    return lines;
}

// Sends `head`, then `unit` again and again as fast as the client reads, up to 32 MB in all.
void flood(QTcpSocket *socket, const QByteArray &head, const QByteArray &unit)
{
    socket->write(head);
    auto sent = std::make_shared<qint64>(0);
    const QByteArray block = unit.repeated(std::max<qsizetype>(1, 16384 / unit.size()));
    ScriptedFtpServer::stream(socket, [sent, block]() -> QByteArray {
        if (*sent >= 32 * 1024 * 1024)
            return {};
        *sent += block.size();
        return block;
    });
}

// Sends `unit` every `interval`, without end.
void trickle(QTcpSocket *socket, const QByteArray &head, const QByteArray &unit,
             std::chrono::milliseconds interval)
{
    socket->write(head);
    auto *timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, unit] { socket->write(unit); });
    timer->start(interval);
}

} // namespace

class TestFtpScripted : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    QString downloadFolder() const { return m_folder->path() + QLatin1Char('/'); }

    frmFTP *openClient()
    {
        frmFTP *window = frmFTP::showWindow();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Sets up the server as typed (anonymous unless the address names a user) and presses Connect;
    // true once the login sequence has ended.
    bool connectTo(frmFTP *window, const QString &server, std::chrono::milliseconds wait = 30s)
    {
        rFtpSetup *setup = window->setupWindow();
        setup->rHostName->setText(server);
        setup->Text1->setText(downloadFolder());
        QTest::mouseClick(setup->Command1, Qt::LeftButton);
        QTest::mouseClick(window->cmdConnect, Qt::LeftButton);
        return QTest::qWaitFor(
            [window] { return window->cmdClose->isEnabled() && !window->Inet1->StillExecuting(); },
            int(wait.count()));
    }

    bool select(frmFTP *window, const QString &entry)
    {
        const QList<QListWidgetItem *> found = window->lstDir->findItems(entry, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        window->lstDir->setCurrentItem(found.constFirst());
        return true;
    }

    // Downloads the entry and waits until the download and the listing after it have ended.
    bool download(frmFTP *window, const QString &entry)
    {
        if (!select(window, entry))
            return false;
        QTest::mouseClick(window->cmdDownLoad, Qt::LeftButton);
        return QTest::qWaitFor(
            [window] { return window->cmdDownLoad->isEnabled() && !window->Inet1->StillExecuting(); }, 30000);
    }

    QString log(frmFTP *window) const { return window->txtCommand->toPlainText(); }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }

    void cleanup()
    {
        if (frmFTP *window = frmFTP::instance()) {
            window->close();
            delete window;
        }
        platform::Dialogs::resetTestHooks();
        m_folder.reset();
    }

    void aReplyLongerThanItMayBeEndsTheRequest_data()
    {
        QTest::addColumn<QByteArray>("when");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("greeting that never ends") << QByteArray("greeting") << QByteArray("220-Welcome\r\n")
                                                  << QByteArray("220-and welcome again\r\n");
        QTest::newRow("multi-line reply that never ends")
            << QByteArray("PWD") << QByteArray("257-Here it comes\r\n") << QByteArray(" more\r\n");
        QTest::newRow("reply line without an end")
            << QByteArray("PWD") << QByteArray("257 \"/") << QByteArray("x");
        QTest::newRow("listing reply line without an end")
            << QByteArray("LIST") << QByteArray("150 Here it comes\r\n226 ") << QByteArray("y");
    }
    void aReplyLongerThanItMayBeEndsTheRequest()
    {
        QFETCH(QByteArray, when);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        ScriptedFtpServer server;
        if (when == "greeting")
            server.greet = [head, unit](QTcpSocket *control) { flood(control, head, unit); };
        else
            server.answer = [when, head, unit](QTcpSocket *control, const QByteArray &line) {
                if (!line.startsWith(when))
                    return false;
                flood(control, head, unit);
                return true;
            };
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        window->Inet1->setTimeout(3s);
        QVERIFY(connectTo(window, server.address()));
        const QStringList texts = messageTexts();
        QVERIFY2(!texts.isEmpty(), qPrintable(log(window).right(300)));
        QCOMPARE(texts.constFirst(), QStringLiteral("Error Response Received|Error Code 12152\n"
                                                    "The server's reply is longer than 64 KB"));
    }

    void aListingLongerThanTheLimitsIsCut_data()
    {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("cut");
        QTest::newRow("longer") << 5000 << 1000 << true;
        QTest::newRow("as long") << 1000 << 1000 << false;
    }
    void aListingLongerThanTheLimitsIsCut()
    {
        QFETCH(int, entries);
        QFETCH(int, limit);
        QFETCH(bool, cut);
        ScriptedFtpServer server;
        server.listing = listLines(0, entries);
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        window->Inet1->setListingLimits(limit, 16 * 1024 * 1024);
        QVERIFY(connectTo(window, server.address()));
        QVERIFY(messageTexts().isEmpty());
        QCOMPARE(window->lstDir->count(), limit);
        QCOMPARE(window->lstDir->item(limit - 1)->text(),
                 QStringLiteral("file%1.dat").arg(limit - 1, 7, 10, QLatin1Char('0')));
        const QString note =
            QStringLiteral("The listing was cut: only its first %1 entries are shown.").arg(limit);
        QCOMPARE(log(window).contains(note), cut);
        QCOMPARE(window->lblWhat->text(), QStringLiteral("Directory Done"));
    }

    void aLongListingGoesInWhileTheWindowAnswers()
    {
        // More than the client keeps by default: 150,000 names of which the first 100,000 are shown. The
        // list fills in slices; the login ends when the list is whole.
        ScriptedFtpServer server;
        server.knowsList = false;
        for (int n = 0; n < 150000; ++n)
            server.listing += "n" + QByteArray::number(n) + "\r\n";
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        QCOMPARE(window->lstDir->count(), 100000);
        QCOMPARE(window->lstDir->item(99999)->text(), QStringLiteral("n99999"));
        QVERIFY(log(window).contains(
            QStringLiteral("The listing was cut: only its first 100000 entries are shown.")));
        QVERIFY(messageTexts().isEmpty());
        QVERIFY(window->cmdDirectory->isEnabled());
    }

    void closeStopsAListingThatIsGoingIn()
    {
        ScriptedFtpServer server;
        server.listing = "drwxr-xr-x 2 u g 4096 Dec 13 01:00 d\r\n";
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        // The folder holds 100,000 files; Close is pressed in the turn after the first slice went in.
        server.listing = listLines(0, 100000);
        bool pressed = false;
        connect(window->lstDir->model(), &QAbstractItemModel::rowsInserted, this, [window, &pressed] {
            if (window->lstDir->count() < 2 || std::exchange(pressed, true))
                return;
            QTimer::singleShot(0, window, [window] { QTest::mouseClick(window->cmdClose, Qt::LeftButton); });
        });
        QVERIFY(select(window, QStringLiteral("d/")));
        QTest::mouseClick(window->cmdDirectory, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(pressed && window->cmdConnect->isEnabled(), 30000);
        QVERIFY(window->lstDir->count() == 0);
        QTest::qWait(300);
        QCOMPARE(window->lstDir->count(), 0);
        QVERIFY(!window->cmdDirectory->isEnabled());
        QVERIFY(window->cmdConnect->isEnabled());
    }

    void aServerThatKeepsARequestBusyTimesOut_data()
    {
        QTest::addColumn<QByteArray>("when");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("unit");
        QTest::addColumn<int>("intervalMs");
        // 64 KB every half second: never quiet, never done.
        QTest::newRow("listing") << QByteArray("LIST") << QByteArray() << listLines(0, 1300) << 500;
        QTest::newRow("multi-line reply, a line at a time")
            << QByteArray("PWD") << QByteArray("257-Here it comes\r\n") << QByteArray(" more\r\n") << 200;
        QTest::newRow("greeting, a line at a time") << QByteArray("greeting") << QByteArray("220-Welcome\r\n")
                                                    << QByteArray("220-still here\r\n") << 200;
    }
    void aServerThatKeepsARequestBusyTimesOut()
    {
        QFETCH(QByteArray, when);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, unit);
        QFETCH(int, intervalMs);
        const std::chrono::milliseconds interval(intervalMs);
        ScriptedFtpServer server;
        if (when == "greeting")
            server.greet = [=](QTcpSocket *control) { trickle(control, head, unit, interval); };
        else if (when == "LIST")
            server.streamListing = [=](QTcpSocket *, QTcpSocket *data) {
                trickle(data, head, unit, interval);
            };
        else
            server.answer = [=](QTcpSocket *control, const QByteArray &line) {
                if (!line.startsWith(when))
                    return false;
                trickle(control, head, unit, interval);
                return true;
            };
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        window->Inet1->setTimeout(1500ms);
        window->Inet1->setRequestLimit(3s);
        QVERIFY(connectTo(window, server.address(), 20s));
        const QStringList texts = messageTexts();
        QVERIFY(!texts.isEmpty());
        QCOMPARE(texts.constFirst(),
                 QStringLiteral("Error Response Received|Error Code 35761\nRequest timed out"));
    }

    void aSlowDownloadIsNotCutShort()
    {
        // A file transfer lasts as long as its data keeps coming: 6 pieces half a second apart outlast
        // the request limit of the other requests.
        ScriptedFtpServer server;
        const QByteArray piece(64 * 1024, 'z');
        server.files.insert(QStringLiteral("/slow.bin"), piece.repeated(6));
        server.listing = "-rw-r--r-- 1 u g 393216 Dec 13 01:00 slow.bin\r\n";
        server.streamFile = [piece](QTcpSocket *control, QTcpSocket *data) {
            auto *timer = new QTimer(data);
            auto sent = std::make_shared<int>(0);
            QObject::connect(timer, &QTimer::timeout, data, [=] {
                if (++*sent > 6) {
                    timer->stop();
                    data->disconnectFromHost();
                    control->write("226 Transfer complete.\r\n");
                    return;
                }
                data->write(piece);
            });
            timer->start(500);
        };
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        window->Inet1->setTimeout(1500ms);
        window->Inet1->setRequestLimit(1s);
        QVERIFY(connectTo(window, server.address()));
        const int beeps = platform::beepCount();
        QVERIFY(download(window, QStringLiteral("slow.bin")));
        QVERIFY2(messageTexts().isEmpty(), qPrintable(messageTexts().join(QLatin1Char('\n'))));
        QCOMPARE(QFileInfo(m_folder->file(QStringLiteral("slow.bin"))).size(), 6 * piece.size());
        QCOMPARE(platform::beepCount(), beeps + 1);
    }

    void aDownloadOfAnotherSizeThanAnnouncedKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("announced"); // below 0: SIZE refused
        QTest::addColumn<bool>("whole");
        QTest::newRow("shorter") << 100 << 1000 << false;
        QTest::newRow("longer") << 2000 << 1000 << false;
        QTest::newRow("as announced") << 1000 << 1000 << true;
        QTest::newRow("no size announced") << 100 << -1 << true;
    }
    void aDownloadOfAnotherSizeThanAnnouncedKeepsTheOldFile()
    {
        QFETCH(int, sent);
        QFETCH(int, announced);
        QFETCH(bool, whole);
        ScriptedFtpServer server;
        const QByteArray bytes(sent, 'n');
        server.files.insert(QStringLiteral("/f.bin"), bytes);
        server.announcedSizes.insert(QStringLiteral("/f.bin"), announced);
        server.listing = "-rw-r--r-- 1 u g 1000 Dec 13 01:00 f.bin\r\n";
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        const QString local = m_folder->file(QStringLiteral("f.bin"));
        {
            QFile old(local);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        platform::Dialogs::queueButton(QMessageBox::Ok); // overwrite
        const int beeps = platform::beepCount();
        QVERIFY(download(window, QStringLiteral("f.bin")));
        QFile file(local);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), whole ? bytes : QByteArray("old"));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"f.bin"});
        const QStringList texts = messageTexts();
        if (whole) {
            QCOMPARE(texts.size(), 1); // the overwrite question
            QCOMPARE(platform::beepCount(), beeps + 1);
            return;
        }
        QCOMPARE(texts.size(), 2);
        QCOMPARE(texts[1],
                 QStringLiteral("Error Response Received|Error Code 35765\nThe download is incomplete: "
                                "%1 of the 1000 bytes the server announced came; the local file is "
                                "left as it was")
                     .arg(sent));
        // Not reported as done: no beep, the message says so, the listing is not asked for again.
        QCOMPARE(platform::beepCount(), beeps);
        QCOMPARE(window->lblWhat->text(), QStringLiteral("Download Failed"));
        QVERIFY(!log(window).endsWith(QStringLiteral("\nLS")));
    }

    void namesWithControlCharactersAreNoLocalFileNames_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("plain");
        QTest::newRow("carriage return") << QStringLiteral("cr\rname.txt") << false;
        QTest::newRow("tab") << QStringLiteral("tab\tname.txt") << false;
        QTest::newRow("escape sequence") << QStringLiteral("esc\x1b[31m.txt") << false;
        QTest::newRow("delete") << QStringLiteral("del\x7f.txt") << false;
        QTest::newRow("C1 control") << QString::fromUtf8("c1\xc2\x9b.txt") << false;
        QTest::newRow("plain, for comparison") << QStringLiteral("plain name.txt") << true;
    }
    void namesWithControlCharactersAreNoLocalFileNames()
    {
        QFETCH(QString, entry);
        QFETCH(bool, plain);
        ScriptedFtpServer server;
        server.knowsList = false; // names only, as the server chose them
        server.listing = entry.toUtf8() + "\r\n";
        server.files.insert(QLatin1Char('/') + entry, "content");
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        QCOMPARE(window->lstDir->count(), 1);
        QVERIFY(download(window, entry));
        const bool retrieved =
            std::any_of(server.received.cbegin(), server.received.cend(),
                        [](const QString &line) { return line.startsWith(QLatin1String("RETR")); });
        QCOMPARE(retrieved, plain);
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden),
                 plain ? QStringList{entry} : QStringList{});
        if (!plain) {
            QCOMPARE(messageTexts().size(), 1);
            QVERIFY(messageTexts()[0].startsWith(QStringLiteral("Note:|")));
            QVERIFY(messageTexts()[0].contains(QStringLiteral("not a plain file name")));
        }
    }

    void anAddressWithAPasswordIsShownWithoutIt()
    {
        ScriptedFtpServer server;
        server.listing = "-rw-r--r-- 1 u g 6 Dec 13 01:00 a.txt\r\n";
        server.files.insert(QStringLiteral("/a.txt"), "hello\n");
        QVERIFY(server.listen());
        const QString port = server.address().section(QLatin1Char(':'), 1);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(window->setupWindow()->Check1->isChecked());
        QVERIFY(connectTo(window, QStringLiteral("ftp://alice:s3cret@127.0.0.1:") + port));
        // The login is the address's own; the box and the log show it without the password.
        QVERIFY(server.received.contains(QStringLiteral("USER alice")));
        QVERIFY(server.received.contains(QStringLiteral("PASS s3cret")));
        QCOMPARE(window->txtServer->text(), QStringLiteral("ftp://alice@127.0.0.1:") + port);
        QVERIFY(select(window, QStringLiteral("a.txt")));
        QTest::mouseClick(window->cmdReadText, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->textWindow()->isVisible(), 30000);
        QCOMPARE(window->textWindow()->txtData->toPlainText(), QStringLiteral("hello\n"));
        QVERIFY(log(window).contains(QStringLiteral("\nftp://alice@127.0.0.1:") + port +
                                     QStringLiteral("/a.txt")));
        QVERIFY(!log(window).contains(QStringLiteral("s3cret")));
        QCOMPARE(server.received.count(QStringLiteral("USER alice")), 1); // the view used the same login
        QVERIFY(messageTexts().isEmpty());
    }

    void theOverwriteQuestionDefaultsToOk()
    {
        ScriptedFtpServer server;
        server.listing = "-rw-r--r-- 1 u g 3 Dec 13 01:00 a.txt\r\n";
        server.files.insert(QStringLiteral("/a.txt"), "new");
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        {
            QFile old(m_folder->file(QStringLiteral("a.txt")));
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Nothing queued: the box is answered with its default button.
        QVERIFY(download(window, QStringLiteral("a.txt")));
        QCOMPARE(messageTexts().size(), 1);
        QVERIFY(messageTexts()[0].startsWith(QStringLiteral("Warning!|a.txtalready in ")));
        QCOMPARE(testsupport::readLatin1(m_folder->file(QStringLiteral("a.txt"))), QStringLiteral("new"));
    }

    void closeResetsTheTransferFigures()
    {
        ScriptedFtpServer server;
        server.listing = "-rw-r--r-- 1 u g 2048 Dec 13 01:00 b.bin\r\n";
        server.files.insert(QStringLiteral("/b.bin"), QByteArray(2048, 'b'));
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        QVERIFY(download(window, QStringLiteral("b.bin")));
        QCOMPARE(window->prgTransfer->value(), 100);
        QVERIFY(window->prgTransfer->text().contains(QStringLiteral(" of ")));
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QCOMPARE(window->prgTransfer->value(), 0);
        QVERIFY(window->prgTransfer->text().isEmpty());
        QVERIFY(window->prgTransfer->accessibleDescription().isEmpty());
    }
};

QTEST_MAIN(TestFtpScripted)
#include "tst_ftpscripted.moc"
