#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/TrayIcon.h"
#include "monitor/frMon2.h"
#include "MonitorFakes.h"
#include "platform/DesktopNotifier.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "TestSupport.h"

#include <memory>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using testsupport::ScriptedEchoService;

// Desktop notifications from the real main window, against a session bus of the test's own with a
// notification service that records what it is sent.

namespace {

const QString ServiceName = QStringLiteral("org.freedesktop.Notifications");

// A notification service as the desktop has one: it answers GetCapabilities and records every
// Notify. A silent one takes the calls and never answers them.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Call
    {
        QString appName, icon, summary, body;
        QVariantMap hints;
        int timeout;
    };

    NotificationServer(const QString &busAddress, QStringList capabilities, bool silent)
        : m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("server%1").arg(++s_count))),
          m_capabilities(std::move(capabilities)), m_silent(silent)
    {
        m_bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                             QDBusConnection::ExportAllSlots);
        registered = m_bus.registerService(ServiceName);
    }
    ~NotificationServer() override
    {
        m_bus.unregisterService(ServiceName);
        m_bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(m_bus.name());
    }

    bool registered = false;
    QList<Call> calls;
    int capabilityQuestions = 0;

public slots:
    QStringList GetCapabilities(const QDBusMessage &message)
    {
        ++capabilityQuestions;
        if (m_silent)
            message.setDelayedReply(true);
        return m_capabilities;
    }
    uint Notify(const QString &appName, uint replacesId, const QString &icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int timeout,
                const QDBusMessage &message)
    {
        Q_UNUSED(replacesId)
        Q_UNUSED(actions)
        calls.append({appName, icon, summary, body, hints, timeout});
        if (m_silent)
            message.setDelayedReply(true);
        return uint(calls.size());
    }

private:
    static inline int s_count = 0;
    QDBusConnection m_bus;
    QStringList m_capabilities;
    bool m_silent;
};

struct Window
{
    frmLogo1 *window = nullptr;
    std::unique_ptr<MDIStart> frame;
    mainwindow::TrayIcon *tray = nullptr;

    // An inventory in the current folder whose devices are all queued, and the window over it.
    explicit Window(const QList<std::pair<QString, QString>> &devices)
    {
        testsupport::createInventory();
        for (const auto &[name, address] : devices)
            testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                         {{QStringLiteral("DeviceName"), name},
                                          {QStringLiteral("DeviceIP"), address},
                                          {QStringLiteral("InTestQue"), QStringLiteral("Yes")}});
        window = frmLogo1::open();
        frame.reset(window->frame());
        tray = window->findChild<mainwindow::TrayIcon *>(QStringLiteral("trayIcon"));
        window->frMon2->Combo2->setEditText(QStringLiteral("0"));
    }
};

} // namespace

class TestNotifications : public QObject
{
    Q_OBJECT

    QTemporaryDir m_busFolder;
    QProcess m_bus;
    QString m_address;
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([] {});

        // A bus of our own on a socket in a temporary folder, which starts no services.
        QFile config(m_busFolder.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(
            QStringLiteral(
                "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                "<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
                .arg(m_busFolder.path())
                .toUtf8());
        config.close();
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                     QStringLiteral("--print-address=1")});
        QVERIFY2(m_bus.waitForStarted(), "dbus-daemon is missing (scripts/install-deps installs it)");
        QTRY_VERIFY_WITH_TIMEOUT(m_bus.canReadLine(), 20000);
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
        // The program reaches the desktop through the session bus.
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
    }
    void cleanupTestCase()
    {
        frmLogo1::setEndProgramHookForTest(nullptr);
        platform::Launcher::setForTest(nullptr);
        platform::Dialogs::resetTestHooks();
        m_bus.kill();
        m_bus.waitForFinished();
    }
    void init() { m_folder = std::make_unique<testsupport::WorkingFolder>(); }
    void cleanup() { m_folder.reset(); }

    void oneNotificationPerOutageAndOnRecovery_data()
    {
        QTest::addColumn<bool>("markup");
        QTest::newRow("service reads markup") << true;
        QTest::newRow("service shows text as it is") << false;
    }
    void oneNotificationPerOutageAndOnRecovery()
    {
        QFETCH(bool, markup);
        const QString name = QStringLiteral("gw <b>core</b> & \"edge\"");
        // One outage of three failures (one of them an error reply), a recovery, a second short
        // outage and a second recovery; the other device always answers.
        ScriptedEchoService echo;
        echo.script(QStringLiteral("127.0.0.9"),
                    {ScriptedEchoService::good(1), ScriptedEchoService::noReply(),
                     ScriptedEchoService::errorReply(), ScriptedEchoService::noReply(),
                     ScriptedEchoService::good(50), ScriptedEchoService::good(1),
                     ScriptedEchoService::noReply(), ScriptedEchoService::good(1)});

        QStringList capabilities{QStringLiteral("body")};
        if (markup)
            capabilities << QStringLiteral("body-markup");
        NotificationServer server(m_address, capabilities, false);
        QVERIFY(server.registered);
        Window w(
            {{name, QStringLiteral("127.0.0.9")}, {QStringLiteral("steady"), QStringLiteral("127.0.0.8")}});
        QVERIFY(w.tray);
        QTRY_VERIFY(w.tray->notifier()->capabilitiesKnown());

        QTest::mouseClick(w.window->frMon2->cmdStartTesting, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(echo.probed.count(QStringLiteral("127.0.0.9")) >= 10, 20000);
        QTest::mouseClick(w.window->frMon2->Command33, Qt::LeftButton);
        QTRY_COMPARE(server.calls.size(), 4);

        const QString shownName = markup ? name.toHtmlEscaped() : name;
        const QStringList summaries{
            name + QStringLiteral(" is Dead"), name + QStringLiteral(" answers again"),
            name + QStringLiteral(" is Dead"), name + QStringLiteral(" answers again")};
        for (int i = 0; i < 4; ++i) {
            const NotificationServer::Call &call = server.calls[i];
            QCOMPARE(call.summary, summaries[i]);
            QVERIFY2(call.body.startsWith(shownName + QStringLiteral(" (127.0.0.9) ")),
                     qPrintable(call.body));
            // The device's message as the panel wrote it.
            const QString message = i % 2 == 0 ? QStringLiteral("Device Error -> 127.0.0.9 ")
                                               : QStringLiteral("Success -> 127.0.0.9 ");
            QVERIFY2(call.body.contains(QLatin1Char('\n') + (markup ? message.toHtmlEscaped() : message)),
                     qPrintable(call.body));
            QCOMPARE(call.appName, QStringLiteral("Quorvex"));
            QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(), i % 2 == 0 ? 2 : 1);
            QCOMPARE(call.hints.value(QStringLiteral("desktop-entry")).toString(),
                     QStringLiteral("org.quorvex.Quorvex"));
        }
        // The panel's own alarms went on as before.
        QCOMPARE(w.window->frMon2->lbBad->count(), 4);
    }

    // A router and the device behind it go silent: one notification, the router's, saying that the
    // device behind it is cut off; none for the device behind.
    void deviceBehindADeadRouterIsNotNotified()
    {
        ScriptedEchoService echo;
        echo.script(QStringLiteral("127.0.0.8"), {ScriptedEchoService::noReply()});
        echo.script(QStringLiteral("127.0.0.9"), {ScriptedEchoService::noReply()});
        NotificationServer server(m_address, {QStringLiteral("body")}, false);
        QVERIFY(server.registered);
        Window w({{QStringLiteral("pc"), QStringLiteral("127.0.0.9")},
                  {QStringLiteral("router"), QStringLiteral("127.0.0.8")}});
        {
            const QVariantList ids = testsupport::deviceColumn(QStringLiteral("DeviceID"));
            const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
            store::DeviceWatch watch;
            watch.deviceId = ids[0].toLongLong();
            watch.parentId = ids[1].toLongLong();
            QVERIFY(store::saveWatch(*db, watch));
        }
        QTRY_VERIFY(w.tray->notifier()->capabilitiesKnown());
        QTest::mouseClick(w.window->frMon2->cmdStartTesting, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(echo.probed.count(QStringLiteral("127.0.0.8")) >= 3, 20000);
        QTest::mouseClick(w.window->frMon2->Command33, Qt::LeftButton);
        QTRY_COMPARE(server.calls.size(), 1);
        QTest::qWait(200);
        QCOMPARE(server.calls.size(), 1);
        QCOMPARE(server.calls[0].summary, QStringLiteral("router is Dead"));
        QVERIFY2(server.calls[0].body.endsWith(QStringLiteral("\n1 device unreachable behind it.")),
                 qPrintable(server.calls[0].body));
    }

    void aServiceThatNeverAnswersDoesNotHoldTheCycle()
    {
        ScriptedEchoService echo;
        QList<platform::EchoReply> flapping;
        for (int i = 0; i < 6; ++i)
            flapping << ScriptedEchoService::noReply() << ScriptedEchoService::good(1);
        echo.script(QStringLiteral("127.0.0.9"), flapping);

        NotificationServer server(m_address, {QStringLiteral("body")}, true);
        QVERIFY(server.registered);
        Window w({{QStringLiteral("flaky"), QStringLiteral("127.0.0.9")}});
        QTRY_COMPARE(server.capabilityQuestions, 1);

        // Every outage and recovery reaches the service while none of its calls has been answered,
        // and the cycle goes through all of them: nothing waits for the service.
        QTest::mouseClick(w.window->frMon2->cmdStartTesting, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.window->frMon2->lbGood->count() >= 6, 20000);
        QTRY_COMPARE(server.calls.size(), 12);
        QTest::mouseClick(w.window->frMon2->Command33, Qt::LeftButton);
        QCOMPARE(w.window->frMon2->lbBad->count(), 6);
    }

    void noServiceNoBusNoWord()
    {
        // No service on the bus: the calls go nowhere, the program says nothing.
        ScriptedEchoService echo;
        echo.script(QStringLiteral("127.0.0.9"), {ScriptedEchoService::noReply()});
        platform::Dialogs::shown().clear();
        Window w({{QStringLiteral("down"), QStringLiteral("127.0.0.9")}});
        QTest::mouseClick(w.window->frMon2->cmdStartTesting, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(w.window->frMon2->lbBad->count() >= 3, 20000);
        QTest::mouseClick(w.window->frMon2->Command33, Qt::LeftButton);
        QVERIFY(platform::Dialogs::shown().empty());

        // No session bus at all: nothing is sent and nothing is started.
        const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_folder->path().toUtf8());
        platform::DesktopNotifier alone;
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        qputenv("XDG_RUNTIME_DIR", runtime);
        QVERIFY(!alone.hasBus());
        alone.notify(QStringLiteral("x"), QStringLiteral("y"), platform::DesktopNotifier::Urgency::Normal);
    }
};

QTEST_MAIN(TestNotifications)
#include "tst_notifications.moc"
