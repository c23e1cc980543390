// The probe history: what recording costs the test cycle, and a synthetic year of 1,000 devices probed
// every 60 s: its file size and the time to draw a 30-day and a 1-year chart of one device in a window
// started cold, beside the plain SQLite query of the same rows.
#include "mainwindow/frmHistory.h"
#include "monitor/CycleTrace.h"
#include "monitor/frMon2.h"
#include "monitor/HistoryRecorder.h"
#include "platform/EchoService.h"
#include "ProcessFigures.h"
#include "store/HistoryStore.h"
#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "WindowBenchMain.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <sqlite3.h>

using store::HistoryStore;

namespace {

// QUORVEX_BENCH_DEVICES scales the synthetic year down on a busy machine (the file grows in proportion).
const int DeviceCount = qEnvironmentVariableIntValue("QUORVEX_BENCH_DEVICES") > 0
                            ? qEnvironmentVariableIntValue("QUORVEX_BENCH_DEVICES")
                            : 1000;

struct Spread
{
    double min = 0, median = 0, max = 0;
};
Spread spread(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void report(benchmark::State &state, const std::string &name, const std::vector<double> &values)
{
    const Spread s = spread(values);
    state.counters[name + "_min"] = s.min;
    state.counters[name + "_median"] = s.median;
    state.counters[name + "_max"] = s.max;
}

bool makeInventory(const QString &file)
{
    store::StoreError error;
    if (!store::createSchema(file, &error, true))
        return false;
    auto rs = store::Recordset::open(file, store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!rs)
        return false;
    for (int i = 0; i < DeviceCount; ++i) {
        if (!rs->AddNew() ||
            !rs->setField(QStringLiteral("DeviceName"),
                          QStringLiteral("dev%1").arg(i, 4, 10, QLatin1Char('0'))) ||
            !rs->setField(QStringLiteral("DeviceIP"),
                          QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1)) ||
            !rs->setField(QStringLiteral("InTestQue"), QStringLiteral("Yes")) || !rs->Update())
            return false;
    }
    return true;
}

// Answers at once: the fastest cycle there is, so recording weighs the most.
class InstantEcho final : public platform::EchoService
{
public:
    platform::EchoReply sendEcho(quint32, int, const QByteArray &, int) override { return {1, 0, 1}; }
};

struct Rate
{
    double wall = 0; // steps per second
    double cpu = 0;  // steps per second of the process's CPU time
};

// Steps per second of the cycle at interval 0 over `steps` probes, with or without a history recorder.
Rate cycleStepsPerSecond(bool recording, qint64 steps)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    Rate rate;
    if (makeInventory(QStringLiteral("quorvex.dat"))) {
        QPushButton indicator;
        frMon2 panel(&indicator);
        panel.Combo2->setEditText(QStringLiteral("0"));
        std::unique_ptr<monitor::HistoryRecorder> recorder;
        if (recording) {
            recorder = std::make_unique<monitor::HistoryRecorder>(HistoryStore::FileName);
            QObject::connect(&panel, &frMon2::deviceReported, recorder.get(),
                             &monitor::HistoryRecorder::record);
        }
        qint64 reported = 0;
        QObject::connect(&panel, &frMon2::deviceReported, &panel, [&] {
            if (++reported == steps)
                panel.Command33->click();
        });
        QEventLoop loop;
        monitor::setCycleTraceForTest([&loop](const QString &step) {
            if (step == QStringLiteral("end"))
                loop.quit();
        });
        QElapsedTimer clock;
        clock.start();
        const double cpu = bench::processCpuSeconds();
        panel.cmdStartTesting->click();
        loop.exec();
        // The last batch is written too: what the recorder holds at the end is part of its cost.
        if (recorder)
            recorder->flush();
        rate.wall = double(reported) / (double(clock.nsecsElapsed()) / 1e9);
        rate.cpu = double(reported) / (bench::processCpuSeconds() - cpu);
        monitor::setCycleTraceForTest(nullptr);
        if (recorder && !recorder->keeping())
            rate = {};
    }
    QDir::setCurrent(previous);
    return rate;
}

// History off and on, A B A B in one run: steps per second of each, and on / off of the medians.
void BM_RecordingOverhead(benchmark::State &state)
{
    const bool loopback = state.range(0) == 1;
    InstantEcho instant;
    platform::setEchoServiceForTest(loopback ? nullptr : &instant);
    if (loopback && !platform::echoPermissionProblem().isEmpty()) {
        state.SkipWithError(platform::echoPermissionProblem().toUtf8().constData());
        return;
    }
    const qint64 steps = loopback ? 5 * DeviceCount : 20 * DeviceCount;
    std::vector<double> off, on, offCpu, onCpu;
    for (auto _ : state) {
        // Off first in even rounds, on first in odd ones: neither side always meets the warmer machine.
        for (int round = 0; round < 6; ++round) {
            for (const bool recording : {round % 2 == 1, round % 2 == 0}) {
                const Rate rate = cycleStepsPerSecond(recording, steps);
                (recording ? on : off).push_back(rate.wall);
                (recording ? onCpu : offCpu).push_back(rate.cpu);
            }
        }
    }
    platform::setEchoServiceForTest(nullptr);
    report(state, "off_steps_per_s", off);
    report(state, "on_steps_per_s", on);
    state.counters["on_over_off"] = spread(on).median / spread(off).median;
    state.counters["cpu_on_over_off"] = spread(onCpu).median / spread(offCpu).median;
}
BENCHMARK(BM_RecordingOverhead)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The hourly summing and thinning of 1,000 devices probed every 5 s (720 probes each in the hour): the
// longest stretch the event loop waits while the timer's sliced maintenance runs, beside the same work
// done in one step (min, median, max over five rounds of each, alternating), in wall and in CPU time.
void BM_RollUpPause(benchmark::State &state)
{
    const qint64 now = QDateTime(QDate(2026, 12, 1), QTime(1, 5), Qt::UTC).toMSecsSinceEpoch();
    const qint64 hour = now - 65 * HistoryStore::Minute;
    std::vector<double> sliced, oneStep, slicedTotal, slicedCpu, oneStepCpu;
    // The hour is written once and copied for each round.
    QTemporaryDir source;
    const QString original = source.filePath(HistoryStore::FileName);
    {
        std::unique_ptr<HistoryStore> store = HistoryStore::open(original, true);
        std::vector<HistoryStore::Device> devices;
        for (int d = 1; d <= DeviceCount; ++d)
            devices.push_back({d, QStringLiteral("dev%1").arg(d), QStringLiteral("127.0.0.1"), now});
        std::vector<HistoryStore::Probe> probes;
        for (qint64 t = hour; t < hour + HistoryStore::Hour; t += 5 * HistoryStore::Second)
            for (int d = 1; d <= DeviceCount; ++d)
                probes.push_back({d, t + d, qint32(1 + (t / 5000 + d) % 7), HistoryStore::GoodFast});
        if (!store || !store->write(probes, devices) ||
            sqlite3_exec(store->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) !=
                SQLITE_OK) {
            state.SkipWithError("the hour could not be written");
            return;
        }
    }
    for (auto _ : state) {
        for (int round = 0; round < 10; ++round) {
            const bool slices = round % 2 == 0;
            QTemporaryDir dir;
            const QString file = dir.filePath(HistoryStore::FileName);
            if (!QFile::copy(original, file)) {
                state.SkipWithError("the hour could not be copied");
                return;
            }
            monitor::HistoryRecorder recorder(file);
            recorder.setClockForTest([now] { return now; });
            if (!recorder.open()) {
                state.SkipWithError("the history file could not be opened");
                return;
            }
            // A zero timer stands for the rest of the program: the gaps between its turns are the pauses.
            QElapsedTimer clock;
            clock.start();
            qint64 last = 0, longest = 0;
            double lastCpu = 0, longestCpu = 0;
            QTimer ticker;
            ticker.setInterval(0);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const qint64 at = clock.nsecsElapsed();
                const double cpu = bench::threadCpuSeconds();
                longest = std::max(longest, at - last);
                longestCpu = std::max(longestCpu, cpu - lastCpu);
                last = at;
                lastCpu = cpu;
            });
            ticker.start();
            QEventLoop loop;
            QTimer::singleShot(0, &loop, [&] {
                last = clock.nsecsElapsed();
                lastCpu = bench::threadCpuSeconds();
                if (slices) {
                    recorder.maintainInSlices();
                } else {
                    recorder.maintain(1);
                    longest = std::max(longest, clock.nsecsElapsed() - last);
                    longestCpu = std::max(longestCpu, bench::threadCpuSeconds() - lastCpu);
                }
            });
            QTimer done;
            done.setInterval(1);
            QObject::connect(&done, &QTimer::timeout, [&] {
                if (clock.elapsed() > 5 && !recorder.maintaining())
                    loop.quit();
            });
            done.start();
            loop.exec();
            (slices ? sliced : oneStep).push_back(double(longest) / 1e6);
            (slices ? slicedCpu : oneStepCpu).push_back(longestCpu * 1e3);
            if (slices)
                slicedTotal.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    report(state, "sliced_longest_pause_ms", sliced);
    report(state, "one_step_pause_ms", oneStep);
    report(state, "sliced_total_ms", slicedTotal);
    report(state, "sliced_longest_cpu_ms", slicedCpu);
    report(state, "one_step_cpu_ms", oneStepCpu);
}
BENCHMARK(BM_RollUpPause)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- a synthetic year ---

const qint64 Now = QDateTime(QDate(2026, 12, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();

struct Year
{
    QTemporaryDir dir;
    QString file;
    double seconds = 0;
    qint64 bytes = 0;
    bool ok = false;
};

// Written as the recorder and its summing write it: the raw probes of the last 48 hours a second's
// batch at a time across all devices, the minutes of 30 days and the hours of a year an hour at a time
// across all devices, plus an outage of ten minutes a week per device.
Year &year()
{
    static Year y;
    static bool made = false;
    if (made)
        return y;
    made = true;
    // QUORVEX_BENCH_YEAR keeps the year in a file of one's choice and reuses it when it is there: writing
    // a thousand devices' year takes minutes.
    const QString kept = qEnvironmentVariable("QUORVEX_BENCH_YEAR");
    y.file = kept.isEmpty() ? y.dir.filePath(HistoryStore::FileName) : kept;
    if (!kept.isEmpty() && QFileInfo(kept).size() > 0) {
        y.bytes = QFileInfo(kept).size();
        y.ok = true;
        return y;
    }
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<HistoryStore> store = HistoryStore::open(y.file, true);
    if (!store)
        return y;
    sqlite3_exec(store->handle(), "PRAGMA cache_size=-262144", nullptr, nullptr, nullptr);
    QRandomGenerator random(42);
    const auto rtt = [&random] { return qint32(1 + random.bounded(4) + (random.bounded(50) == 0 ? 80 : 0)); };
    const auto lostNow = [&random] { return random.bounded(500) == 0; };
    std::vector<HistoryStore::Device> devices;
    for (int d = 1; d <= DeviceCount; ++d)
        devices.push_back({d, QStringLiteral("dev%1").arg(d),
                           QStringLiteral("127.0.%1.%2").arg(d / 250).arg(d % 250 + 1), Now});
    if (!store->write({}, devices))
        return y;
    const qint64 yearStart = Now - 365 * HistoryStore::Day;
    sqlite3_exec(store->handle(), "BEGIN", nullptr, nullptr, nullptr);
    int hoursInTransaction = 0;
    for (qint64 hour = yearStart; hour < Now - 2 * HistoryStore::Day; hour += HistoryStore::Hour) {
        const bool minutes = hour >= Now - 30 * HistoryStore::Day;
        for (int d = 1; d <= DeviceCount; ++d) {
            std::vector<HistoryStore::Figures> rows;
            HistoryStore::Figures total;
            total.start = hour;
            for (int m = 0; m < 60; ++m) {
                HistoryStore::Figures f;
                f.start = hour + m * HistoryStore::Minute;
                f.count = 1;
                if (lostNow()) {
                    f.lost = 1;
                } else {
                    f.minMs = f.medianMs = f.maxMs = rtt();
                }
                rows.push_back(f);
            }
            HistoryStore::Figures h = store::mergeFigures(rows.data(), rows.data() + rows.size());
            h.start = hour;
            if ((minutes && !store->writeFigures(HistoryStore::Tier::Minute, d, rows)) ||
                !store->writeFigures(HistoryStore::Tier::Hour, d, {h}))
                return y;
        }
        // An outage of ten minutes a week for each device, on its own weekday hour.
        if ((hour / HistoryStore::Hour) % (7 * 24) == 0) {
            for (int d = 1; d <= DeviceCount; ++d) {
                const qint64 at = hour + (d % 60) * HistoryStore::Minute;
                if (!store->writeChanges(d, {{at, HistoryStore::State::Dead},
                                             {at + 10 * HistoryStore::Minute, HistoryStore::State::Alive}}))
                    return y;
            }
        }
        if (++hoursInTransaction == 24) {
            sqlite3_exec(store->handle(), "COMMIT; BEGIN", nullptr, nullptr, nullptr);
            hoursInTransaction = 0;
        }
    }
    sqlite3_exec(store->handle(), "COMMIT", nullptr, nullptr, nullptr);
    // The last 48 hours as raw probes, written as the recorder writes them: a batch per second.
    std::vector<HistoryStore::Probe> batch;
    for (qint64 t = Now - 2 * HistoryStore::Day; t < Now; t += HistoryStore::Minute) {
        for (int d = 1; d <= DeviceCount; ++d) {
            const bool lost = lostNow();
            batch.push_back(
                {d, t + d * 60, lost ? -1 : rtt(), lost ? HistoryStore::NoReply : HistoryStore::GoodFast});
            if (batch.size() == 1000) {
                if (!store->write(batch, {}))
                    return y;
                batch.clear();
            }
        }
    }
    if (!store->write(batch, {}) || !store->setRolledUpTo(Now - 2 * HistoryStore::Day))
        return y;
    sqlite3_exec(store->handle(), "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    store.reset();
    y.seconds = double(clock.nsecsElapsed()) / 1e9;
    y.bytes = QFileInfo(y.file).size();
    y.ok = true;
    return y;
}

void BM_SyntheticYear(benchmark::State &state)
{
    Year &y = year();
    if (!y.ok) {
        state.SkipWithError("the synthetic year could not be written");
        return;
    }
    for (auto _ : state) {
    }
    state.counters["devices"] = DeviceCount;
    state.counters["file_mb"] = double(y.bytes) / 1e6;
    state.counters["file_mb_per_1000_devices"] = double(y.bytes) / 1e6 * 1000.0 / DeviceCount;
    state.counters["generate_s"] = y.seconds;
}
BENCHMARK(BM_SyntheticYear)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The rows a chart of the range is drawn from, read with plain SQLite: its tier's rows and the raw tail.
qint64 plainQuery(const QString &file, qint64 device, qint64 from, qint64 to)
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *tier = nullptr;
    sqlite3_stmt *raw = nullptr;
    sqlite3_prepare_v2(db, "SELECT t,n,lost,slow,rmin,rmed,rmax FROM hour WHERE device=? AND t>=? AND t<?",
                       -1, &tier, nullptr);
    sqlite3_prepare_v2(db, "SELECT t,rtt,outcome FROM probe WHERE device=? AND t>=? AND t<?", -1, &raw,
                       nullptr);
    const qint64 split = Now - 2 * HistoryStore::Day;
    qint64 sum = 0;
    sqlite3_bind_int64(tier, 1, device);
    sqlite3_bind_int64(tier, 2, from / HistoryStore::Hour);
    sqlite3_bind_int64(tier, 3, split / HistoryStore::Hour);
    while (sqlite3_step(tier) == SQLITE_ROW)
        sum += sqlite3_column_int64(tier, 1) + sqlite3_column_int(tier, 5);
    sqlite3_bind_int64(raw, 1, device);
    sqlite3_bind_int64(raw, 2, split);
    sqlite3_bind_int64(raw, 3, to);
    while (sqlite3_step(raw) == SQLITE_ROW)
        sum += sqlite3_column_int(raw, 1);
    sqlite3_finalize(tier);
    sqlite3_finalize(raw);
    sqlite3_close(db);
    return sum;
}

// A window started cold (its own connection, nothing cached of its own) on one device, shown at 24 h as
// it opens, switched to the range and drawn; beside the plain query of the rows that range is drawn from.
void BM_ChartFromColdStart(benchmark::State &state)
{
    Year &y = year();
    if (!y.ok) {
        state.SkipWithError("the synthetic year could not be written");
        return;
    }
    const size_t range = size_t(state.range(0));
    const qint64 length = frmHistory::Ranges()[range].second;
    frmHistory::setClockForTest([] { return Now; });
    std::vector<double> window, plain;
    qint64 checksum = 0;
    for (auto _ : state) {
        for (int round = 0; round < 7; ++round) {
            const qint64 device = 1 + (round * 97) % DeviceCount;
            QElapsedTimer clock;
            clock.start();
            {
                frmHistory w(y.file, device, QStringLiteral("dev"), QStringLiteral("127.0.0.1"));
                w.resize(900, 640);
                w.cmdRange[range]->click();
                QImage picture = w.grab().toImage();
                checksum += picture.width() + qint64(w.buckets().size());
            }
            window.push_back(double(clock.nsecsElapsed()) / 1e6);
            clock.restart();
            checksum += plainQuery(y.file, device, Now - length, Now);
            plain.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
    }
    frmHistory::setClockForTest(nullptr);
    benchmark::DoNotOptimize(checksum);
    report(state, "window_ms", window);
    report(state, "plain_query_ms", plain);
}
BENCHMARK(BM_ChartFromColdStart)->Arg(3)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
