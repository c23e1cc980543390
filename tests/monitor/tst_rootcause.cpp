#include "monitor/MonitorEngine.h"
#include "MonitorFakes.h"
#include "NetworkNamespaces.h"
#include "platform/EchoService.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

using monitor::MonitorEngine;
using monitor::NotifyKind;
using monitor::WatchState;
using testsupport::DeviceRow;
using testsupport::ScriptedEchoService;

// The watch rules of the monitor: a router that takes the devices behind it down with it, failures
// before Dead, quiet times and flapping. The router runs on real echo requests in a network namespace
// of the test's own: 10.77.0.0/24 is routed into loopback, so an address of it that loopback owns
// answers and one taken away is silent. The rest runs on scripted replies.

namespace {

const QString RouterAddress = QStringLiteral("10.77.0.1");
const QStringList ChildAddresses{QStringLiteral("10.77.0.11"), QStringLiteral("10.77.0.12"),
                                 QStringLiteral("10.77.0.13")};

QString makeNetwork()
{
    return testsupport::enterRootNetwork({QStringLiteral("route add 10.77.0.0/24 dev lo")});
}

QString &networkProblem()
{
    static QString problem;
    return problem;
}

// Puts the router and the devices behind it on the network (true) or takes them away.
bool siteOnline(bool online)
{
    bool ok = true;
    for (const QString &address : QStringList{RouterAddress} + ChildAddresses) {
        const bool gone = testsupport::ip(QStringLiteral("addr del %1/32 dev lo").arg(address));
        ok = (online ? testsupport::ip(QStringLiteral("addr add %1/32 dev lo").arg(address)) : gone) && ok;
    }
    return ok;
}

DeviceRow queued(const QString &name, const QString &address)
{
    return DeviceRow{name, address, QStringLiteral("Yes")};
}

class FixedTiming final : public monitor::DomainTimingSource
{
public:
    monitor::DomainTiming timing;
    monitor::DomainTiming domainTiming() const override { return timing; }
};

} // namespace

class TestRootCause : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void routerOutageIsOneAlarm_data();
    void routerOutageIsOneAlarm();
    void causeIsTheFarthestDeadDevice_data();
    void causeIsTheFarthestDeadDevice();
    void failuresBeforeDead_data();
    void failuresBeforeDead();
    void maintenanceMutesAlarmsButRecords_data();
    void maintenanceMutesAlarmsButRecords();
    void flappingIsToldOnce();

private:
    // Makes the inventory, the watch settings (by device name) and the engine.
    void makeEngine(const QList<DeviceRow> &rows, const QHash<QString, store::DeviceWatch> &watches,
                    MonitorEngine::Schedule schedule, const QString &interval, const QString &timeout);
    qint64 idOf(const QString &name) const { return m_ids.value(name); }
    QList<monitor::NotifyEvent> eventsOf(NotifyKind kind) const;
    QList<monitor::DeviceResult> reportsOf(const QString &name) const;
    QString column(const QString &name, const QString &column) const;

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<testsupport::RecordingAlarms> m_alarms;
    FixedTiming m_timing;
    std::unique_ptr<MonitorEngine> m_engine;
    QHash<QString, qint64> m_ids;
    QList<monitor::DeviceResult> m_reports;
    QList<monitor::NotifyEvent> m_events;
    QStringList m_badLines;
};

void TestRootCause::init()
{
    m_folder = std::make_unique<testsupport::WorkingFolder>();
    m_settings = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings->path());
    m_alarms = std::make_unique<testsupport::RecordingAlarms>();
    m_reports.clear();
    m_events.clear();
    m_badLines.clear();
    m_ids.clear();
}

void TestRootCause::cleanup()
{
    m_engine.reset();
    m_alarms.reset();
    m_settings.reset();
    m_folder.reset();
}

void TestRootCause::makeEngine(const QList<DeviceRow> &rows,
                               const QHash<QString, store::DeviceWatch> &watches,
                               MonitorEngine::Schedule schedule, const QString &interval,
                               const QString &timeout)
{
    if (!testsupport::makeInventory(rows))
        qFatal("the fixture inventory could not be made");
    const QVariantList ids = testsupport::deviceColumn(QStringLiteral("DeviceID"));
    const QVariantList names = testsupport::deviceColumn(QStringLiteral("DeviceName"));
    for (int i = 0; i < ids.size(); ++i)
        m_ids.insert(names[i].toString(), ids[i].toLongLong());
    const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
    QVERIFY(db);
    for (auto it = watches.cbegin(); it != watches.cend(); ++it) {
        store::DeviceWatch watch = it.value();
        watch.deviceId = idOf(it.key());
        store::StoreError error;
        QVERIFY2(store::saveWatch(*db, watch, &error), qPrintable(error.text));
    }
    m_engine = std::make_unique<MonitorEngine>();
    m_engine->setFailureAlarms(m_alarms.get());
    m_timing.timing = {interval, timeout};
    m_engine->setDomainTimingSource(&m_timing);
    m_engine->setSchedule(schedule);
    m_engine->setIntervalSource([] { return 0.0; });
    if (schedule == MonitorEngine::Schedule::Cycle)
        m_engine->openDevices(store::Statements::table(QStringLiteral("Domain1")));
    connect(m_engine.get(), &MonitorEngine::deviceReported, this,
            [this](const monitor::DeviceResult &result) { m_reports << result; });
    connect(m_engine.get(), &MonitorEngine::deviceEvent, this,
            [this](const monitor::NotifyEvent &event) { m_events << event; });
    connect(m_engine.get(), &MonitorEngine::badLine, this,
            [this](const QString &line) { m_badLines << line; });
}

QList<monitor::NotifyEvent> TestRootCause::eventsOf(NotifyKind kind) const
{
    QList<monitor::NotifyEvent> found;
    for (const monitor::NotifyEvent &event : m_events)
        if (event.kind == kind)
            found << event;
    return found;
}

QList<monitor::DeviceResult> TestRootCause::reportsOf(const QString &name) const
{
    QList<monitor::DeviceResult> found;
    for (const monitor::DeviceResult &result : m_reports)
        if (result.name == name)
            found << result;
    return found;
}

QString TestRootCause::column(const QString &name, const QString &columnName) const
{
    const QVariantList names = testsupport::deviceColumn(QStringLiteral("DeviceName"));
    const QVariantList values = testsupport::deviceColumn(columnName);
    const qsizetype i = names.indexOf(name);
    return i < 0 ? QString() : values[i].toString();
}

void TestRootCause::routerOutageIsOneAlarm_data()
{
    QTest::addColumn<MonitorEngine::Schedule>("schedule");
    QTest::newRow("cycle") << MonitorEngine::Schedule::Cycle;
    QTest::newRow("parallel") << MonitorEngine::Schedule::Parallel;
}

// The router goes away and the three devices behind it with it: one alarm of each kind, for the
// router, naming three devices behind it; the three are Unreachable and page nobody. When it comes
// back, the three are probed at once: in the cycle before the device that follows the router, in the
// parallel schedule long before their own interval of a minute is up.
void TestRootCause::routerOutageIsOneAlarm()
{
    QFETCH(MonitorEngine::Schedule, schedule);
    if (!networkProblem().isEmpty())
        QSKIP(qPrintable(networkProblem()));
    if (!platform::echoPermissionProblem().isEmpty())
        QSKIP(qPrintable(platform::echoPermissionProblem()));
    siteOnline(false);
    QVERIFY(siteOnline(true));
    const bool cycle = schedule == MonitorEngine::Schedule::Cycle;

    store::DeviceWatch router;
    router.timeoutSec = 0.3;
    router.intervalSec = 1;
    store::DeviceWatch child;
    child.timeoutSec = 0.3;
    child.intervalSec = 60;
    QList<DeviceRow> rows;
    for (int i = 0; i < ChildAddresses.size(); ++i)
        rows << queued(QStringLiteral("pc%1").arg(i + 1), ChildAddresses[i]);
    rows << queued(QStringLiteral("router"), RouterAddress)
         << queued(QStringLiteral("zz-other"), QStringLiteral("127.0.0.1"));
    makeEngine(rows, {}, schedule, QStringLiteral("60"), QStringLiteral("0.3"));
    {
        const qint64 routerId = idOf(QStringLiteral("router"));
        child.parentId = routerId;
        const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        router.deviceId = routerId;
        QVERIFY(store::saveWatch(*db, router));
        for (int i = 1; i <= 3; ++i) {
            child.deviceId = idOf(QStringLiteral("pc%1").arg(i));
            QVERIFY(store::saveWatch(*db, child));
        }
    }
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return reportsOf(QStringLiteral("zz-other")).size() >= 1; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return reportsOf(QStringLiteral("router")).size() >= 1; }, 10000));
    for (const monitor::DeviceResult &result : std::as_const(m_reports))
        QCOMPARE(result.status, QStringLiteral("Alive"));

    QVERIFY(siteOnline(false));
    auto unreachable = [&] {
        int count = 0;
        for (int i = 1; i <= 3; ++i) {
            const auto reports = reportsOf(QStringLiteral("pc%1").arg(i));
            count += !reports.isEmpty() && reports.last().state == WatchState::Unreachable ? 1 : 0;
        }
        return count;
    };
    QVERIFY(
        QTest::qWaitFor([&] { return unreachable() == 3 && !eventsOf(NotifyKind::Down).isEmpty(); }, 15000));
    // Further probes of the dead site (the router's next ones) raise nothing more.
    const int routerReports = reportsOf(QStringLiteral("router")).size();
    QVERIFY(QTest::qWaitFor([&] { return reportsOf(QStringLiteral("router")).size() >= routerReports + 2; },
                            15000));

    const QString router3 = QStringLiteral("router (3 devices unreachable behind it)");
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 1);
    QCOMPARE(m_alarms->pagedAddresses, QStringList{RouterAddress});
    QCOMPARE(m_alarms->events.filter(QStringLiteral("notice ")),
             QStringList{QStringLiteral("notice ") + router3});
    const QStringList logs = m_alarms->events.filter(QStringLiteral("log "));
    QCOMPARE(logs.size(), 1);
    QVERIFY2(logs.first().contains(QStringLiteral("Device Error -> ") + RouterAddress) &&
                 logs.first().endsWith(QStringLiteral("(3 devices unreachable behind it)")),
             qPrintable(logs.first()));
    const auto downs = eventsOf(NotifyKind::Down);
    QCOMPARE(downs.size(), 1);
    QCOMPARE(downs.first().device, QStringLiteral("router"));
    QCOMPARE(downs.first().unreachableBehind, 3);
    const auto cutOff = eventsOf(NotifyKind::Unreachable);
    QCOMPARE(cutOff.size(), 3);
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("pc%1").arg(i);
        QCOMPARE(column(name, QStringLiteral("Status")), QStringLiteral("Dead"));
        QCOMPARE(column(name, QStringLiteral("Message")), QStringLiteral("Unreachable behind router"));
        QCOMPARE(reportsOf(name).last().behindId, idOf(QStringLiteral("router")));
        QCOMPARE(cutOff[i - 1].cause, QStringLiteral("router"));
    }
    QCOMPARE(column(QStringLiteral("router"), QStringLiteral("Status")), QStringLiteral("Dead"));

    // Back again: the router answers and the devices behind it are probed at once.
    QVERIFY(siteOnline(true));
    QVERIFY(QTest::qWaitFor([&] { return !eventsOf(NotifyKind::Up).isEmpty(); }, 15000));
    QVERIFY(QTest::qWaitFor([&] { return unreachable() == 0; }, cycle ? 15000 : 10000));
    QCOMPARE(eventsOf(NotifyKind::Up).size(), 1);
    QCOMPARE(eventsOf(NotifyKind::Up).first().device, QStringLiteral("router"));
    if (cycle) {
        // Behind the router's answer come its three devices, before zz-other's turn.
        qsizetype back = -1;
        for (qsizetype i = m_reports.size() - 1; i >= 0; --i)
            if (m_reports[i].name == QLatin1String("router") &&
                m_reports[i].status == QLatin1String("Alive")) {
                back = i;
                break;
            }
        QVERIFY(back >= 0);
        QVERIFY(QTest::qWaitFor([&] { return m_reports.size() >= back + 4; }, 5000));
        QStringList next;
        for (qsizetype i = back + 1; i <= back + 3; ++i)
            next << m_reports[i].name + QLatin1Char(' ') + m_reports[i].status;
        next.sort();
        QCOMPARE(next, (QStringList{QStringLiteral("pc1 Alive"), QStringLiteral("pc2 Alive"),
                                    QStringLiteral("pc3 Alive")}));
    }
    for (int i = 1; i <= 3; ++i)
        QCOMPARE(column(QStringLiteral("pc%1").arg(i), QStringLiteral("Status")), QStringLiteral("Alive"));
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 1);
    m_engine->Stop();
}

void TestRootCause::causeIsTheFarthestDeadDevice_data()
{
    QTest::addColumn<MonitorEngine::Schedule>("schedule");
    QTest::addColumn<QStringList>("down"); // of router, switch, pc: the devices that do not answer
    QTest::addColumn<QString>("notice");
    QTest::addColumn<QString>("pcMessage"); // how pc's Message begins
    for (const auto schedule : {MonitorEngine::Schedule::Cycle, MonitorEngine::Schedule::Parallel}) {
        const char *name = schedule == MonitorEngine::Schedule::Cycle ? "cycle" : "parallel";
        QTest::addRow("%s, router down", name)
            << schedule
            << QStringList{QStringLiteral("router"), QStringLiteral("switch"), QStringLiteral("pc")}
            << "router (2 devices unreachable behind it)"
            << "Unreachable behind router";
        QTest::addRow("%s, switch down", name)
            << schedule << QStringList{QStringLiteral("switch"), QStringLiteral("pc")}
            << "switch (1 device unreachable behind it)"
            << "Unreachable behind switch";
        QTest::addRow("%s, pc down", name) << schedule << QStringList{QStringLiteral("pc")} << "pc"
                                           << "Device Error -> 127.0.0.22 ";
    }
}

// router <- switch <- pc, listed leaf first (the worst order for the cycle): whichever of them fails
// first, the alarm is the one of the farthest device that does not answer, once, and the devices
// behind it are unreachable behind it.
void TestRootCause::causeIsTheFarthestDeadDevice()
{
    QFETCH(MonitorEngine::Schedule, schedule);
    QFETCH(QStringList, down);
    QFETCH(QString, notice);
    QFETCH(QString, pcMessage);
    const QHash<QString, QString> addresses{{QStringLiteral("router"), QStringLiteral("127.0.0.20")},
                                            {QStringLiteral("switch"), QStringLiteral("127.0.0.21")},
                                            {QStringLiteral("pc"), QStringLiteral("127.0.0.22")}};
    ScriptedEchoService echo;
    for (const QString &name : down)
        echo.script(addresses.value(name), {ScriptedEchoService::noReply()});
    makeEngine({queued(QStringLiteral("pc"), addresses.value(QStringLiteral("pc"))),
                queued(QStringLiteral("switch"), addresses.value(QStringLiteral("switch"))),
                queued(QStringLiteral("router"), addresses.value(QStringLiteral("router")))},
               {}, schedule, QStringLiteral("0"), QStringLiteral("0.3"));
    {
        const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        store::DeviceWatch watch;
        watch.deviceId = idOf(QStringLiteral("switch"));
        watch.parentId = idOf(QStringLiteral("router"));
        QVERIFY(store::saveWatch(*db, watch));
        watch.deviceId = idOf(QStringLiteral("pc"));
        watch.parentId = idOf(QStringLiteral("switch"));
        QVERIFY(store::saveWatch(*db, watch));
    }
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return reportsOf(QStringLiteral("router")).size() >= 3; }, 10000));
    m_engine->Stop();

    QCOMPARE(m_alarms->events.filter(QStringLiteral("notice ")),
             QStringList{QStringLiteral("notice ") + notice});
    QCOMPARE(m_alarms->pagedAddresses, QStringList{addresses.value(down.first())});
    QCOMPARE(eventsOf(NotifyKind::Down).size(), 1);
    QCOMPARE(eventsOf(NotifyKind::Down).first().device, down.first());
    QCOMPARE(eventsOf(NotifyKind::Unreachable).size(), down.size() - 1);
    QVERIFY2(column(QStringLiteral("pc"), QStringLiteral("Message")).startsWith(pcMessage),
             qPrintable(column(QStringLiteral("pc"), QStringLiteral("Message"))));
    for (const QString &name : down)
        QCOMPARE(column(name, QStringLiteral("Status")), QStringLiteral("Dead"));
    const WatchState pcState = reportsOf(QStringLiteral("pc")).last().state;
    QCOMPARE(pcState, down.size() > 1 ? WatchState::Unreachable : WatchState::Dead);
}

void TestRootCause::failuresBeforeDead_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("dropped"); // probes dropped in a row, then answered, twice over
    QTest::addColumn<bool>("dead");
    QTest::newRow("3 needed, 2 dropped") << 3 << 2 << false;
    QTest::newRow("3 needed, 3 dropped") << 3 << 3 << true;
    QTest::newRow("1 needed, 1 dropped") << 1 << 1 << true;
}

// Fewer failed probes in a row than the device's figure leave its row as it was, with each failure in
// the error list; the figure itself makes it Dead with the usual alarms, once per outage.
void TestRootCause::failuresBeforeDead()
{
    QFETCH(int, failures);
    QFETCH(int, dropped);
    QFETCH(bool, dead);
    ScriptedEchoService echo;
    QList<platform::EchoReply> script{ScriptedEchoService::good(1)};
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < dropped; ++i)
            script << ScriptedEchoService::noReply();
        script << ScriptedEchoService::good(1);
    }
    echo.script(QStringLiteral("127.0.0.5"), script);
    store::DeviceWatch watch;
    watch.failuresBeforeDead = failures;
    makeEngine({queued(QStringLiteral("flaky"), QStringLiteral("127.0.0.5"))},
               {{QStringLiteral("flaky"), watch}}, MonitorEngine::Schedule::Parallel, QStringLiteral("0"),
               QStringLiteral("0.3"));
    m_engine->Start();
    const int probes = int(script.size()) + 2;
    QVERIFY(QTest::qWaitFor([&] { return m_reports.size() >= probes; }, 10000));
    m_engine->Stop();

    int deadReports = 0;
    for (const monitor::DeviceResult &result : std::as_const(m_reports))
        deadReports += result.status == QLatin1String("Dead") ? 1 : 0;
    QCOMPARE(m_badLines.size(), 2 * dropped);
    QCOMPARE(column(QStringLiteral("flaky"), QStringLiteral("Status")), QStringLiteral("Alive"));
    if (!dead) {
        QCOMPARE(deadReports, 0);
        QVERIFY(m_alarms->events.isEmpty());
        QVERIFY(m_events.isEmpty());
        // The reports of the dropped probes keep what the row said.
        QCOMPARE(m_reports[1].outcome, monitor::ProbeOutcome::NoReply);
        QCOMPARE(m_reports[1].status, QStringLiteral("Alive"));
    } else {
        QCOMPARE(deadReports, 2 * (dropped - failures + 1));
        QCOMPARE(m_alarms->events.filter(QStringLiteral("notice ")).size(), 2);
        QCOMPARE(eventsOf(NotifyKind::Down).size(), 2);
        QCOMPARE(eventsOf(NotifyKind::Up).size(), 2);
    }
}

void TestRootCause::maintenanceMutesAlarmsButRecords_data()
{
    QTest::addColumn<bool>("byWindow");
    QTest::newRow("muted until a date") << false;
    QTest::newRow("weekly window") << true;
}

// A quiet device and the device behind it fail: no alarm of any kind, yet every probe is reported
// (as in maintenance) and written. When the quiet time is lifted, it is told, and the outage that goes
// on raises its alarm then.
void TestRootCause::maintenanceMutesAlarmsButRecords()
{
    QFETCH(bool, byWindow);
    ScriptedEchoService echo;
    echo.script(QStringLiteral("127.0.0.7"), {ScriptedEchoService::noReply()});
    echo.script(QStringLiteral("127.0.0.8"), {ScriptedEchoService::noReply()});
    store::DeviceWatch quiet;
    if (byWindow)
        quiet.windows << store::WatchWindow{QDate::currentDate().dayOfWeek(), QTime(0, 0), QTime()};
    else
        quiet.muteUntil = QDateTime::currentDateTime().addSecs(3600);
    makeEngine({queued(QStringLiteral("quiet"), QStringLiteral("127.0.0.7")),
                queued(QStringLiteral("behind"), QStringLiteral("127.0.0.8"))},
               {{QStringLiteral("quiet"), quiet}}, MonitorEngine::Schedule::Parallel, QStringLiteral("0"),
               QStringLiteral("0.3"));
    {
        const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        store::DeviceWatch behind;
        behind.deviceId = idOf(QStringLiteral("behind"));
        behind.parentId = idOf(QStringLiteral("quiet"));
        QVERIFY(store::saveWatch(*db, behind));
    }
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return reportsOf(QStringLiteral("behind")).size() >= 4; }, 10000));

    QVERIFY2(m_alarms->events.isEmpty(), qPrintable(m_alarms->events.join(QLatin1Char('|'))));
    QCOMPARE(m_events.size(), 1);
    QCOMPARE(m_events.first().kind, NotifyKind::MaintenanceBegun);
    QCOMPARE(m_events.first().device, QStringLiteral("quiet"));
    for (const monitor::DeviceResult &result : std::as_const(m_reports))
        QCOMPARE(result.state, WatchState::Maintenance);
    QCOMPARE(column(QStringLiteral("quiet"), QStringLiteral("Status")), QStringLiteral("Dead"));
    QCOMPARE(column(QStringLiteral("behind"), QStringLiteral("Message")),
             QStringLiteral("Unreachable behind quiet"));

    // Lifted: the engine hears of the saved change and the outage is told once.
    {
        const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        quiet.deviceId = idOf(QStringLiteral("quiet"));
        quiet.windows.clear();
        quiet.muteUntil = {};
        QVERIFY(store::saveWatch(*db, quiet));
    }
    QVERIFY(QTest::qWaitFor([&] { return !eventsOf(NotifyKind::Down).isEmpty(); }, 10000));
    const int reports = int(m_reports.size());
    QVERIFY(QTest::qWaitFor([&] { return m_reports.size() >= reports + 4; }, 10000));
    m_engine->Stop();
    QCOMPARE(eventsOf(NotifyKind::MaintenanceEnded).size(), 1);
    QCOMPARE(eventsOf(NotifyKind::Down).size(), 1);
    QCOMPARE(eventsOf(NotifyKind::Down).first().device, QStringLiteral("quiet"));
    QCOMPARE(eventsOf(NotifyKind::Down).first().unreachableBehind, 1);
    QCOMPARE(m_alarms->events.filter(QStringLiteral("notice ")),
             QStringList{QStringLiteral("notice quiet (1 device unreachable behind it)")});
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 1);
    QCOMPARE(reportsOf(QStringLiteral("behind")).last().state, WatchState::Unreachable);
}

// A device that answers and fails by turns: its first changes are told as outages; the fifth change
// within ten minutes is told once as flapping, and nothing more after it.
void TestRootCause::flappingIsToldOnce()
{
    ScriptedEchoService echo;
    QList<platform::EchoReply> script;
    for (int i = 0; i < 15; ++i)
        script << ScriptedEchoService::good(1) << ScriptedEchoService::noReply();
    echo.script(QStringLiteral("127.0.0.9"), script);
    makeEngine({queued(QStringLiteral("flappy"), QStringLiteral("127.0.0.9"))},
               {{QStringLiteral("flappy"), {}}}, MonitorEngine::Schedule::Parallel, QStringLiteral("0"),
               QStringLiteral("0.3"));
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return m_reports.size() >= 30; }, 10000));
    m_engine->Stop();

    const auto flaps = eventsOf(NotifyKind::Flapping);
    QCOMPARE(flaps.size(), 1);
    QCOMPARE(flaps.first().device, QStringLiteral("flappy"));
    // Down, Up, Down, Up before the fifth change; then silence.
    QCOMPARE(eventsOf(NotifyKind::Down).size(), 2);
    QCOMPARE(eventsOf(NotifyKind::Up).size(), 2);
    QCOMPARE(m_events.last().kind, NotifyKind::Flapping);
    QCOMPARE(m_alarms->events.filter(QStringLiteral("notice ")).size(), 2);
    QVERIFY(m_reports.last().flapping);
    QVERIFY(!m_reports.first().flapping);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The echo requests go from this (the main) thread, which the namespace is made for.
    networkProblem() = makeNetwork();
    TestRootCause test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_rootcause.moc"
