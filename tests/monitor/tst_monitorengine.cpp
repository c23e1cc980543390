#include "monitor/CycleTrace.h"
#include "monitor/frmErr.h"
#include "monitor/frMon2.h"
#include "monitor/MonitorEngine.h"
#include "monitor/PagerAlarms.h"
#include "MonitorFakes.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

using monitor::MonitorEngine;
using testsupport::DeviceRow;

// The monitor engine on its own, and its parallel schedule, against real echo requests in a network
// namespace of the test's own: 127.0.0.x answers, 198.18.0.x is routed into loopback without being
// local (the requests are dropped: silent devices), and 203.0.113.x has an unreachable route (the
// request cannot leave: an immediate failure).

namespace {

QString makeNetwork()
{
    return testsupport::enterRootNetwork({QStringLiteral("route add 198.18.0.0/24 dev lo"),
                                          QStringLiteral("route add unreachable 203.0.113.0/24")});
}

QString &networkProblem()
{
    static QString problem;
    return problem;
}

DeviceRow queued(const char *name, const char *address)
{
    return DeviceRow{QString::fromLatin1(name), QString::fromLatin1(address), QStringLiteral("Yes")};
}

class FixedTiming final : public monitor::DomainTimingSource
{
public:
    monitor::DomainTiming timing;
    monitor::DomainTiming domainTiming() const override { return timing; }
};

class FixedPager final : public monitor::PagerSettingsSource
{
public:
    monitor::PagerSettings pagerSettings() const override { return {}; }
};

} // namespace

class TestMonitorEngine : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void cycleRunsWithoutWindows();
    void timingTextsFallBack_data();
    void timingTextsFallBack();
    void intervalSetsHowOftenEachDeviceIsProbed();
    void silentDeviceDelaysNobody_data();
    void silentDeviceDelaysNobody();
    void pagerOncePerRunForNoRepliesAndDiallingHoldsNothing();
    void errorRepliesPageEveryTime();
    void noticeStaysOneWindow();
    void stopEndsTheRunAndNothingIsReportedAfter();
    void reloadBeginsAFreshPassAtOnce();
    void panelOffersTheScheduleAndShowsThePass();

private:
    void makeEngine(const QList<DeviceRow> &rows, const QString &interval, const QString &timeout,
                    int limit = 64);
    bool needNetwork();
    // Waits until `count` devices have been reported (at most `ms`).
    bool waitForReports(int count, int ms = 15000);
    QStringList reportedNames() const;

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<testsupport::RecordingAlarms> m_alarms;
    FixedTiming m_timing;
    std::unique_ptr<MonitorEngine> m_engine;
    QList<monitor::DeviceResult> m_reports;
    QStringList m_trace;
};

void TestMonitorEngine::init()
{
    m_folder = std::make_unique<testsupport::WorkingFolder>();
    m_settings = std::make_unique<QTemporaryDir>();
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings->path());
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    m_alarms = std::make_unique<testsupport::RecordingAlarms>();
    m_reports.clear();
    m_trace.clear();
    monitor::setCycleTraceForTest([this](const QString &step) { m_trace << step; });
}

void TestMonitorEngine::cleanup()
{
    monitor::setCycleTraceForTest(nullptr);
    m_engine.reset();
    m_alarms.reset();
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<monitor::frmErr *>(top))
            delete top;
    platform::Dialogs::resetTestHooks();
    m_settings.reset();
    m_folder.reset();
}

bool TestMonitorEngine::needNetwork()
{
    if (!networkProblem().isEmpty())
        return false;
    return platform::echoPermissionProblem().isEmpty();
}

void TestMonitorEngine::makeEngine(const QList<DeviceRow> &rows, const QString &interval,
                                   const QString &timeout, int limit)
{
    if (!testsupport::makeInventory(rows))
        qFatal("the fixture inventory could not be made");
    m_engine = std::make_unique<MonitorEngine>();
    m_engine->setFailureAlarms(m_alarms.get());
    m_timing.timing = {interval, timeout};
    m_engine->setDomainTimingSource(&m_timing);
    m_engine->setSchedule(MonitorEngine::Schedule::Parallel);
    m_engine->setParallelLimit(limit);
    m_engine->setBeep([] { platform::beep(); });
    connect(m_engine.get(), &MonitorEngine::deviceReported, this,
            [this](const monitor::DeviceResult &result) { m_reports << result; });
}

bool TestMonitorEngine::waitForReports(int count, int ms)
{
    return QTest::qWaitFor([&] { return m_reports.size() >= count; }, ms);
}

QStringList TestMonitorEngine::reportedNames() const
{
    QStringList names;
    for (const monitor::DeviceResult &result : m_reports)
        names << result.name;
    return names;
}

// The cycle of one device at a time, driven by nothing but the engine: the same report signals and the
// same rows written as through the panel.
void TestMonitorEngine::cycleRunsWithoutWindows()
{
    testsupport::ScriptedEchoService echo;
    echo.script(QStringLiteral("127.0.0.2"), {testsupport::ScriptedEchoService::noReply()});
    makeEngine({queued("A", "127.0.0.1"), queued("B", "127.0.0.2")}, {}, {});
    m_engine->setSchedule(MonitorEngine::Schedule::Cycle);
    m_engine->setIntervalSource([] { return 0.0; });
    m_engine->openDevices(store::Statements::table(QStringLiteral("Domain1")));
    QStringList good;
    QStringList bad;
    connect(m_engine.get(), &MonitorEngine::goodLine, this, [&](const QString &line) { good << line; });
    connect(m_engine.get(), &MonitorEngine::badLine, this, [&](const QString &line) { bad << line; });
    bool ended = false;
    connect(m_engine.get(), &MonitorEngine::runEnded, this, [&] { ended = true; });
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return m_trace.count(QStringLiteral("select")) >= 2; }, 5000));
    m_engine->Stop();
    QVERIFY(QTest::qWaitFor([&] { return ended; }, 5000));
    QCOMPARE(reportedNames(), (QStringList{"A", "B"}));
    QCOMPARE(m_reports[0].status, QStringLiteral("Alive"));
    QCOMPARE(m_reports[1].outcome, monitor::ProbeOutcome::NoReply);
    QCOMPARE(good.size(), 1);
    QCOMPARE(bad.size(), 1);
    QVERIFY(bad[0].startsWith(QStringLiteral("Server 127.0.0.2 did not respond, error 11010")));
    QCOMPARE(m_alarms->events.value(0), QStringLiteral("pager"));
    QCOMPARE(m_alarms->events.value(1), QStringLiteral("notice B"));
    QCOMPARE(testsupport::deviceColumn(QStringLiteral("Status")), (QVariantList{"Alive", "Dead"}));
    QVERIFY(!m_engine->isRunning());
}

void TestMonitorEngine::timingTextsFallBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("interval");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("empty") << "" << 5.0 << 1800;
    QTest::newRow("letters") << "abc" << 5.0 << 1800;
    QTest::newRow("negative") << "-1" << 5.0 << 1800;
    QTest::newRow("zero") << "0" << 0.0 << 1800;
    QTest::newRow("a number") << "2" << 2.0 << 2000;
    QTest::newRow("a fraction") << "0.5" << 0.5 << 500;
    QTest::newRow("above a day and a minute") << "100000" << 5.0 << 1800;
}

void TestMonitorEngine::timingTextsFallBack()
{
    QFETCH(QString, text);
    QFETCH(double, interval);
    QFETCH(int, timeoutMs);
    QCOMPARE(MonitorEngine::intervalOf(text), interval);
    QCOMPARE(MonitorEngine::timeoutMsOf(text), timeoutMs);
}

// Each queued device once per interval, the interval read from the domain: at 1 s every device is
// probed about twice as often as at 2 s, silent ones included.
void TestMonitorEngine::intervalSetsHowOftenEachDeviceIsProbed()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    QHash<QString, int> counts[2];
    const QStringList intervals{QStringLiteral("1"), QStringLiteral("2")};
    for (int i = 0; i < 2; ++i) {
        makeEngine({queued("A", "127.0.0.1"), queued("B", "127.0.0.2"), queued("S", "198.18.0.1")},
                   intervals[i], QStringLiteral("0.5"));
        m_trace.clear();
        m_engine->Start();
        QTest::qWait(4500);
        m_engine->Stop();
        for (const QString &step : std::as_const(m_trace))
            if (step.startsWith(QStringLiteral("probe ")))
                ++counts[i][step.mid(6)];
        m_engine.reset();
    }
    for (const QString &name :
         {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.2"), QStringLiteral("198.18.0.1")}) {
        const QString seen =
            QStringLiteral("%1: %2 at 1 s, %3 at 2 s").arg(name).arg(counts[0][name]).arg(counts[1][name]);
        QVERIFY2(counts[0][name] >= 4 && counts[0][name] <= 5, qPrintable(seen));
        QVERIFY2(counts[1][name] >= 2 && counts[1][name] <= 3, qPrintable(seen));
        QVERIFY2(counts[0][name] >= counts[1][name] + 2, qPrintable(seen));
    }
}

void TestMonitorEngine::silentDeviceDelaysNobody_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("64 in flight: the silent device's report comes last")
        << 64 << QStringList{"U", "A1", "A2", "S"};
    QTest::newRow("1 in flight: one at a time, in row order") << 1 << QStringList{"S", "A1", "U", "A2"};
}

void TestMonitorEngine::silentDeviceDelaysNobody()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    QFETCH(int, limit);
    QFETCH(QStringList, order);
    makeEngine({queued("S", "198.18.0.1"), queued("A1", "127.0.0.1"), queued("U", "203.0.113.1"),
                queued("A2", "127.0.0.2")},
               QStringLiteral("600"), QString(), limit);
    m_engine->Start();
    QVERIFY(waitForReports(4));
    const MonitorEngine::PassState pass = m_engine->passState();
    m_engine->Stop();
    QStringList names = reportedNames();
    if (limit > 1) {
        // The answers and the refused request come in any order among themselves, before the silence.
        std::sort(names.begin(), names.end() - 1);
        std::sort(order.begin(), order.end() - 1);
    }
    QCOMPARE(names, order);
    QCOMPARE(m_trace.first(), QStringLiteral("select"));
    QCOMPARE(m_trace.at(1), QStringLiteral("probe 198.18.0.1"));
    QCOMPARE(pass.total, 4);
    QCOMPARE(pass.probed, 4);
    QCOMPARE(pass.dead, 2);
    QCOMPARE(testsupport::deviceColumn(QStringLiteral("Status")),
             (QVariantList{"Dead", "Alive", "Dead", "Alive"}));
}

// The first no-reply of a run pages; the dialling goes on beside the probes, and every other alarm of
// each failure goes out at once. A new run pages again.
void TestMonitorEngine::pagerOncePerRunForNoRepliesAndDiallingHoldsNothing()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    makeEngine({queued("S1", "198.18.0.1"), queued("U1", "203.0.113.1"), queued("A", "127.0.0.1"),
                queued("U2", "203.0.113.2"), queued("S2", "198.18.0.2")},
               QStringLiteral("0"), QStringLiteral("0.3"));
    m_alarms->pagerMs = 60'000; // a modem that never answers
    const int beeps = platform::beepCount();
    m_engine->Start();
    QVERIFY(waitForReports(15)); // three passes
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 1);
    QCOMPARE(m_alarms->pagerCompleted, 0);
    for (const char *name : {"S1", "U1", "U2", "S2"})
        QVERIFY2(m_alarms->events.count(QStringLiteral("notice ") + QLatin1String(name)) >= 3, name);
    QCOMPARE(platform::beepCount() - beeps, m_alarms->events.filter(QStringLiteral("notice ")).size());
    // Each failure: its notice, then its log.
    for (qsizetype i = 0; i < m_alarms->events.size(); ++i)
        if (m_alarms->events[i].startsWith(QStringLiteral("notice ")))
            QVERIFY(m_alarms->events.value(i + 1).startsWith(QStringLiteral("log Device Error -> ")));
    m_engine->Stop();
    m_alarms->events.clear();
    m_alarms->pagerMs = 0;
    m_reports.clear();
    m_engine->Start();
    QVERIFY(waitForReports(10));
    m_engine->Stop();
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 1);
}

void TestMonitorEngine::errorRepliesPageEveryTime()
{
    testsupport::ScriptedEchoService echo;
    echo.script(QStringLiteral("127.0.0.3"), {testsupport::ScriptedEchoService::errorReply()});
    echo.script(QStringLiteral("127.0.0.4"), {testsupport::ScriptedEchoService::noReply()});
    makeEngine({queued("E", "127.0.0.3"), queued("N", "127.0.0.4"), queued("A", "127.0.0.1")},
               QStringLiteral("0"), QString());
    m_engine->Start();
    QVERIFY(waitForReports(9));
    m_engine->Stop();
    const int passes = int(m_reports.size() / 3);
    QCOMPARE(m_alarms->pagedAddresses.count(QStringLiteral("127.0.0.4")), 1);
    QVERIFY(m_alarms->pagedAddresses.count(QStringLiteral("127.0.0.3")) >= passes);
    // An error reply raises no notice and writes no log.
    QVERIFY(m_alarms->events.filter(QStringLiteral("notice E")).isEmpty());
    QVERIFY(!m_alarms->events.filter(QStringLiteral("notice N")).isEmpty());
}

// Failures come many at a time: one notice window, with the newest failure and how many came since it
// opened; after OK the next failure opens a fresh one.
void TestMonitorEngine::noticeStaysOneWindow()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    FixedPager pager;
    QWidget owner;
    monitor::PagerAlarms alarms(&pager, &owner);
    makeEngine({queued("U1", "203.0.113.1"), queued("U2", "203.0.113.2"), queued("U3", "203.0.113.3"),
                queued("A", "127.0.0.1"), queued("U4", "203.0.113.4")},
               QStringLiteral("600"), QString());
    m_engine->setFailureAlarms(&alarms);
    m_engine->Start();
    QVERIFY(waitForReports(5));
    const auto notices = [] {
        int open = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            open += qobject_cast<monitor::frmErr *>(top) && top->isVisible() ? 1 : 0;
        return open;
    };
    QCOMPARE(notices(), 1);
    monitor::frmErr *notice = monitor::frmErr::current();
    QVERIFY(notice);
    QString newest;
    for (const monitor::DeviceResult &result : std::as_const(m_reports))
        if (result.status == QStringLiteral("Dead"))
            newest = result.name;
    QCOMPARE(notice->lblDeviceName->text(), newest);
    QCOMPARE(notice->lblOthers->text(), QStringLiteral("3 other failures since this notice opened"));
    QVERIFY(notice->lblOthers->isVisible());
    QVERIFY(testsupport::readLatin1(QStringLiteral("ERRLOG.LOG"))
                .contains(QStringLiteral("Device Error -> 203.0.113.")));

    const QPointer<monitor::frmErr> first(notice);
    QTest::mouseClick(notice->Command1, Qt::LeftButton);
    QVERIFY(!monitor::frmErr::current());
    m_engine->Reload(); // a fresh pass at once
    QVERIFY(waitForReports(10));
    m_engine->Stop();
    QVERIFY(QTest::qWaitFor([&] { return first.isNull(); }, 5000));
    QCOMPARE(notices(), 1);
    QVERIFY(monitor::frmErr::current());
    QCOMPARE(monitor::frmErr::current()->lblDeviceName->text(),
             m_reports.last().status == QStringLiteral("Dead") ? m_reports.last().name
                                                               : m_reports.at(8).name);
    QCOMPARE(monitor::frmErr::current()->otherFailures(), 3);
}

// Stop ends the parallel run at once: probes still in flight report nothing, and nothing more is
// listed, written or raised.
void TestMonitorEngine::stopEndsTheRunAndNothingIsReportedAfter()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    makeEngine({queued("S1", "198.18.0.1"), queued("S2", "198.18.0.2"), queued("A", "127.0.0.1")},
               QStringLiteral("600"), QStringLiteral("1"));
    int lines = 0;
    connect(m_engine.get(), &MonitorEngine::badLine, this, [&] { ++lines; });
    connect(m_engine.get(), &MonitorEngine::goodLine, this, [&] { ++lines; });
    QList<bool> states;
    connect(m_engine.get(), &MonitorEngine::runStateChanged, this, [&](bool testing) { states << testing; });
    bool ended = false;
    connect(m_engine.get(), &MonitorEngine::runEnded, this, [&] { ended = true; });
    m_engine->Start();
    QVERIFY(waitForReports(1));
    QCOMPARE(reportedNames(), QStringList{QStringLiteral("A")});
    m_engine->Stop();
    QVERIFY(ended);
    QCOMPARE(states, (QList<bool>{true, false}));
    QVERIFY(QTest::qWaitFor([&] { return !m_engine->isRunning(); }, 5000));
    QTest::qWait(1500); // the silent probes' time-out has run out
    QCOMPARE(m_reports.size(), 1);
    QCOMPARE(lines, 1);
    QVERIFY(m_alarms->events.isEmpty());
    QCOMPARE(testsupport::deviceColumn(QStringLiteral("Status")),
             (QVariantList{QVariant(), QVariant(), "Alive"}));
}

// Reload in the wait between passes begins the next pass at once, over the reloaded devices.
void TestMonitorEngine::reloadBeginsAFreshPassAtOnce()
{
    if (!needNetwork())
        QSKIP("no network namespace or no echo permission here");
    makeEngine({queued("A", "127.0.0.1")}, QStringLiteral("600"), QString());
    m_engine->Start();
    QVERIFY(QTest::qWaitFor([&] { return m_engine->passState().lastPassMs >= 0; }, 5000));
    QCOMPARE(m_trace.count(QStringLiteral("select")), 1);
    {
        auto rs = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                         store::Statements::table(QStringLiteral("Domain1")));
        QVERIFY(rs && rs->AddNew() && rs->setField(QStringLiteral("DeviceName"), QStringLiteral("B")) &&
                rs->setField(QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.2")) &&
                rs->setField(QStringLiteral("InTestQue"), QStringLiteral("Yes")) && rs->Update());
    }
    m_engine->Reload();
    QCOMPARE(m_engine->cursor()->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("A"));
    QVERIFY(waitForReports(3, 5000)); // well before the 600 s interval
    QCOMPARE(m_trace.count(QStringLiteral("select")), 2);
    QCOMPARE(reportedNames().mid(1), (QStringList{"A", "B"}));
    m_engine->Stop();
}

// The panel's check box chooses the schedule at Start and is kept in the settings; the panel shows the
// pass and passes the engine's reports on.
void TestMonitorEngine::panelOffersTheScheduleAndShowsThePass()
{
    testsupport::ScriptedEchoService echo;
    echo.script(QStringLiteral("127.0.0.2"), {testsupport::ScriptedEchoService::noReply()});
    if (!testsupport::makeInventory({queued("A", "127.0.0.1"), queued("B", "127.0.0.2")}))
        QFAIL("no inventory");
    QPushButton indicator;
    auto panel = std::make_unique<frMon2>(&indicator);
    panel->setFailureAlarms(m_alarms.get());
    panel->engine()->setDomainTimingSource(&m_timing);
    m_timing.timing = {QStringLiteral("600"), QString()};
    QCheckBox *box = panel->findChild<QCheckBox *>(QStringLiteral("chkParallel"));
    QVERIFY(box);
    QCOMPARE(box->text(), QStringLiteral("Probe devices in parallel"));
    QVERIFY(!box->isChecked());
    QVERIFY(panel->rect().contains(box->geometry()));
    box->click();
    QCOMPARE(QSettings().value(QLatin1String(frMon2::ParallelSetting)).toBool(), true);
    panel = std::make_unique<frMon2>(&indicator);
    panel->setFailureAlarms(m_alarms.get());
    panel->engine()->setDomainTimingSource(&m_timing);
    QVERIFY(panel->chkParallel->isChecked());

    QList<monitor::DeviceResult> forwarded;
    connect(panel.get(), &frMon2::deviceReported, this,
            [&](const monitor::DeviceResult &result) { forwarded << result; });
    panel->show();
    panel->cmdStartTesting->click();
    QCOMPARE(panel->engine()->runningSchedule(), MonitorEngine::Schedule::Parallel);
    QVERIFY(!panel->cmdStartTesting->isEnabled());
    QCOMPARE(indicator.text(), QStringLiteral("Testing"));
    QVERIFY(QTest::qWaitFor([&] { return panel->engine()->passState().lastPassMs >= 0; }, 5000));
    QCOMPARE(forwarded.size(), 2);
    QVERIFY(panel->lblPass->isVisible());
    QVERIFY2(panel->lblPass->text().startsWith(QStringLiteral("2 of 2 probed, 1 Dead, 0 Dying, last pass ")),
             qPrintable(panel->lblPass->text()));
    QCOMPARE(panel->lblPass->accessibleName(), panel->lblPass->text());
    QCOMPARE(panel->lbGood->count(), 1);
    QCOMPARE(panel->lbBad->count(), 1);
    QCOMPARE(panel->txtBadMsg->text().left(26), QStringLiteral("Device Error -> 127.0.0.2 "));
    panel->Command33->click();
    QVERIFY(panel->cmdStartTesting->isEnabled());
    QCOMPARE(indicator.text(), QStringLiteral("Idle"));
    QVERIFY(QTest::qWaitFor([&] { return !panel->engine()->isRunning(); }, 5000));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The echo requests go from this (the main) thread, which the namespace is made for.
    networkProblem() = makeNetwork();
    TestMonitorEngine test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monitorengine.moc"
