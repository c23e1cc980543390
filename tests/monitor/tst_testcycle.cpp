#include "monitor/CycleTrace.h"
#include "monitor/frMon2.h"
#include "MonitorFakes.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "TestSupport.h"

#include <memory>
#include <optional>
#include <QComboBox>
#include <qcoro/qcorotimer.h>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTestEventLoop>
#include <QTimer>

using testsupport::DeviceRow;
using testsupport::ScriptedEchoService;

Q_DECLARE_METATYPE(testsupport::DeviceRow)

namespace {

const QDateTime Base(QDate(2026, 3, 14), QTime(9, 26, 0));

// Each row's columns as the file holds them, read through a connection of its own.
QStringList fileColumn(const QString &column)
{
    QStringList values;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(QStringLiteral("quorvex.dat"));
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Domain1 ORDER BY rowid"));
            while (query.next())
                values << (query.value(0).isNull() ? QStringLiteral("<null>") : query.value(0).toString());
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    return values;
}

QStringList items(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i)
        lines << list->item(i)->text();
    return lines;
}

} // namespace

class TestCycle : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void stepOrder_data();
    void stepOrder();
    void blankQueueEndsThePass();
    void unqueuedRowsAreLeftAsTheyAre();
    void failedPageLeavesTheRunsAttempt();
    void addressThatIsNotDottedIsNotProbed();
    void storeFailureIsListedAndTheCycleGoesOn();
    void probeAwaitedWhileTheWindowStaysLive();
    void noReplyReport();
    void pagerOncePerRunForNoReplyEveryErrorReply();
    void goodReplyBands_data();
    void goodReplyBands();
    void deviceRecoversAndKeepsOldErrorLines();
    void longAddressStillStoresTheStatus();
    void resultsAreSavedInTheFile();
    void stopDuringAWait();
    void stopDuringTheExtraWaitProbesOnceMore();
    void startAfterStop();
    void newRunSupersedesAStoppedOne();
    void newRunDuringDiallingWritesNothingForTheOldOne();
    void reloadDuringAWait();
    void intervalTextWithoutANumber_data();
    void intervalTextWithoutANumber();
    void typedIntervalOutsideTheRangeIsRefused();
    void zeroIntervalKeepsTheWindowLive();
    void closingThePanelDuringAWait();
    void resultListsKeepTheNewestLines();
    void permissionNoticeOnce();
    void realEchoOnLoopback();

private:
    // Builds the panel over a fixture inventory; the interval box holds `interval`.
    void makePanel(const QList<DeviceRow> &rows, const QString &interval = QStringLiteral("0"));
    // Clicks Stop when the trace has shown `step` for the `occurrence`-th time.
    void stopAt(const QString &step, int occurrence);
    // Clicks Start and waits until the run has ended at its stop check.
    bool runUntilEnd(int timeoutMs = 10000);
    // Waits until the trace shows more than `ends` run ends.
    bool waitForEnd(qsizetype ends, int timeoutMs = 10000);
    QString suffixAt(int second) const { return platform::timeAndDateSuffix(Base.addSecs(second)); }

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<ScriptedEchoService> m_echo;
    std::unique_ptr<testsupport::RecordingAlarms> m_alarms;
    std::unique_ptr<QPushButton> m_indicator;
    std::unique_ptr<frMon2> m_panel;
    QStringList m_trace;
    std::function<void(const QString &)> m_onStep;
    int m_clockTicks = 0;
};

void TestCycle::init()
{
    m_folder = std::make_unique<testsupport::WorkingFolder>();
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    m_echo = std::make_unique<ScriptedEchoService>();
    m_alarms = std::make_unique<testsupport::RecordingAlarms>();
    m_trace.clear();
    m_onStep = nullptr;
    m_clockTicks = 0;
    // Every text gets its own second, so each line of a list can be told apart.
    platform::Clock::setForTest([this] { return Base.addSecs(m_clockTicks++); });
    monitor::setCycleTraceForTest([this](const QString &step) {
        m_trace << step;
        if (m_onStep)
            m_onStep(step);
        if (step == QStringLiteral("end"))
            QTestEventLoop::instance().exitLoop();
    });
}

void TestCycle::cleanup()
{
    monitor::setCycleTraceForTest(nullptr);
    m_panel.reset();
    m_indicator.reset();
    m_alarms.reset();
    m_echo.reset();
    platform::Clock::setForTest(nullptr);
    platform::Dialogs::resetTestHooks();
    m_folder.reset();
}

void TestCycle::makePanel(const QList<DeviceRow> &rows, const QString &interval)
{
    if (!testsupport::makeInventory(rows))
        qFatal("the fixture inventory could not be made");
    m_indicator = std::make_unique<QPushButton>(QStringLiteral("Idle"));
    m_indicator->setEnabled(false);
    m_panel = std::make_unique<frMon2>(m_indicator.get());
    m_panel->setFailureAlarms(m_alarms.get());
    m_panel->Combo2->setEditText(interval);
}

void TestCycle::stopAt(const QString &step, int occurrence)
{
    m_onStep = [this, step, occurrence](const QString &seen) {
        if (seen == step && m_trace.count(step) == occurrence)
            m_panel->Command33->click();
    };
}

bool TestCycle::runUntilEnd(int timeoutMs)
{
    const qsizetype ends = m_trace.count(QStringLiteral("end"));
    m_panel->cmdStartTesting->click();
    return waitForEnd(ends, timeoutMs);
}

bool TestCycle::waitForEnd(qsizetype ends, int timeoutMs)
{
    // QTest::qWaitFor would sleep 10 ms between its turns; this loop runs the cycle at full speed.
    if (m_trace.count(QStringLiteral("end")) == ends)
        QTestEventLoop::instance().enterLoopMSecs(timeoutMs);
    return m_trace.count(QStringLiteral("end")) > ends;
}

void TestCycle::stepOrder_data()
{
    QTest::addColumn<QList<DeviceRow>>("rows");
    QTest::addColumn<QString>("stopStep");
    QTest::addColumn<int>("occurrence");
    QTest::addColumn<QStringList>("trace");

    const auto row = [](const char *name, const char *address, QVariant queue) {
        return DeviceRow{QString::fromLatin1(name), QString::fromLatin1(address), queue};
    };
    const QString select = QStringLiteral("select");
    const QString wait = QStringLiteral("wait");
    const QString end = QStringLiteral("end");
    const auto probe = [](const char *address) -> QString {
        return QStringLiteral("probe ") + QLatin1String(address);
    };

    QTest::newRow("empty selection: waits and selections only")
        << QList<DeviceRow>{} << select << 3 << QStringList{select, wait, select, wait, select, wait, end};
    QTest::newRow("two queued rows")
        << QList<DeviceRow>{row("A", "127.0.0.1", "Yes"), row("B", "127.0.0.2", "Yes")} << select << 2
        << QStringList{select, wait, probe("127.0.0.1"), wait, probe("127.0.0.2"), wait, select, wait, end};
    QTest::newRow("No Yes No Yes: queued rows probed without their own check")
        << QList<DeviceRow>{row("A", "127.0.0.1", "No"), row("B", "127.0.0.2", "Yes"),
                            row("C", "127.0.0.3", "No"), row("D", "127.0.0.4", "Yes")}
        << select << 2
        << QStringList{select, wait, wait, probe("127.0.0.2"), wait, wait, probe("127.0.0.4"), wait,
                       select, wait, end};
    QTest::newRow("No No Yes: second row passed over unchecked")
        << QList<DeviceRow>{row("A", "127.0.0.1", "No"), row("B", "127.0.0.2", "No"),
                            row("C", "127.0.0.3", "Yes")}
        << select << 2 << QStringList{select, wait, wait, wait, probe("127.0.0.3"), wait, select, wait, end};
    QTest::newRow("lower-case yes is not queued")
        << QList<DeviceRow>{row("A", "127.0.0.1", "yes"), row("B", "127.0.0.2", "Yes")} << select << 2
        << QStringList{select, wait, wait, probe("127.0.0.2"), wait, select, wait, end};
    QTest::newRow("Null and empty queue marks are not queued")
        << QList<DeviceRow>{row("A", "127.0.0.1", QVariant()), row("B", "127.0.0.2", "Yes"),
                            row("C", "127.0.0.3", ""), row("D", "127.0.0.4", "Yes")}
        << select << 2
        << QStringList{select, wait, wait, probe("127.0.0.2"), wait, wait, probe("127.0.0.4"), wait,
                       select, wait, end};
    QTest::newRow("a row without a name is never selected")
        << QList<DeviceRow>{DeviceRow{QVariant(), QStringLiteral("127.0.0.9"), QStringLiteral("Yes")},
                            row("B", "127.0.0.2", "Yes")}
        << select << 2 << QStringList{select, wait, probe("127.0.0.2"), wait, select, wait, end};
}

// The order of selections, waits and probes, as the cycle's steps describe it, up to a stop.
void TestCycle::stepOrder()
{
    QFETCH(QList<DeviceRow>, rows);
    QFETCH(QString, stopStep);
    QFETCH(int, occurrence);
    QFETCH(QStringList, trace);

    makePanel(rows);
    stopAt(stopStep, occurrence);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_trace, trace);
    QCOMPARE(m_panel->txtActivity->text(), QStringLiteral("Loading.."));
    QVERIFY(m_panel->cmdStartTesting->isEnabled());
}

void TestCycle::blankQueueEndsThePass()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral(" ")},
               {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")}});
    stopAt(QStringLiteral("select"), 3);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_trace, (QStringList{"select", "wait", "probe 127.0.0.1", "wait", "select", "wait",
                                   "probe 127.0.0.1", "wait", "select", "wait", "end"}));
    QVERIFY(!m_echo->probed.contains(QStringLiteral("127.0.0.3")));
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Alive", "Skipped..", "<null>"}));
    QCOMPARE(fileColumn(QStringLiteral("Message")).at(1), QStringLiteral("Not Tested"));
}

void TestCycle::unqueuedRowsAreLeftAsTheyAre()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("No")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("No")},
               {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("No")}});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    // Nothing is written anywhere: not the rows, and not the editor panel's own device either.
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"<null>", "<null>", "<null>"}));
    QCOMPARE(fileColumn(QStringLiteral("Message")), (QStringList{"<null>", "<null>", "<null>"}));
}

// A device that does not answer: pager trigger (awaited), texts, list line, beep, notice, log, in order.
void TestCycle::noReplyReport()
{
    makePanel({{QStringLiteral("Router"), QStringLiteral("127.0.0.5"), QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.5"), {ScriptedEchoService::noReply(11010)});
    m_alarms->pagerMs = 30;
    const int beeps = platform::beepCount();
    QStringList seen;
    m_alarms->onEvent = [&](const QString &event) {
        seen << event + QStringLiteral(" | ") + m_panel->txtStatus->text() + QStringLiteral(" | ") +
                    QString::number(m_panel->lbBad->count()) + QStringLiteral(" | ") +
                    QString::number(platform::beepCount() - beeps) + QStringLiteral(" | ") +
                    QString::number(m_alarms->pagerCompleted);
    };
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());

    // Suffixes: 0 Message, 1 txtBadMsg, 2 the list line.
    const QString badMsg = QStringLiteral("Device Error -> 127.0.0.5 ") + suffixAt(1);
    QCOMPARE(seen, (QStringList{QStringLiteral("pager |  | 0 | 0 | 0"),
                                QStringLiteral("notice Router | Dead | 1 | 1 | 1"),
                                QStringLiteral("log ") + badMsg + QStringLiteral(" | Dead | 1 | 1 | 1")}));
    QCOMPARE(m_panel->txtBadMsg->text(), badMsg);
    QCOMPARE(items(m_panel->lbBad),
             QStringList{QStringLiteral("Server 127.0.0.5 did not respond, error 11010") + suffixAt(2)});
    QCOMPARE(m_panel->lbBad->currentRow(), 0);
    QCOMPARE(fileColumn(QStringLiteral("Message")),
             QStringList{QStringLiteral("Device Error -> 127.0.0.5 ") + suffixAt(0)});
    QCOMPARE(fileColumn(QStringLiteral("Status")), QStringList{QStringLiteral("Dead")});
    QCOMPARE(m_panel->lbGood->count(), 0);
}

void TestCycle::pagerOncePerRunForNoReplyEveryErrorReply()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")},
               {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")},
               {QStringLiteral("D"), QStringLiteral("127.0.0.4"), QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.1"), {ScriptedEchoService::noReply()});
    m_echo->script(QStringLiteral("127.0.0.2"), {ScriptedEchoService::noReply()});
    m_echo->script(QStringLiteral("127.0.0.3"), {ScriptedEchoService::errorReply(11003)});
    m_echo->script(QStringLiteral("127.0.0.4"), {ScriptedEchoService::errorReply(11003)});
    const int beeps = platform::beepCount();
    stopAt(QStringLiteral("probe 127.0.0.1"), 2);
    QVERIFY(runUntilEnd());

    QStringList kinds;
    for (const QString &event : std::as_const(m_alarms->events))
        kinds << (event.startsWith(QStringLiteral("log ")) ? event.left(29) : event);
    const QString logA = QStringLiteral("log Device Error -> 127.0.0.1");
    const QString logB = QStringLiteral("log Device Error -> 127.0.0.2");
    QCOMPARE(kinds,
             (QStringList{"pager", "notice A", logA, "notice B", logB, "pager", "pager", "notice A", logA}));
    QCOMPARE(platform::beepCount() - beeps, 3);
    const QStringList bad = items(m_panel->lbBad);
    QCOMPARE(bad.size(), 5);
    QVERIFY(bad[0].startsWith(QStringLiteral("Server 127.0.0.1 did not respond, error 11010")));
    QVERIFY(bad[1].startsWith(QStringLiteral("Server 127.0.0.2 did not respond, error 11010")));
    QVERIFY(bad[2].startsWith(QStringLiteral("Device Error -> 127.0.0.3 ")));
    QVERIFY(bad[3].startsWith(QStringLiteral("Device Error -> 127.0.0.4 ")));
    QVERIFY(bad[4].startsWith(QStringLiteral("Server 127.0.0.1 ")));
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Dead", "Dead", "Dead", "Dead"}));

    // A new run fires the trigger again at its first no-reply failure.
    m_alarms->events.clear();
    m_trace.clear();
    stopAt(QStringLiteral("probe 127.0.0.1"), 1);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_alarms->events.value(0), QStringLiteral("pager"));
}

// A page that failed leaves the run's one attempt for the next failure; each page names the device
// that failed.
void TestCycle::failedPageLeavesTheRunsAttempt()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")},
               {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")}});
    m_echo->fallback = ScriptedEchoService::noReply();
    m_alarms->pagerSucceeds = false;
    m_onStep = [this](const QString &step) {
        if (step == QStringLiteral("probe 127.0.0.2"))
            m_alarms->pagerSucceeds = true; // the modem is back for B
        if (step == QStringLiteral("select") && m_trace.count(step) == 2)
            m_panel->Command33->click();
    };
    QVERIFY(runUntilEnd());
    QCOMPARE(m_alarms->pagedAddresses, (QStringList{"127.0.0.1", "127.0.0.2"}));
    QCOMPARE(m_alarms->events.count(QStringLiteral("pager")), 2);
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Dead", "Dead", "Dead"}));
}

// A text that is not four numbers from 0 to 255 is never sent: 383.0.0.1 would answer as 127.0.0.1,
// 300.1.2.3 would go to 44.1.2.3.
void TestCycle::addressThatIsNotDottedIsNotProbed()
{
    makePanel(
        {{QStringLiteral("A"), QStringLiteral("383.0.0.1"), QStringLiteral("Yes"), QStringLiteral("Alive")},
         {QStringLiteral("B"), QStringLiteral("300.1.2.3"), QStringLiteral("Yes")},
         {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")}});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_echo->probed, QStringList{QStringLiteral("127.0.0.3")});
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Skipped..", "Skipped..", "Alive"}));
    QCOMPARE(fileColumn(QStringLiteral("Message")).at(0),
             monitor::notAnAddressText(QStringLiteral("383.0.0.1")));
    QCOMPARE(m_panel->lbBad->count(), 2);
    QVERIFY(
        m_panel->lbBad->item(1)->text().startsWith(monitor::notAnAddressText(QStringLiteral("300.1.2.3"))));
    QVERIFY(m_alarms->events.isEmpty());
}

// A row the store refuses to save (here: a Status wider than its column, put in by a trigger that
// stands for any store failure) goes to the error list once; no box, and the cycle goes on.
void TestCycle::storeFailureIsListedAndTheCycleGoesOn()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db.setDatabaseName(QStringLiteral("quorvex.dat"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(
            QStringLiteral("CREATE TRIGGER refuseA BEFORE UPDATE ON Domain1 "
                           "WHEN NEW.DeviceName = 'A' BEGIN SELECT RAISE(ABORT, 'refused'); END")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    platform::Dialogs::setNonInteractive(false); // a modal box would hang the test: there must be none
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_echo->probed, (QStringList{"127.0.0.1", "127.0.0.2"}));
    QVERIFY(platform::Dialogs::shown().empty());
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"<null>", "Alive"}));
    const QStringList bad = items(m_panel->lbBad);
    QCOMPARE(bad.size(), 1);
    QVERIFY2(bad[0].startsWith(QStringLiteral("Store error ")) && bad[0].contains(QStringLiteral("refused")),
             qPrintable(bad[0]));
}

// The real echo service in a network namespace would be slow to build here; a service that answers
// after 300 ms stands for a silent device. While it is awaited, timers run and Stop is heard.
void TestCycle::probeAwaitedWhileTheWindowStaysLive()
{
    class SlowEcho final : public platform::EchoService
    {
    public:
        platform::EchoReply sendEcho(quint32, int, const QByteArray &, int) override { return {0, 11010, 0}; }
        QCoro::Task<platform::EchoReply> sendEchoAsync(quint32, int, QByteArray, int) override
        {
            ++started;
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(300);
            co_await timer;
            co_return platform::EchoReply{0, platform::IpStatus::RequestTimedOut, 0};
        }
        int started = 0;
    };
    SlowEcho slow;
    platform::setEchoServiceForTest(&slow);
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}});
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&ticks] { ++ticks; });
    ticker.start(10);
    m_onStep = [&](const QString &step) {
        if (step == QStringLiteral("probe 127.0.0.1"))
            QTimer::singleShot(20, m_panel.get(), [this] { m_panel->Command33->click(); });
    };
    QVERIFY(runUntilEnd());
    platform::setEchoServiceForTest(m_echo.get());
    QCOMPARE(slow.started, 1);
    // Stop was pressed inside the probe: the start button came back at once, the report still followed.
    QVERIFY(ticks >= 5);
    QCOMPARE(fileColumn(QStringLiteral("Status")), QStringList{QStringLiteral("Dead")});
    QCOMPARE(m_panel->lbBad->count(), 1);
}

void TestCycle::goodReplyBands_data()
{
    QTest::addColumn<int>("roundTripMs");
    QTest::addColumn<QString>("status");
    QTest::newRow("0 ms") << 0 << "Alive";
    QTest::newRow("9 ms") << 9 << "Alive";
    QTest::newRow("10 ms") << 10 << "Alive";
    QTest::newRow("100 ms") << 100 << "Alive";
    QTest::newRow("101 ms") << 101 << "Dying";
}

void TestCycle::goodReplyBands()
{
    QFETCH(int, roundTripMs);
    QFETCH(QString, status);
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes"),
                QStringLiteral("Dead"), QStringLiteral("Device Error -> 127.0.0.1 old")}});
    m_echo->script(QStringLiteral("127.0.0.1"), {ScriptedEchoService::good(roundTripMs)});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    const QString success = QStringLiteral("Success -> 127.0.0.1 ") + suffixAt(0);
    QCOMPARE(fileColumn(QStringLiteral("Status")), QStringList{status});
    QCOMPARE(fileColumn(QStringLiteral("Message")), QStringList{success});
    QCOMPARE(items(m_panel->lbGood), QStringList{success});
    QCOMPARE(m_panel->lbBad->count(), 0);
    QVERIFY(m_alarms->events.isEmpty());
}

void TestCycle::deviceRecoversAndKeepsOldErrorLines()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.1"),
                   {ScriptedEchoService::noReply(), ScriptedEchoService::good(3)});
    QStringList statuses;
    m_onStep = [&](const QString &step) {
        if (step == QStringLiteral("select") && m_trace.count(step) > 1)
            statuses << fileColumn(QStringLiteral("Status")).value(0);
        if (m_trace.count(QStringLiteral("select")) == 3)
            m_panel->Command33->click();
    };
    QVERIFY(runUntilEnd());
    QCOMPARE(statuses, (QStringList{"Dead", "Alive"}));
    QCOMPARE(m_panel->lbBad->count(), 1);
    QCOMPARE(m_panel->lbGood->count(), 1);
    QVERIFY(m_panel->lbGood->item(0)->text().startsWith(QStringLiteral("Success -> 127.0.0.1 ")));
}

// The longest device error text (a 20-character address) is longer than 50 characters; the Message
// column holds it whole, and the row keeps its Status.
void TestCycle::longAddressStillStoresTheStatus()
{
    const QString address = QStringLiteral("127.000.000.00000001"); // 20 characters, probes 127.0.0.1
    makePanel({{QStringLiteral("A"), address, QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.1"), {ScriptedEchoService::noReply()});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    const QString full = QStringLiteral("Device Error -> ") + address + QLatin1Char(' ') + suffixAt(0);
    QVERIFY(full.size() > 50);
    QCOMPARE(fileColumn(QStringLiteral("Status")), QStringList{QStringLiteral("Dead")});
    QCOMPARE(fileColumn(QStringLiteral("Message")), QStringList{full});
    QVERIFY(platform::Dialogs::shown().empty());
}

void TestCycle::resultsAreSavedInTheFile()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")},
               {QStringLiteral("C"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.2"), {ScriptedEchoService::errorReply()});
    m_echo->script(QStringLiteral("127.0.0.3"), {ScriptedEchoService::good(250)});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_echo->timeToLive, 255);
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Alive", "Dead", "Dying"}));
    const QStringList messages = fileColumn(QStringLiteral("Message"));
    QCOMPARE(messages.size(), 3);
    QVERIFY(messages[0].startsWith(QStringLiteral("Success -> 127.0.0.1 ")));
    QVERIFY(messages[1].startsWith(QStringLiteral("Device Error -> 127.0.0.2 ")));
    QVERIFY(messages[2].startsWith(QStringLiteral("Success -> 127.0.0.3 ")));
    // Other columns are left as they were.
    QCOMPARE(fileColumn(QStringLiteral("DeviceName")), (QStringList{"A", "B", "C"}));
    QCOMPARE(fileColumn(QStringLiteral("InTestQue")), (QStringList{"Yes", "Yes", "Yes"}));
}

void TestCycle::stopDuringAWait()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}});
    bool checked = false;
    m_onStep = [&](const QString &step) {
        if (step != QStringLiteral("wait") || m_trace.count(step) != 2)
            return;
        QVERIFY(!m_panel->cmdStartTesting->isEnabled());
        QCOMPARE(m_indicator->text(), QStringLiteral("Testing"));
        m_panel->Command33->click();
        QVERIFY(m_panel->StopRequested());
        QVERIFY(m_panel->cmdStartTesting->isEnabled());
        QCOMPARE(m_indicator->text(), QStringLiteral("Idle"));
        QCOMPARE(m_panel->txtActivity->text(), QStringLiteral("Testing.."));
        checked = true;
    };
    QVERIFY(runUntilEnd());
    QVERIFY(checked);
    QCOMPARE(m_trace, (QStringList{"select", "wait", "probe 127.0.0.1", "wait", "end"}));
    QCOMPARE(m_panel->txtActivity->text(), QStringLiteral("Loading.."));
    QCOMPARE(m_indicator->text(), QStringLiteral("Idle"));
    QVERIFY(!m_indicator->isEnabled());
}

// A stop that falls into the extra wait of an unqueued row still lets the next row be probed.
void TestCycle::stopDuringTheExtraWaitProbesOnceMore()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("No")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    stopAt(QStringLiteral("wait"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_trace, (QStringList{"select", "wait", "wait", "probe 127.0.0.2", "wait", "end"}));
}

void TestCycle::startAfterStop()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}});
    m_panel->Command33->click(); // with no run: nothing but the flag
    QVERIFY(m_panel->cmdStartTesting->isEnabled());
    QCOMPARE(m_indicator->text(), QStringLiteral("Idle"));
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_echo->probed, QStringList{QStringLiteral("127.0.0.1")});

    m_trace.clear();
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_trace, (QStringList{"select", "wait", "probe 127.0.0.1", "wait", "select", "wait", "end"}));
    QCOMPARE(m_echo->probed.size(), 2);
}

void TestCycle::newRunSupersedesAStoppedOne()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}},
              QStringLiteral("0.05"));
    // Stop and start again while the first run is inside its wait before row B.
    m_onStep = [&](const QString &step) {
        if (step == QStringLiteral("wait") && m_trace.count(step) == 2) {
            m_onStep = nullptr;
            QTimer::singleShot(0, m_panel.get(), [this] {
                m_panel->Command33->click();
                m_panel->cmdStartTesting->click();
                stopAt(QStringLiteral("select"), 3);
            });
        }
    };
    m_panel->cmdStartTesting->click();
    QVERIFY(waitForEnd(0));
    QTest::qWait(120); // the first run's wait has long run out
    QCOMPARE(m_trace,
             (QStringList{"select", "wait", "probe 127.0.0.1", "wait", "select", "wait", "probe 127.0.0.1",
                          "wait", "probe 127.0.0.2", "wait", "select", "wait", "end"}));
    QVERIFY(m_panel->cmdStartTesting->isEnabled());
}

void TestCycle::newRunDuringDiallingWritesNothingForTheOldOne()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    m_echo->script(QStringLiteral("127.0.0.1"),
                   {ScriptedEchoService::noReply(), ScriptedEchoService::good(1)});
    m_alarms->pagerMs = 60;
    m_alarms->onEvent = [&](const QString &event) {
        if (event == QStringLiteral("pager") && m_alarms->events.count(event) == 1) {
            QTimer::singleShot(10, m_panel.get(), [this] {
                m_panel->Command33->click();
                stopAt(QStringLiteral("select"), 3);
                m_panel->cmdStartTesting->click();
            });
        }
    };
    m_panel->cmdStartTesting->click();
    QVERIFY(waitForEnd(0));
    QTest::qWait(100); // the dialling of the first run has ended by now
    // The first run's failure was never written: no list line, no notice, no log.
    QCOMPARE(m_panel->lbBad->count(), 0);
    QCOMPARE(m_alarms->events, QStringList{QStringLiteral("pager")});
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Alive", "Alive"}));
}

void TestCycle::reloadDuringAWait()
{
    makePanel({{QStringLiteral("Zulu"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes")},
               {QStringLiteral("alpha"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("Mike"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    m_onStep = [&](const QString &step) {
        if (step == QStringLiteral("wait") && m_trace.count(step) == 1)
            QTimer::singleShot(0, m_panel.get(), [this] { m_panel->Command18->click(); });
        if (step == QStringLiteral("select") && m_trace.count(step) == 2)
            m_panel->Command33->click();
    };
    QVERIFY(runUntilEnd());
    // The reloaded selection in name order, then the cycle's own order again at the next pass.
    QCOMPARE(m_echo->probed, (QStringList{"127.0.0.1", "127.0.0.2", "127.0.0.3"}));
    m_trace.clear();
    m_echo->probed.clear();
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(m_echo->probed, (QStringList{"127.0.0.3", "127.0.0.1", "127.0.0.2"}));
}

void TestCycle::intervalTextWithoutANumber_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << ""
                           << "5";
    QTest::newRow("blank") << "  "
                           << "5";
    QTest::newRow("letters") << "abc"
                             << "5";
    QTest::newRow("number and letters") << "3x"
                                        << "5";
    QTest::newRow("infinite") << "1e999"
                              << "5";
    QTest::newRow("above a day") << "1e9"
                                 << "5";
    QTest::newRow("negative") << "-5"
                              << "5";
    QTest::newRow("a fraction stays") << "0.25"
                                      << "0.25";
    QTest::newRow("a day stays") << "86400"
                                 << "86400";
}

void TestCycle::intervalTextWithoutANumber()
{
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    makePanel({}, typed);
    m_panel->cmdStartTesting->click(); // the first wait reads the box at once
    QCOMPARE(m_trace, (QStringList{"select", "wait"}));
    QCOMPARE(m_panel->Combo2->currentText(), shown);
    m_panel->Command33->click();
}

// Typed by a person: a value outside 0 to 86,400 seconds is refused with a message, and the previous
// value comes back into the box.
void TestCycle::typedIntervalOutsideTheRangeIsRefused()
{
    makePanel({}, QStringLiteral("5"));
    QLineEdit *edit = m_panel->Combo2->lineEdit();
    QCOMPARE(edit->accessibleName(), QStringLiteral("Every (sec.)"));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("2"));
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(platform::Dialogs::shown().empty());
    for (const QString &typed : {QStringLiteral("-5"), QStringLiteral("1e9")}) {
        edit->selectAll();
        QTest::keyClicks(edit, typed);
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_panel->Combo2->currentText(), QStringLiteral("2"));
    }
    QCOMPARE(platform::Dialogs::shown().size(), size_t(2));
    QVERIFY(platform::Dialogs::shown().front().text.contains(QStringLiteral("0 to 86400")));
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("7"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(m_panel->Combo2->currentText(), QStringLiteral("7"));
    QCOMPARE(platform::Dialogs::shown().size(), size_t(2));
}

// With the interval at 0 every step still gives the event loop a turn: timers fire and Stop works.
void TestCycle::zeroIntervalKeepsTheWindowLive()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [this] { m_trace << QStringLiteral("tick"); });
    ticker.start();
    QTimer::singleShot(50, m_panel.get(), [this] { m_panel->Command33->click(); });
    QVERIFY(runUntilEnd());
    ticker.stop();
    int probesWithoutTick = 0;
    int ticksBetween = 1;
    for (const QString &step : std::as_const(m_trace)) {
        if (step == QStringLiteral("tick"))
            ++ticksBetween;
        else if (step.startsWith(QStringLiteral("probe"))) {
            if (ticksBetween == 0)
                ++probesWithoutTick;
            ticksBetween = 0;
        }
    }
    QVERIFY(m_echo->probed.size() > 2);
    QCOMPARE(probesWithoutTick, 0);
}

void TestCycle::closingThePanelDuringAWait()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}},
              QStringLiteral("0.02"));
    m_alarms->pagerMs = 20;
    m_echo->fallback = ScriptedEchoService::noReply();
    m_panel->cmdStartTesting->click();
    QVERIFY(QTest::qWaitFor([&] { return !m_alarms->events.isEmpty(); }, 5000));
    m_panel.reset(); // closed while the run waits for the dialling
    qsizetype steps = m_trace.size();
    QTest::qWait(80);
    QCOMPARE(m_trace.size(), steps);
    QCOMPARE(m_alarms->events, QStringList{QStringLiteral("pager")});

    // Closed inside a wait between steps.
    m_indicator = std::make_unique<QPushButton>();
    m_panel = std::make_unique<frMon2>(m_indicator.get());
    m_panel->Combo2->setEditText(QStringLiteral("0.02"));
    m_panel->cmdStartTesting->click();
    steps = m_trace.size();
    QCOMPARE(m_trace.mid(steps - 2), (QStringList{"select", "wait"}));
    m_panel.reset();
    QTest::qWait(80);
    QCOMPARE(m_trace.size(), steps);
}

void TestCycle::resultListsKeepTheNewestLines()
{
    makePanel({{QStringLiteral("A"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")},
               {QStringLiteral("B"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes")}});
    // A clock that stands still keeps the rows' texts unchanged after the first pass, so the run does
    // not write the file at every step; B's list lines differ by the status code of each failure.
    platform::Clock::setForTest([] { return Base; });
    const int passes = frMon2::ResultListLimit + 5;
    QList<platform::EchoReply> failures;
    for (int i = 1; i <= passes; ++i)
        failures << ScriptedEchoService::noReply(quint32(i));
    m_echo->script(QStringLiteral("127.0.0.2"), failures);
    m_onStep = [&](const QString &step) {
        if (step == QStringLiteral("select") && m_trace.count(step) == passes + 1)
            m_panel->Command33->click();
    };
    QVERIFY(runUntilEnd(120000));
    QCOMPARE(m_echo->probed.size(), 2 * passes);
    for (QListWidget *list : {m_panel->lbGood, m_panel->lbBad}) {
        QCOMPARE(list->count(), frMon2::ResultListLimit);
        QCOMPARE(list->currentRow(), frMon2::ResultListLimit - 1);
        QVERIFY(list->currentItem()->isSelected());
    }
    // The five oldest failures are gone; the newest is last.
    const auto line = [this](int status) -> QString {
        return QStringLiteral("Server 127.0.0.2 did not respond, error ") + QString::number(status) +
               suffixAt(0);
    };
    QCOMPARE(m_panel->lbBad->item(0)->text(), line(6));
    QCOMPARE(m_panel->lbBad->item(frMon2::ResultListLimit - 1)->text(), line(passes));
    QCOMPARE(m_panel->lbGood->item(0)->text(), QStringLiteral("Success -> 127.0.0.1 ") + suffixAt(0));
}

void TestCycle::permissionNoticeOnce()
{
    makePanel({});
    platform::setEchoPermissionDeniedForTest(true);
    platform::resetEchoPermissionNoticeForTest();
    const QString problem = platform::echoPermissionProblem();
    QVERIFY(!problem.isEmpty());
    stopAt(QStringLiteral("select"), 1);
    QVERIFY(runUntilEnd());
    m_trace.clear();
    stopAt(QStringLiteral("select"), 1);
    QVERIFY(runUntilEnd());
    platform::setEchoPermissionDeniedForTest(false);
    platform::resetEchoPermissionNoticeForTest();
    QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
    QCOMPARE(platform::Dialogs::shown().front().text, problem);
}

void TestCycle::realEchoOnLoopback()
{
    m_echo.reset(); // the real echo service
    if (!platform::echoPermissionProblem().isEmpty())
        QSKIP(qPrintable(QStringLiteral("no echo permission here: ") + platform::echoPermissionProblem()));
    makePanel({{QStringLiteral("Loop1"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes"),
                QStringLiteral("Dead")},
               {QStringLiteral("Loop2"), QStringLiteral("127.0.0.2"), QStringLiteral("Yes"),
                QStringLiteral("Dead")}});
    stopAt(QStringLiteral("select"), 2);
    QVERIFY(runUntilEnd());
    QCOMPARE(fileColumn(QStringLiteral("Status")), (QStringList{"Alive", "Alive"}));
    QCOMPARE(m_panel->lbGood->count(), 2);
    QVERIFY(m_panel->lbGood->item(0)->text().startsWith(QStringLiteral("Success -> 127.0.0.1 ")));
    QVERIFY(m_panel->lbGood->item(1)->text().startsWith(QStringLiteral("Success -> 127.0.0.2 ")));
    QCOMPARE(m_panel->lbBad->count(), 0);
}

QTEST_MAIN(TestCycle)
#include "tst_testcycle.moc"
