#include "monitor/frMon2.h"
#include "monitor/HistoryRecorder.h"
#include "MonitorFakes.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <memory>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <unistd.h>

using store::HistoryStore;
using Probe = HistoryStore::Probe;
using Figures = HistoryStore::Figures;

namespace {

// A whole hour, so that the tiers' keys fall on round numbers.
const qint64 Now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
const qint64 HourStart = Now - 3 * HistoryStore::Hour;
constexpr qint64 Device = 7;

// A probe at minute:second of the test hour: round trip in ms, or -1 for no reply.
Probe at(int minute, int second, qint32 rtt)
{
    const int outcome = rtt < 0     ? HistoryStore::NoReply
                        : rtt < 10  ? HistoryStore::GoodFast
                        : rtt > 100 ? HistoryStore::GoodSlow
                                    : HistoryStore::GoodMiddle;
    return {Device, HourStart + minute * HistoryStore::Minute + second * HistoryStore::Second, rtt, outcome};
}

// start minute, count, lost, slow, min, median, max
using Row = QList<qint64>;

Row rowOf(const Figures &f, qint64 origin, qint64 unit)
{
    return {(f.start - origin) / unit, f.count, f.lost, f.slow, f.minMs, f.medianMs, f.maxMs};
}

std::unique_ptr<HistoryStore> freshStore(const QString &name = QStringLiteral("quorvex-history.dat"))
{
    QString why;
    std::unique_ptr<HistoryStore> store = HistoryStore::open(name, true, &why);
    if (!store)
        qWarning() << why;
    return store;
}

monitor::DeviceResult result(qint64 id, qint64 time, int rtt)
{
    monitor::DeviceResult r;
    r.deviceId = id;
    r.name = QStringLiteral("Dev%1").arg(id);
    r.address = QStringLiteral("127.0.0.%1").arg(id);
    r.time = QDateTime::fromMSecsSinceEpoch(time, Qt::UTC);
    r.outcome = rtt < 0 ? monitor::ProbeOutcome::NoReply : monitor::ProbeOutcome::GoodFast;
    r.roundTripMs = rtt;
    return r;
}

qint64 probeRows(const QString &file)
{
    const std::unique_ptr<HistoryStore> reader = HistoryStore::open(file, false);
    qint64 n = 0;
    if (reader)
        for (const HistoryStore::Device &d : reader->devices())
            n += qint64(reader->probes(d.id, 0, std::numeric_limits<qint64>::max()).size());
    return n;
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Probe>)

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }
    void cleanup()
    {
        if (!m_immutable.isEmpty())
            testsupport::runProgram(QStringLiteral("chattr"), {QStringLiteral("-i"), m_immutable});
        m_immutable.clear();
        m_folder.reset();
    }

    // The minute and hour figures summed from raw probes, before and after the raw probes are thinned.
    void summedFigures_data()
    {
        QTest::addColumn<std::vector<Probe>>("probes");
        QTest::addColumn<QList<Row>>("minutes");
        QTest::addColumn<Row>("hour");
        QTest::newRow("odd count") << std::vector<Probe>{at(0, 0, 5), at(0, 20, 1), at(0, 40, 3)}
                                   << QList<Row>{{0, 3, 0, 0, 1, 3, 5}} << Row{0, 3, 0, 0, 1, 3, 5};
        QTest::newRow("even count takes the lower middle")
            << std::vector<Probe>{at(1, 0, 4), at(1, 15, 1), at(1, 30, 3), at(1, 45, 2)}
            << QList<Row>{{1, 4, 0, 0, 1, 2, 4}} << Row{0, 4, 0, 0, 1, 2, 4};
        QTest::newRow("lost probes count, without a time")
            << std::vector<Probe>{at(2, 0, 5), at(2, 20, -1), at(2, 40, 7)}
            << QList<Row>{{2, 3, 1, 0, 5, 5, 7}} << Row{0, 3, 1, 0, 5, 5, 7};
        QTest::newRow("all lost") << std::vector<Probe>{at(3, 0, -1), at(3, 30, -1)}
                                  << QList<Row>{{3, 2, 2, 0, -1, -1, -1}} << Row{0, 2, 2, 0, -1, -1, -1};
        QTest::newRow("slow answers")
            << std::vector<Probe>{at(4, 0, 150), at(4, 30, 20)} << QList<Row>{{4, 2, 0, 1, 20, 20, 150}}
            << Row{0, 2, 0, 1, 20, 20, 150};
        QTest::newRow("two minutes make the hour")
            << std::vector<Probe>{at(0, 0, 1), at(0, 10, 2), at(0, 20, 3), at(59, 0, 10), at(59, 59, -1)}
            << QList<Row>{{0, 3, 0, 0, 1, 2, 3}, {59, 2, 1, 0, 10, 10, 10}} << Row{0, 5, 1, 0, 1, 2, 10};
    }
    void summedFigures()
    {
        QFETCH(std::vector<Probe>, probes);
        QFETCH(QList<Row>, minutes);
        QFETCH(Row, hour);
        std::unique_ptr<HistoryStore> store = freshStore();
        QVERIFY(store);
        QVERIFY(store->write(probes, {{Device, QStringLiteral("Dev"), QStringLiteral("127.0.0.7"), Now}}));
        // A probe of the hour still under way is not summed yet.
        QVERIFY(store->write({{Device, Now - HistoryStore::Second, 9, HistoryStore::GoodFast}}, {}));
        QCOMPARE(store->rollUp(Now, 100), 1);
        QCOMPARE(store->rolledUpTo(), Now - HistoryStore::Hour);

        const auto check = [&](const char *when) {
            QList<Row> gotMinutes;
            for (const Figures &f : store->tierRows(HistoryStore::Tier::Minute, Device, HourStart,
                                                    HourStart + HistoryStore::Hour))
                gotMinutes << rowOf(f, HourStart, HistoryStore::Minute);
            QVERIFY2(gotMinutes == minutes, when);
            const std::vector<Figures> hours =
                store->tierRows(HistoryStore::Tier::Hour, Device, HourStart, HourStart + HistoryStore::Hour);
            QCOMPARE(hours.size(), size_t(1));
            QCOMPARE(rowOf(hours[0], HourStart, HistoryStore::Hour), hour);
        };
        check("after summing");
        // Three days on, the raw probes are gone and the tiers still say the same.
        const qint64 later = Now + 3 * HistoryStore::Day;
        QVERIFY(store->rollUp(later, 1000) >= 0);
        QVERIFY(store->thin(later));
        QVERIFY(store->probes(Device, 0, Now).empty());
        check("after thinning");
        // A chart of the week draws that hour from the tiers, merged to the same figures.
        const std::vector<Figures> week =
            store->buckets(Device, later - 7 * HistoryStore::Day, later, HistoryStore::Hour, later);
        QVERIFY(!week.empty());
        Figures first = week.front();
        first.start = HourStart;
        QCOMPARE(rowOf(first, HourStart, HistoryStore::Hour), hour);
    }

    // Each tier keeps its own time: minutes 30 days, hours and state changes 400 days (the last change
    // before the cut stays, for the state the kept time begins with).
    void thinningKeepsEachTierItsTime()
    {
        std::unique_ptr<HistoryStore> store = freshStore();
        QVERIFY(store);
        QVERIFY(store->write({}, {{Device, QStringLiteral("Dev"), QStringLiteral("127.0.0.7"), Now}}));
        const auto figures = [](qint64 start) {
            Figures f;
            f.start = start;
            f.count = 1;
            f.minMs = f.medianMs = f.maxMs = 1;
            return f;
        };
        const qint64 day = HistoryStore::Day;
        QVERIFY(store->writeFigures(HistoryStore::Tier::Minute, Device,
                                    {figures(Now - 31 * day), figures(Now - 29 * day)}));
        QVERIFY(store->writeFigures(HistoryStore::Tier::Hour, Device,
                                    {figures(Now - 401 * day), figures(Now - 399 * day)}));
        QVERIFY(store->writeChanges(Device, {{Now - 402 * day, HistoryStore::State::Dead},
                                             {Now - 401 * day, HistoryStore::State::Alive},
                                             {Now - 10 * day, HistoryStore::State::Dead}}));
        QVERIFY(store->setRolledUpTo(Now));
        QVERIFY(store->thin(Now));
        const qint64 all = std::numeric_limits<qint64>::max();
        QCOMPARE(store->tierRows(HistoryStore::Tier::Minute, Device, 0, all).size(), size_t(1));
        QCOMPARE(store->tierRows(HistoryStore::Tier::Hour, Device, 0, all).size(), size_t(1));
        const std::vector<HistoryStore::Change> changes = store->changes(Device, 0, all);
        QCOMPARE(changes.size(), size_t(2));
        QCOMPARE(changes[0].time, Now - 401 * day);
        QCOMPARE(changes[0].state, HistoryStore::State::Alive);
    }

    // The figures of a long range, read from whole hours, ragged minutes and the raw tail, add up to the
    // figures of the raw probes themselves.
    void summaryOfSummedDays_data()
    {
        QTest::addColumn<qint64>("from"); // minutes before Now
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("seenLater"); // days after Now the range is looked at
        QTest::newRow("ragged ends and the raw tail") << qint64(53 * 60 + 17) << qint64(0) << qint64(0);
        QTest::newRow("ragged ends, all summed") << qint64(70 * 60 + 3) << qint64(2 * 60 + 29) << qint64(0);
        QTest::newRow("whole hours") << qint64(60 * 60) << qint64(2 * 60) << qint64(0);
        QTest::newRow("inside one hour") << qint64(50 * 60 + 40) << qint64(50 * 60 + 10) << qint64(0);
        QTest::newRow("past the minutes' keeping") << qint64(60 * 60) << qint64(2 * 60) << qint64(40);
    }
    void summaryOfSummedDays()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, seenLater);
        std::unique_ptr<HistoryStore> store = freshStore();
        QVERIFY(store);
        std::vector<Probe> probes;
        for (qint64 t = Now - 3 * HistoryStore::Day, i = 0; t < Now; t += 7 * HistoryStore::Minute, ++i) {
            const qint32 rtt = i % 11 == 0 ? -1 : i % 13 == 0 ? 150 : qint32(i % 9 + 1);
            probes.push_back({Device, t, rtt,
                              rtt < 0     ? HistoryStore::NoReply
                              : rtt > 100 ? HistoryStore::GoodSlow
                                          : HistoryStore::GoodFast});
        }
        QVERIFY(store->write(probes, {{Device, QStringLiteral("Dev"), QStringLiteral("127.0.0.7"), Now}}));
        QVERIFY(store->rollUp(Now, 1000) > 0);
        QCOMPARE(store->rolledUpTo(), Now - HistoryStore::Hour);

        const qint64 start = Now - from * HistoryStore::Minute;
        const qint64 end = Now - to * HistoryStore::Minute;
        const auto first =
            std::find_if(probes.begin(), probes.end(), [&](const Probe &p) { return p.time >= start; });
        const auto last = std::find_if(first, probes.end(), [&](const Probe &p) { return p.time >= end; });
        const Figures want = store::figuresOf(&*first, &*first + (last - first));
        const Figures got = store->summary(Device, start, end, Now + seenLater * HistoryStore::Day);
        QCOMPARE(got.count, want.count);
        QCOMPARE(got.lost, want.lost);
        QCOMPARE(got.slow, want.slow);
        QCOMPARE(got.minMs, want.minMs);
        QCOMPARE(got.maxMs, want.maxMs);
        QCOMPARE(got.start, start);
        QCOMPARE(got.end, end);
    }

    // The timer's maintenance sums and thins a slice of devices per event-loop turn, to the same rows as
    // summing all at once.
    void slicedMaintenanceGivesTheEventLoopTurns()
    {
        constexpr qint64 Devices = 40;
        std::vector<Probe> probes;
        std::vector<HistoryStore::Device> devices;
        for (qint64 id = 1; id <= Devices; ++id)
            devices.push_back(
                {id, QStringLiteral("Dev%1").arg(id), QStringLiteral("127.0.0.%1").arg(id), Now});
        for (qint64 id = 1; id <= Devices; ++id)
            for (int m = 0; m < 3; ++m) {
                const qint32 rtt = id % 7 == 0 && m == 1 ? -1 : qint32(id % 5 + m + 1);
                probes.push_back({id, HourStart + m * HistoryStore::Minute + id * HistoryStore::Second, rtt,
                                  rtt < 0 ? HistoryStore::NoReply : HistoryStore::GoodFast});
            }
        const qint64 later = Now + 3 * HistoryStore::Day; // the raw probes are due for thinning too
        std::unique_ptr<HistoryStore> atOnce = freshStore(QStringLiteral("at-once.dat"));
        QVERIFY(atOnce);
        QVERIFY(atOnce->write(probes, devices));
        QCOMPARE(atOnce->rollUp(later, 1), 1);
        QVERIFY(atOnce->thin(later));

        const QString file = m_folder->file(HistoryStore::FileName);
        monitor::HistoryRecorder recorder(file);
        recorder.setClockForTest([later] { return later; });
        recorder.setSliceBudgetForTest(0);
        for (const Probe &p : probes)
            recorder.record(result(p.device, p.time, p.roundTripMs));
        recorder.maintainInSlices();
        QVERIFY(recorder.maintaining());
        const auto hourRows = [](const HistoryStore &store) {
            QList<Row> rows;
            for (qint64 id = 1; id <= Devices; ++id)
                for (const Figures &f : store.tierRows(HistoryStore::Tier::Hour, id, 0, Now))
                    rows << (Row{id} + rowOf(f, HourStart, HistoryStore::Hour));
            return rows;
        };
        // Other work runs between the slices and sees the hour summed part of the way.
        QList<qsizetype> seen;
        QTimer watcher;
        watcher.setInterval(0);
        connect(&watcher, &QTimer::timeout, this, [&] {
            if (const std::unique_ptr<HistoryStore> reader = HistoryStore::open(file, false))
                seen << hourRows(*reader).size();
        });
        watcher.start();
        QTRY_VERIFY(!recorder.maintaining());
        watcher.stop();
        const bool partway =
            std::any_of(seen.begin(), seen.end(), [](qsizetype n) { return n > 0 && n < Devices; });
        QVERIFY2(partway, qPrintable(QStringLiteral("rows seen between slices: %1").arg(seen.size())));

        const std::unique_ptr<HistoryStore> reader = HistoryStore::open(file, false);
        QVERIFY(reader);
        QCOMPARE(reader->rolledUpTo(), HourStart + HistoryStore::Hour);
        QCOMPARE(hourRows(*reader).size(), qsizetype(Devices));
        QCOMPARE(hourRows(*reader), hourRows(*atOnce));
        for (qint64 id = 1; id <= Devices; ++id) {
            QVERIFY(reader->probes(id, 0, later).empty());
            QCOMPARE(reader->tierRows(HistoryStore::Tier::Minute, id, 0, later).size(), size_t(3));
        }
        QVERIFY(recorder.keeping());
    }

    // Availability and outages of probes a minute apart: A alive, Y dying (slow), D dead.
    void availabilityAndOutages_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("answered");
        QTest::addColumn<QList<QList<int>>>("outages"); // first dead minute, first answer (-1: ongoing)
        QTest::newRow("never down") << "AAAYYA" << 6 << QList<QList<int>>{};
        QTest::newRow("one outage") << "AAAADDDAAA" << 7 << QList<QList<int>>{{4, 7}};
        QTest::newRow("down at the start") << "DDAAA" << 3 << QList<QList<int>>{{0, 2}};
        QTest::newRow("still down") << "AAADD" << 3 << QList<QList<int>>{{3, -1}};
        QTest::newRow("two outages, a slow answer ends one")
            << "ADAADDYA" << 5 << QList<QList<int>>{{1, 2}, {4, 6}};
    }
    void availabilityAndOutages()
    {
        QFETCH(QString, pattern);
        QFETCH(int, answered);
        QFETCH(QList<QList<int>>, outages);
        std::unique_ptr<HistoryStore> store = freshStore();
        QVERIFY(store);
        const qint64 base = Now - HistoryStore::Hour;
        std::vector<Probe> probes;
        for (int i = 0; i < pattern.size(); ++i) {
            const char c = pattern[i].toLatin1();
            probes.push_back({Device, base + i * HistoryStore::Minute,
                              c == 'D'   ? -1
                              : c == 'Y' ? 150
                                         : 2,
                              c == 'D'   ? HistoryStore::NoReply
                              : c == 'Y' ? HistoryStore::GoodSlow
                                         : HistoryStore::GoodFast});
        }
        // Written in two batches: a change of state is seen across them.
        const auto half = probes.begin() + qsizetype(probes.size() / 2);
        QVERIFY(
            store->write({probes.begin(), half}, {{Device, QStringLiteral("D"), QStringLiteral("a"), Now}}));
        QVERIFY(store->write({half, probes.end()}, {}));

        const qint64 to = base + pattern.size() * HistoryStore::Minute;
        const Figures total = store->summary(Device, base, to, Now);
        QCOMPARE(total.count, qint64(pattern.size()));
        QCOMPARE(total.answered(), qint64(answered));
        QCOMPARE(store->probeCounts(Device, base, to),
                 std::make_pair(qint64(pattern.size()), qint64(answered)));
        QList<QList<int>> got;
        for (const HistoryStore::Outage &o : store->outages(Device, base, to)) {
            QCOMPARE(o.ongoing, o.end == to);
            got << QList<int>{int((o.start - base) / HistoryStore::Minute),
                              o.ongoing ? -1 : int((o.end - base) / HistoryStore::Minute)};
        }
        QCOMPARE(got, outages);
    }

    // The recorder writes a second's results at once, or a thousand at once without waiting.
    void recorderWritesInBatches()
    {
        const QString file = m_folder->file(HistoryStore::FileName);
        monitor::HistoryRecorder recorder(file);
        for (int i = 0; i < 3; ++i)
            recorder.record(result(1, Now + i, 1));
        QVERIFY(recorder.keeping());
        QCOMPARE(probeRows(file), 0);
        QTRY_COMPARE(probeRows(file), 3);
        for (int i = 0; i < monitor::HistoryRecorder::BatchSize; ++i)
            recorder.record(result(2, Now + i, 1));
        QCOMPARE(probeRows(file), 3 + monitor::HistoryRecorder::BatchSize);
        // A result without a DeviceID belongs to no device and is not kept.
        recorder.record(result(0, Now, 1));
        recorder.flush();
        QCOMPARE(probeRows(file), 3 + monitor::HistoryRecorder::BatchSize);
    }

    // The recorder's own upkeep sums the hours that are complete and thins what has passed its time.
    void recorderSumsAndThins()
    {
        const QString file = m_folder->file(HistoryStore::FileName);
        monitor::HistoryRecorder recorder(file);
        qint64 now = Now;
        recorder.setClockForTest([&now] { return now; });
        recorder.record(result(3, HourStart + HistoryStore::Minute, 4));
        recorder.record(result(3, HourStart + 2 * HistoryStore::Minute, -1));
        recorder.maintain(100);
        {
            const std::unique_ptr<HistoryStore> reader = HistoryStore::open(file, false);
            const std::vector<Figures> hours = reader->tierRows(HistoryStore::Tier::Hour, 3, 0, Now);
            QCOMPARE(hours.size(), size_t(1));
            QCOMPARE(rowOf(hours[0], HourStart, HistoryStore::Hour), (Row{0, 2, 1, 0, 4, 4, 4}));
            QCOMPARE(reader->probes(3, 0, Now).size(), size_t(2));
        }
        now = Now + 3 * HistoryStore::Day;
        recorder.maintain(100);
        const std::unique_ptr<HistoryStore> reader = HistoryStore::open(file, false);
        QVERIFY(reader->probes(3, 0, Now).empty());
        QCOMPARE(reader->tierRows(HistoryStore::Tier::Minute, 3, 0, Now).size(), size_t(2));
        QVERIFY(recorder.keeping());
    }

    // Whatever befalls the history file, the monitor goes on and the recorder says once why.
    void lostHistoryLeavesTheMonitorRunning_data()
    {
        QTest::addColumn<QString>("harm");
        QTest::addColumn<QString>("why");
        QTest::newRow("missing folder") << "missing"
                                        << "does not exist";
        QTest::newRow("read-only folder") << "readonly"
                                          << "cannot be written";
        QTest::newRow("a folder in the file's place") << "folder"
                                                      << "could not be opened";
        QTest::newRow("damaged file") << "damaged"
                                      << "damaged";
        QTest::newRow("file deleted while kept") << "deleted"
                                                 << "deleted";
    }
    void lostHistoryLeavesTheMonitorRunning()
    {
        QFETCH(QString, harm);
        QFETCH(QString, why);
        QString file = m_folder->file(HistoryStore::FileName);
        if (harm == QLatin1String("missing")) {
            file = m_folder->file(QStringLiteral("gone/") + HistoryStore::FileName);
        } else if (harm == QLatin1String("readonly")) {
            QDir().mkdir(m_folder->file(QStringLiteral("ro")));
            file = m_folder->file(QStringLiteral("ro/") + HistoryStore::FileName);
            QFile::setPermissions(m_folder->file(QStringLiteral("ro")), QFile::ReadOwner | QFile::ExeOwner);
            // Root writes anywhere a mode allows nothing; an immutable folder holds it too.
            if (::geteuid() == 0 &&
                testsupport::runProgram(QStringLiteral("chattr"),
                                        {QStringLiteral("+i"), m_folder->file(QStringLiteral("ro"))}))
                m_immutable = m_folder->file(QStringLiteral("ro"));
            QFile probe(m_folder->file(QStringLiteral("ro/x")));
            if (probe.open(QIODevice::WriteOnly))
                QSKIP("this folder cannot be made read-only here (root without chattr)");
        } else if (harm == QLatin1String("folder")) {
            QDir().mkdir(file);
        } else if (harm == QLatin1String("damaged")) {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("SQLite format 3").append(char(0)).append(QByteArray(4080, '\x5a')));
        }
        QVERIFY(testsupport::makeInventory(
            {{QStringLiteral("Dev1"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}}));
        testsupport::ScriptedEchoService echo;
        QPushButton indicator;
        frMon2 panel(&indicator);
        panel.Combo2->setEditText(QStringLiteral("0.01"));
        monitor::HistoryRecorder recorder(file);
        QSignalSpy lost(&recorder, &monitor::HistoryRecorder::historyLost);
        connect(&panel, &frMon2::deviceReported, &recorder, &monitor::HistoryRecorder::record);
        panel.cmdStartTesting->click();
        if (harm == QLatin1String("deleted")) {
            QTRY_VERIFY(probeRows(file) > 0);
            QVERIFY(QFile::remove(file));
            QFile::remove(file + QStringLiteral("-wal"));
            QFile::remove(file + QStringLiteral("-shm"));
        }
        QTRY_COMPARE(lost.count(), 1);
        // The cycle goes on probing and reporting well after the loss.
        const int before = panel.lbGood->count();
        QTRY_VERIFY(panel.lbGood->count() >= before + 20);
        recorder.flush();
        panel.Command33->click();
        QCOMPARE(lost.count(), 1);
        QVERIFY2(lost[0][0].toString().contains(why), qPrintable(lost[0][0].toString()));
        QVERIFY(!recorder.keeping());
        QCOMPARE(panel.lbBad->count(), 0);
    }

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    QString m_immutable;
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
