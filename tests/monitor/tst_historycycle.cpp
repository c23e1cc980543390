#include "monitor/frMon2.h"
#include "monitor/HistoryRecorder.h"
#include "MonitorFakes.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

// The history written by a real test cycle: the test runs in a network namespace of its own, where a
// device's address is taken away and given back while the monitor probes it with real echo requests.

namespace {
QString s_networkProblem;
const QString Address = QStringLiteral("192.0.2.7");
} // namespace

class TestHistoryCycle : public QObject
{
    Q_OBJECT

private slots:
    void addressTakenAwayAndGivenBackGivesOneOutage()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        if (!platform::echoPermissionProblem().isEmpty())
            QSKIP(
                qPrintable(QStringLiteral("no echo permission here: ") + platform::echoPermissionProblem()));
        testsupport::WorkingFolder folder;
        platform::Dialogs::setNonInteractive(true);
        QVERIFY(testsupport::ip(QStringLiteral("addr add %1/32 dev lo").arg(Address)));
        QVERIFY(testsupport::makeInventory({{QStringLiteral("Dev"), Address, QStringLiteral("Yes")}}));

        QPushButton indicator;
        frMon2 panel(&indicator);
        panel.Combo2->setEditText(QStringLiteral("0.05"));
        monitor::HistoryRecorder recorder(store::HistoryStore::FileName);
        connect(&panel, &frMon2::deviceReported, &recorder, &monitor::HistoryRecorder::record);
        QSignalSpy lost(&recorder, &monitor::HistoryRecorder::historyLost);
        std::vector<monitor::DeviceResult> results;
        connect(&panel, &frMon2::deviceReported, this,
                [&results](const monitor::DeviceResult &r) { results.push_back(r); });
        const auto dead = [](const monitor::DeviceResult &r) {
            return r.outcome == monitor::ProbeOutcome::NoReply ||
                   r.outcome == monitor::ProbeOutcome::ErrorReply;
        };
        const auto countSince = [&](qint64 t, bool wantDead) {
            return std::count_if(results.begin(), results.end(), [&](const monitor::DeviceResult &r) {
                return r.time.toMSecsSinceEpoch() >= t && dead(r) == wantDead;
            });
        };

        panel.cmdStartTesting->click();
        QTRY_VERIFY_WITH_TIMEOUT(countSince(0, false) >= 3, 20000);
        const qint64 takenAway = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(testsupport::ip(QStringLiteral("addr del %1/32 dev lo").arg(Address)));
        QTRY_VERIFY_WITH_TIMEOUT(countSince(takenAway, true) >= 3, 30000);
        const qint64 givenBack = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(testsupport::ip(QStringLiteral("addr add %1/32 dev lo").arg(Address)));
        QTRY_VERIFY_WITH_TIMEOUT(countSince(givenBack, false) >= 3, 20000);
        panel.Command33->click();
        recorder.flush();
        QCOMPARE(lost.count(), 0);

        // The outage runs from the first probe that failed to the first that was answered again.
        qint64 firstDead = 0, firstBack = 0, longestGap = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            const qint64 t = results[i].time.toMSecsSinceEpoch();
            if (i > 0)
                longestGap = std::max(longestGap, t - results[i - 1].time.toMSecsSinceEpoch());
            if (!firstDead && dead(results[i]))
                firstDead = t;
            if (firstDead && !firstBack && !dead(results[i]))
                firstBack = t;
        }
        const std::unique_ptr<store::HistoryStore> history =
            store::HistoryStore::open(store::HistoryStore::FileName, false);
        QVERIFY(history);
        const qint64 id = results.front().deviceId;
        const qint64 from = results.front().time.toMSecsSinceEpoch();
        const qint64 to = results.back().time.toMSecsSinceEpoch() + 1;
        const std::vector<store::HistoryStore::Outage> outages = history->outages(id, from, to);
        QCOMPARE(outages.size(), size_t(1));
        QCOMPARE(outages[0].start, firstDead);
        QCOMPARE(outages[0].end, firstBack);
        QVERIFY(!outages[0].ongoing);
        QVERIFY(outages[0].start >= takenAway && outages[0].end >= givenBack);
        // Its length is the time the address was away, give or take one step of the cycle at each end.
        QVERIFY2(std::abs(outages[0].duration() - (givenBack - takenAway)) <= 2 * longestGap,
                 qPrintable(QStringLiteral("outage %1 ms, address away %2 ms, longest step %3 ms")
                                .arg(outages[0].duration())
                                .arg(givenBack - takenAway)
                                .arg(longestGap)));
        // Every reported probe is in the file, the failed ones without a round trip.
        const std::vector<store::HistoryStore::Probe> probes = history->probes(id, from, to);
        QCOMPARE(probes.size(), results.size());
        for (size_t i = 0; i < probes.size(); ++i)
            QCOMPARE(probes[i].roundTripMs < 0, dead(results[i]));
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QApplication app(argc, argv);
    TestHistoryCycle test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historycycle.moc"
