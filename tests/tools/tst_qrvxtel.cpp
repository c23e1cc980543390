#include "DemoInventory.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/ShellWidgets.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/TcpSocket.h"
#include "resources_init.h"
#include "TestSupport.h"
#include "tools/qrvxtel.h"
#include "tools/TerminalBox.h"
#include "tools/ToolWindows.h"
#include "tools/WindowPrinter.h"

#include <memory>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextBrowser>
#include <QToolButton>
#include <QtTest>

using platform::Dialogs::shown;
using tools::TerminalBox;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// A scripted telnet server on a loopback port: it takes connections, sends what the test tells it
// and records every byte that the client sends.
class ScriptedPeer final : public QObject
{
public:
    ScriptedPeer()
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_client = socket;
                ++m_connections;
                m_closedByClient = false;
                QObject::connect(socket, &QTcpSocket::readyRead, this,
                                 [this, socket] { m_received += socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    if (socket == m_client)
                        m_closedByClient = true;
                });
            }
        });
    }
    ~ScriptedPeer() override
    {
        // The sockets die with the server and say "disconnected" as they go; nobody is listening then.
        for (QTcpSocket *socket : m_server.findChildren<QTcpSocket *>())
            socket->disconnect(this);
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    bool hasClient() const { return m_client && m_client->state() == QAbstractSocket::ConnectedState; }
    int connections() const { return m_connections; }
    bool closedByClient() const { return m_closedByClient; }
    QByteArray received() const { return m_received; }
    void clearReceived() { m_received.clear(); }
    void send(const QByteArray &data)
    {
        m_client->write(data);
        m_client->flush();
    }
    qint64 unsent() const { return m_client ? m_client->bytesToWrite() : 0; }
    void closeClient() { m_client->disconnectFromHost(); }

private:
    QTcpServer m_server;
    QPointer<QTcpSocket> m_client;
    QByteArray m_received;
    int m_connections = 0;
    bool m_closedByClient = false;
};

// A loopback port that nothing listens on (the kernel handed it out a moment ago).
quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QStringList messages()
{
    QStringList texts;
    for (const auto &dialog : shown())
        texts.append(dialog.text);
    return texts;
}

} // namespace

class TestQrvxtel : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedPeer> m_peer;

    qrvxtel *openWindow()
    {
        tools::showTelnet(nullptr);
        qrvxtel *window = qrvxtel::instance();
        if (!window || !QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    // Opens the window and connects it to the scripted peer through its own controls.
    qrvxtel *openConnected()
    {
        qrvxtel *window = openWindow();
        if (!window)
            return nullptr;
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(m_peer->port()));
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        if (!QTest::qWaitFor([&] { return m_peer->hasClient() && window->TextBox->isEnabled(); }, 10000))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
    }

    void init()
    {
        platform::Dialogs::resetTestHooks();
        tools::setPrintFileForTesting({});
        m_peer = std::make_unique<ScriptedPeer>();
        QVERIFY(m_peer->listen());
    }

    void cleanup()
    {
        if (qrvxtel::instance())
            qrvxtel::instance()->close();
        QTRY_VERIFY(!qrvxtel::instance());
        m_peer.reset();
    }

    void showsItsControls()
    {
        qrvxtel *window = openWindow();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvex Telnet Client"));
        QCOMPARE(window->minimumSize(), window->maximumSize()); // fixed border

        const QList<QPair<QPushButton *, QStringList>> buttons = {
            {window->Command1, {QStringLiteral("Connect"), QStringLiteral("Connect to Host")}},
            {window->Command2, {QStringLiteral("Disconnect"), QStringLiteral("Disconnect From Host")}},
            {window->Command3, {QStringLiteral("Quit"), QStringLiteral("Close Telnet Client")}},
        };
        for (const auto &[button, texts] : buttons) {
            QCOMPARE(button->text(), texts[0]);
            QCOMPARE(button->toolTip(), texts[1]);
            QCOMPARE(button->accessibleName(), texts[0]);
            QVERIFY(!button->icon().isNull());
        }
        const QStringList words = {QStringLiteral("Exit"), QStringLiteral("Connect"),
                                   QStringLiteral("Disconnect"), QStringLiteral("Print"),
                                   QStringLiteral("Help")};
        for (int i = 0; i < 5; ++i) {
            auto *tool = window->pctToolbar->findChild<QToolButton *>(QStringLiteral("pctTool(%1)").arg(i));
            QVERIFY(tool);
            QCOMPARE(tool->toolTip(), words[i]);
            QCOMPARE(tool->accessibleName(), words[i]);
        }

        QCOMPARE(window->lblHostname->text(), QStringLiteral("&Hostname:"));
        QCOMPARE(window->lblHostname->buddy(), window->Hostname);
        QCOMPARE(window->lblPort->text(), QStringLiteral("&Port:"));
        QCOMPARE(window->lblPort->buddy(), window->PortName);
        QCOMPARE(window->Hostname->accessibleName(), QStringLiteral("Hostname"));
        QCOMPARE(window->PortName->accessibleName(), QStringLiteral("Port"));
        QCOMPARE(window->Hostname->text(), QString());
        QCOMPARE(window->PortName->text(), QStringLiteral("23"));

        QCOMPARE(window->mnuFile->title(), QStringLiteral("&File"));
        QCOMPARE(window->mnuFile->actions(), QList<QAction *>{window->mnuExit});
        QCOMPARE(window->mnuExit->text(), QStringLiteral("&Exit"));
        QCOMPARE(window->mnuHostOptions->title(), QStringLiteral("&Host Options"));
        QCOMPARE(window->mnuHostOptions->actions(),
                 (QList<QAction *>{window->mnuConnect, window->mnuDisconnect}));
        QCOMPARE(window->mnuConnect->text(), QStringLiteral("&Connect"));
        QCOMPARE(window->mnuDisconnect->text(), QStringLiteral("&Disconnect"));
        QCOMPARE(window->mnuHelp->title(), QStringLiteral("He&lp"));
        QVERIFY(window->mnuHelp->actions().isEmpty());

        // Nothing can be typed before a connection exists.
        QVERIFY(!window->TextBox->isEnabled());
        QVERIFY(window->Command1->isEnabled());
        QCOMPARE(window->TextBox->accessibleName(), QStringLiteral("Terminal"));
        QCOMPARE(window->TextBox->font().pointSizeF(), 8.25);
    }

    void opensOnceAndEveryWayClosesIt_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("Quit") << QStringLiteral("Quit");
        QTest::newRow("File Exit") << QStringLiteral("File Exit");
        QTest::newRow("Exit icon") << QStringLiteral("Exit icon");
        QTest::newRow("close box") << QStringLiteral("close box");
    }

    void opensOnceAndEveryWayClosesIt()
    {
        QFETCH(QString, way);
        qrvxtel *window = openConnected();
        QVERIFY(window);
        tools::showTelnet(nullptr);
        QCOMPARE(qrvxtel::instance(), window); // the open window comes forward, no second one

        if (way == QLatin1String("Quit"))
            QTest::mouseClick(window->Command3, Qt::LeftButton);
        else if (way == QLatin1String("File Exit"))
            window->mnuExit->trigger();
        else if (way == QLatin1String("Exit icon"))
            QTest::mouseClick(window->pctTool[0], Qt::LeftButton);
        else
            window->close();
        QTRY_VERIFY(!qrvxtel::instance());
        QTRY_VERIFY(m_peer->closedByClient()); // the connection goes with the window
        QVERIFY(shown().empty());
    }

    void refusesHostAndPortBeforeConnecting_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString noHost = QStringLiteral("No host name specified");
        const QString badPort = QStringLiteral("The port must be a number from 1 to 65535.");
        QTest::newRow("empty host") << QString() << QStringLiteral("23") << noHost
                                    << QStringLiteral("Hostname");
        QTest::newRow("spaces only") << QStringLiteral("   ") << QStringLiteral("23") << noHost
                                     << QStringLiteral("Hostname");
        QTest::newRow("port 0") << QStringLiteral("127.0.0.1") << QStringLiteral("0") << badPort
                                << QStringLiteral("PortName");
        QTest::newRow("port 65536") << QStringLiteral("127.0.0.1") << QStringLiteral("65536") << badPort
                                    << QStringLiteral("PortName");
        QTest::newRow("port name") << QStringLiteral("127.0.0.1") << QStringLiteral("telnet") << badPort
                                   << QStringLiteral("PortName");
        QTest::newRow("empty port") << QStringLiteral("127.0.0.1") << QString() << badPort
                                    << QStringLiteral("PortName");
    }

    void refusesHostAndPortBeforeConnecting()
    {
        QFETCH(QString, host);
        QFETCH(QString, port);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        qrvxtel *window = openWindow();
        QVERIFY(window);
        window->activateWindow();
        window->Hostname->setText(host);
        window->PortName->setText(port);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QCOMPARE(messages(), QStringList{message});
        QCOMPARE(shown().front().title, QStringLiteral("Quorvex Telnet Client"));
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(),
                     focus);
        QCOMPARE(window->Winsock1->state(), platform::TcpSocket::State::Closed);
        QVERIFY(window->Command1->isEnabled());
    }

    void trimsHostAndPortAndConnects()
    {
        qrvxtel *window = openWindow();
        QVERIFY(window);
        window->Hostname->setText(QStringLiteral("  127.0.0.1 "));
        window->PortName->setText(QStringLiteral("  %1  ").arg(m_peer->port()));
        QTest::keyClick(window->PortName, Qt::Key_Return); // Enter in a box connects like the button
        QCOMPARE(window->Hostname->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(window->PortName->text(), QString::number(m_peer->port()));
        QVERIFY(!window->Command1->isEnabled());
        QVERIFY(window->mnuConnect->isEnabled());
        QTRY_VERIFY(m_peer->hasClient());
        QTRY_VERIFY(window->TextBox->isEnabled());
        QTRY_COMPARE(QApplication::focusWidget(), window->TextBox);
        // Connect is off now: Enter again makes no second connection.
        QSignalSpy reports(window->Winsock1, &platform::TcpSocket::errorOccurred);
        QTest::keyClick(window->Hostname, Qt::Key_Return);
        QCOMPARE(reports.count(), 0); // not even "already open"
        QCOMPARE(window->Winsock1->state(), platform::TcpSocket::State::Connected);
        QCOMPARE(m_peer->connections(), 1);
        QVERIFY(shown().empty());
    }

    // Each row: what the server sends, what the client must answer and what the box shows. Every
    // row ends with IAC DO BINARY, whose answer IAC WILL BINARY marks that the row was read whole,
    // so that "no answer" is seen as surely as an answer.
    void answersNegotiationAndShowsText_data()
    {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("shown");
        const QByteArray terminalType = bytes({255, 250, 24, 0}) + "DEC-VT100" + bytes({255, 240});
        QTest::newRow("terminal type") << bytes({255, 253, 24, 255, 250, 24, 1, 255, 240})
                                       << bytes({255, 251, 24}) + terminalType << QString();
        QTest::newRow("WILL ECHO, DO 31, WILL 3")
            << bytes({255, 251, 1, 255, 253, 31, 255, 251, 3})
            << bytes({255, 253, 1, 255, 252, 31, 255, 254, 3}) << QString();
        QTest::newRow("WONT ECHO, DONT TERMINAL-TYPE")
            << bytes({255, 252, 1, 255, 254, 24}) << QByteArray() << QString();
        QTest::newRow("IAC IAC") << QByteArray("cost ") + bytes({255, 255}) + "!" << QByteArray()
                                 << QStringLiteral("cost \u00ff!");
        QTest::newRow("GA and NOP") << QByteArray("a") + bytes({255, 249}) + "b" + bytes({255, 241})
                                    << QByteArray() << QStringLiteral("ab");
        QTest::newRow("lines and Latin-1")
            << QByteArray("caf\xe9\r\nlogin: ") << QByteArray() << QStringLiteral("caf\u00e9\nlogin: ");
    }

    void answersNegotiationAndShowsText()
    {
        QFETCH(QByteArray, sent);
        QFETCH(QByteArray, answer);
        QFETCH(QString, shown);
        qrvxtel *window = openConnected();
        QVERIFY(window);
        m_peer->send(sent + bytes({255, 253, 0}));
        QTRY_COMPARE(m_peer->received(), answer + bytes({255, 251, 0}));
        QCOMPARE(window->TextBox->toPlainText(), shown);
        QVERIFY(messages().isEmpty());
    }

    // A block of negotiation alone leaves the box as it was; a command cut by the end of a block
    // is read with the next one, and nothing of it shows.
    void readsCommandsAcrossBlocks()
    {
        qrvxtel *window = openConnected();
        QVERIFY(window);
        m_peer->send("ab" + bytes({255}));
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("ab"));
        m_peer->send(bytes({253, 24}) + "c");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("abc"));
        QTRY_COMPARE(m_peer->received(), bytes({255, 251, 24}));

        m_peer->clearReceived();
        m_peer->send(bytes({255, 250, 24}));
        QTRY_COMPARE(m_peer->unsent(), 0);
        m_peer->send(bytes({1, 255}));
        QTRY_COMPARE(m_peer->unsent(), 0);
        m_peer->send(bytes({240}) + "d");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("abcd"));
        QCOMPARE(m_peer->received(), bytes({255, 250, 24, 0}) + "DEC-VT100" + bytes({255, 240}));

        m_peer->clearReceived();
        m_peer->send(bytes({255, 251, 3, 255, 253, 0}));
        QTRY_COMPARE(m_peer->received(), bytes({255, 254, 3, 255, 251, 0}));
        QCOMPARE(window->TextBox->toPlainText(), QStringLiteral("abcd"));
    }

    void sendsEachTypedKeyAsOneByte()
    {
        qrvxtel *window = openConnected();
        QVERIFY(window);
        QTest::keyClicks(window->TextBox, QStringLiteral("ls"));
        QTest::keyClick(window->TextBox, Qt::Key_Return);
        QTRY_COMPARE(m_peer->received(), QByteArray("ls\n"));
        QTest::keyClick(window->TextBox, Qt::Key_Backspace);
        QTest::keyClick(window->TextBox, Qt::Key_Escape);
        QTest::keyClick(window->TextBox, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(window->TextBox, Qt::Key_Enter, Qt::KeypadModifier);
        QTest::sendKeyEvent(QTest::Click, window->TextBox, Qt::Key_Eacute, QStringLiteral("\u00e9"),
                            Qt::NoModifier);
        // Outside Latin-1 there is no byte for the character.
        QTest::sendKeyEvent(QTest::Click, window->TextBox, Qt::Key_unknown, QStringLiteral("\u20ac"),
                            Qt::NoModifier);
        QTest::keyClick(window->TextBox, Qt::Key_Left); // not a character key: nothing is sent
        QTRY_COMPARE(m_peer->received(), QByteArray("ls\n") + bytes({8, 27, 3, 10, 0xe9, '?'}));
        // Tab goes to the host; Ctrl+Tab leads out of the box and sends nothing.
        QTest::keyClick(window->TextBox, Qt::Key_Tab);
        QTRY_COMPARE(m_peer->received().right(1), QByteArray("\t"));
        window->TextBox->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), window->TextBox);
        QTest::keyClick(window->TextBox, Qt::Key_Tab, Qt::ControlModifier);
        QTRY_VERIFY(QApplication::focusWidget() != window->TextBox);
        QCOMPARE(m_peer->received().right(1), QByteArray("\t"));
        // The box never shows what was typed; only what the server sends back.
        QCOMPARE(window->TextBox->toPlainText(), QString());
        m_peer->send("ls\r\n");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("ls\n"));
    }

    void putsReceivedTextAtTheEnd()
    {
        qrvxtel *window = openConnected();
        QVERIFY(window);
        m_peer->send("one\r\ntwo\r\n");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("one\ntwo\n"));
        window->TextBox->moveCursor(QTextCursor::Start);
        window->TextBox->moveCursor(QTextCursor::Right, QTextCursor::KeepAnchor);
        m_peer->send("three\b\b\bee");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("one\ntwo\nthee"));
        QCOMPARE(window->TextBox->textCursor().position(), window->TextBox->document()->characterCount() - 1);
        // Backspaces reach into what the box already shows, up to the start of its line.
        m_peer->send("\b\b\b\b\b\b!");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("one\ntwo\n!"));
        m_peer->send("\b\bthee");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("one\ntwo\nthee"));
        // A screen reader reads what the box shows.
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(window->TextBox);
        QVERIFY(accessible && accessible->textInterface());
        QCOMPARE(accessible->textInterface()->text(0, accessible->textInterface()->characterCount()),
                 QStringLiteral("one\ntwo\nthee"));
    }

    void disconnectEmptiesTheBox_data()
    {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("button") << false;
        QTest::newRow("menu") << true;
    }

    void disconnectEmptiesTheBox()
    {
        QFETCH(bool, byMenu);
        qrvxtel *window = openConnected();
        QVERIFY(window);
        m_peer->send("$ ");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("$ "));
        if (byMenu)
            window->mnuDisconnect->trigger();
        else
            QTest::mouseClick(window->Command2, Qt::LeftButton);
        QCOMPARE(window->TextBox->toPlainText(), QString());
        QVERIFY(window->Command1->isEnabled());
        QVERIFY(window->TextBox->isEnabled());
        QTRY_VERIFY(m_peer->closedByClient());
        // Keys typed now go nowhere, quietly.
        QTest::keyClicks(window->TextBox, QStringLiteral("x"));
        QTest::keyClick(window->TextBox, Qt::Key_Return);
        QCOMPARE(window->TextBox->toPlainText(), QString());
        QVERIFY(shown().empty());

        // A new connection starts afresh.
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QTRY_COMPARE(m_peer->connections(), 2);
        QTRY_VERIFY(m_peer->hasClient());
        m_peer->send("again");
        QTRY_COMPARE(window->TextBox->toPlainText(), QStringLiteral("again"));
        QCOMPARE(m_peer->received(), QByteArray());
    }

    void failedConnectionIsToldOnce()
    {
        qrvxtel *window = openWindow();
        QVERIFY(window);
        const quint16 port = unusedPort();
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(port));
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QTRY_COMPARE(shown().size(), size_t(1));
        QVERIFY2(messages().front().startsWith(
                     QStringLiteral("Could not connect to 127.0.0.1 on port %1: ").arg(port)),
                 qPrintable(messages().front()));
        // The window stays as it was: Connect waits for Disconnect, nothing can be typed.
        QVERIFY(!window->Command1->isEnabled());
        QVERIFY(!window->TextBox->isEnabled());
        QCOMPARE(window->Winsock1->state(), platform::TcpSocket::State::Error);

        // The menu may try again while the button is off.
        window->PortName->setText(QString::number(m_peer->port()));
        window->mnuConnect->trigger();
        QTRY_VERIFY(window->TextBox->isEnabled());
        QCOMPARE(shown().size(), size_t(1));

        // Asking again while connected changes nothing but is told.
        window->mnuConnect->trigger();
        QTRY_COMPARE(shown().size(), size_t(2));
        QCOMPARE(messages().back(), platform::TcpSocket::busyText());
        QVERIFY(m_peer->hasClient());
        QCOMPARE(m_peer->connections(), 1);
    }

    void serverCloseIsToldOnce()
    {
        qrvxtel *window = openConnected();
        QVERIFY(window);
        m_peer->send("bye\r\n");
        m_peer->closeClient();
        QTRY_COMPARE(shown().size(), size_t(1));
        QCOMPARE(messages().front(), platform::TcpSocket::closedText(QStringLiteral("127.0.0.1")));
        // The last words are shown; the window waits for Disconnect.
        QCOMPARE(window->TextBox->toPlainText(), QStringLiteral("bye\n"));
        QVERIFY(!window->Command1->isEnabled());
        QTest::keyClicks(window->TextBox, QStringLiteral("ls"));
        QTest::keyClick(window->TextBox, Qt::Key_Return);
        QCOMPARE(shown().size(), size_t(1));
        QTest::mouseClick(window->Command2, Qt::LeftButton);
        QVERIFY(window->Command1->isEnabled());
        QCOMPARE(shown().size(), size_t(1));
    }

    // A server that floods the box: it keeps its newest part, starting at a line.
    void floodKeepsTheNewestText()
    {
        qrvxtel *window = openConnected();
        QVERIFY(window);
        QByteArray flood;
        const int lines = 40000;
        for (int n = 1; n <= lines; ++n)
            flood +=
                QByteArray("line ") + QByteArray::number(n) + " of the flood" + bytes({255, 255}) + "\r\n";
        for (qsizetype at = 0; at < flood.size(); at += 4096)
            m_peer->send(flood.mid(at, 4096));
        const QString last = QStringLiteral("line %1 of the flood\u00ff\n").arg(lines);
        QTRY_VERIFY_WITH_TIMEOUT(window->TextBox->toPlainText().endsWith(last), 30000);
        const QString text = window->TextBox->toPlainText();
        QVERIFY(text.size() <= TerminalBox::MaxCharacters);
        QVERIFY(text.size() >= TerminalBox::TrimmedCharacters / 2);
        QVERIFY2(text.startsWith(QStringLiteral("line ")), qPrintable(text.left(40)));
    }

    // Hostile floods: backspaces without end, and a line without an end. Whatever comes, the box
    // keeps a bounded newest part and shows the right end of the stream.
    void floodsLeaveTheBoxBounded_data()
    {
        QTest::addColumn<QByteArray>("flood");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<int>("atMost");
        QTest::newRow("backspaces without end")
            << QByteArray("one\r\nprompt$ abc") + QByteArray(8 * 1024 * 1024, '\b') + "ok"
            << QStringLiteral("one\nok") << 6;
        QTest::newRow("a line without an end")
            << QByteArray(16 * 1024 * 1024, 'x') + "\r\nend"
            << QString(100, QLatin1Char('x')) + QStringLiteral("\nend") << TerminalBox::MaxCharacters;
    }
    void floodsLeaveTheBoxBounded()
    {
        QFETCH(QByteArray, flood);
        QFETCH(QString, tail);
        QFETCH(int, atMost);
        qrvxtel *window = openConnected();
        QVERIFY(window);
        for (qsizetype at = 0; at < flood.size(); at += 65536)
            m_peer->send(flood.mid(at, 65536));
        QTRY_VERIFY_WITH_TIMEOUT(window->TextBox->toPlainText().endsWith(tail), 30000);
        const QString text = window->TextBox->toPlainText();
        QVERIFY2(text.size() <= atMost, qPrintable(QString::number(text.size())));
        QVERIFY(messages().isEmpty());
    }

    // A host that asks and asks without reading the answers: they wait unsent up to a bound, then the
    // connection is closed with a plain message.
    void aHostThatNeverReadsItsAnswersIsCutOff()
    {
        // The requests come from a socket of the test's own that never reads.
        QTcpServer host;
        QVERIFY(host.listen(QHostAddress::LocalHost, 0));
        qrvxtel *window = openWindow();
        QVERIFY(window);
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(host.serverPort()));
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QTRY_VERIFY(host.hasPendingConnections());
        QTcpSocket *peer = host.nextPendingConnection();
        peer->setReadBufferSize(1); // takes one byte, then leaves the rest in the kernel
        QByteArray requests;
        for (int n = 0; n < 10000; ++n)
            requests += bytes({255, 250, 24, 1, 255, 240});
        qint64 sent = 0;
        qint64 mostUnsent = 0;
        const auto more = [&] {
            mostUnsent = std::max(mostUnsent, window->Winsock1->bytesToWrite());
            if (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 1024 * 1024 &&
                sent < 512 * 1024 * 1024)
                sent += peer->write(requests);
        };
        QObject::connect(peer, &QTcpSocket::bytesWritten, peer, more);
        more();
        QTRY_COMPARE_WITH_TIMEOUT(shown().size(), size_t(1), 60000);
        QCOMPARE(messages().front(), qrvxtel::unsentAnswersText(QStringLiteral("127.0.0.1")));
        QCOMPARE(window->Winsock1->state(), platform::TcpSocket::State::Error);
        QCOMPARE(window->Winsock1->bytesToWrite(), 0);
        // Never much more than the bound waited: at most the answers of one block beyond it.
        QVERIFY2(mostUnsent <= qrvxtel::MaxUnsentAnswers + 15 * platform::TcpSocket::ReadBufferSize / 6,
                 qPrintable(QString::number(mostUnsent)));
        QVERIFY(!window->Command1->isEnabled()); // as after any close by the host: Disconnect first
    }

    void printsTheWindow()
    {
        testsupport::WorkingFolder folder;
        qrvxtel *window = openWindow();
        QVERIFY(window);
        const QString pdf = folder.file(QStringLiteral("telnet.pdf"));
        tools::setPrintFileForTesting(pdf);
        QTest::mouseClick(window->pctTool[3], Qt::LeftButton);
        QVERIFY(shown().empty());
        QVERIFY(QFileInfo(pdf).size() > 0);

        tools::setPrintFileForTesting(folder.file(QStringLiteral("no such folder/telnet.pdf")));
        QTest::mouseClick(window->pctTool[3], Qt::LeftButton);
        QCOMPARE(messages(), QStringList{QStringLiteral("The form can't be printed.")});
        QVERIFY(qrvxtel::instance());
    }

    void helpIconShowsHelpAndPictureIconsDoNothing()
    {
        qrvxtel *window = openWindow();
        QVERIFY(window);
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(m_peer->port()));
        QTest::mouseClick(window->pctTool[1], Qt::LeftButton);
        QTest::mouseClick(window->pctTool[2], Qt::LeftButton);
        QCOMPARE(window->Winsock1->state(), platform::TcpSocket::State::Closed);
        QVERIFY(window->Command1->isEnabled());

        QTest::mouseClick(window->pctTool[4], Qt::LeftButton);
        QTRY_VERIFY(platform::HelpViewer::window() && platform::HelpViewer::window()->isVisible());
        QVERIFY(!platform::HelpViewer::window()->toPlainText().isEmpty());
        platform::HelpViewer::window()->close();
        QVERIFY(shown().empty());
    }

    void opensFromTheMainWindow_data()
    {
        QTest::addColumn<bool>("byIcon");
        QTest::newRow("Telnet button") << false;
        QTest::newRow("toolbar icon 7") << true;
    }

    void opensFromTheMainWindow()
    {
        QFETCH(bool, byIcon);
        testsupport::WorkingFolder folder;
        QVERIFY(testsupport::copyDemoInventory(folder.path()));
        auto frame = std::make_unique<MDIStart>();
        auto *main = new frmLogo1(frame.get());
        frame->show();
        main->frView->show();
        const auto click = [&] {
            if (byIcon)
                QTest::mouseClick(main->pctTool[7], Qt::LeftButton, {}, QPoint(8, 8));
            else
                QTest::mouseClick(main->Command11, Qt::LeftButton);
        };
        click();
        QPointer<qrvxtel> window = qrvxtel::instance();
        QVERIFY(window);
        QTRY_VERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QVERIFY(!window->isModal());
        click(); // a second time brings the open one forward
        QCOMPARE(qrvxtel::instance(), window.data());
        frame.reset(); // the program ends: the tool window goes with it
        QVERIFY(!window);
    }

    // Debian's telnetd on a loopback port, one per connection, with a shell in place of login.
    void logsInToARealServer()
    {
        const QString telnetd = QStringLiteral("/usr/sbin/telnetd");
        const QString socat = QStandardPaths::findExecutable(QStringLiteral("socat"));
        if (!QFileInfo::exists(telnetd) || socat.isEmpty())
            QSKIP("telnetd or socat is not installed (scripts/install-deps)");
        const quint16 port = unusedPort();
        QProcess server;
        server.setProgram(socat);
        server.setArguments({QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr,fork").arg(port),
                             QStringLiteral("EXEC:%1 -h -E /bin/sh,nofork").arg(telnetd)});
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.start();
        QVERIFY(server.waitForStarted());
        const auto stopServer = qScopeGuard([&server] {
            server.terminate();
            if (!server.waitForFinished(5000))
                server.kill();
            server.waitForFinished(5000);
        });
        // socat listens a moment after it starts.
        QTRY_VERIFY_WITH_TIMEOUT(
            [port] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            }(),
            10000);

        qrvxtel *window = openWindow();
        QVERIFY(window);
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(port));
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(window->TextBox->isEnabled(), 10000);
        // The shell's prompt, after the negotiation.
        QTRY_VERIFY_WITH_TIMEOUT(window->TextBox->toPlainText().contains(QLatin1Char('#')) ||
                                     window->TextBox->toPlainText().contains(QLatin1Char('$')),
                                 20000);
        QTest::keyClicks(window->TextBox, QStringLiteral("echo answer-$((6*7)) $TERM"));
        QTest::keyClick(window->TextBox, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(
            window->TextBox->toPlainText().contains(QStringLiteral("answer-42 dec-vt100")), 20000);
        // No negotiation byte ever reaches the box.
        const QString text = window->TextBox->toPlainText();
        QVERIFY2(!text.contains(QChar(0xff)), qPrintable(text));
        QVERIFY2(!text.contains(QChar(24)), qPrintable(text));
        QVERIFY(shown().empty());
        window->close();
        QTRY_VERIFY(!qrvxtel::instance());
    }
};

QTEST_MAIN(TestQrvxtel)
#include "tst_qrvxtel.moc"
