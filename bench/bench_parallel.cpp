// The monitor engine's parallel schedule: one full pass over 1,000 addresses (900 that answer, 100 that
// never do: their requests are dropped, not refused) in a network namespace of the benchmark's own,
// beside `fping -c1 -t1800` over the same addresses in the same round; and the memory over 1,000,000
// probes against an echo service that answers at once.

#include "monitor/MonitorEngine.h"
#include "platform/Clock.h"
#include "platform/EchoService.h"
#include "ProcessFigures.h"
#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int Answering = 900;
constexpr int Silent = 100;

QStringList addresses()
{
    QStringList list;
    for (int i = 0; i < Answering; ++i)
        list << QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
    // Spread among the others, as silent devices would be in an inventory.
    for (int i = 0; i < Silent; ++i)
        list.insert(i * (Answering + Silent) / Silent, QStringLiteral("198.18.0.%1").arg(i + 1));
    return list;
}

// 127.0.0.0/8 answers on loopback; 198.18.0.0/24 is routed into loopback without being local, so the
// kernel drops every request to it.
bool enterNetwork(QString *problem)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *problem = QStringLiteral("cannot make a network namespace (needs root)");
        return false;
    }
    for (const char *step : {"link set lo up", "route add 198.18.0.0/24 dev lo"}) {
        if (QProcess::execute(QStringLiteral("ip"), QString::fromLatin1(step).split(QLatin1Char(' '))) != 0) {
            *problem = QStringLiteral("ip %1 failed").arg(QString::fromLatin1(step));
            return false;
        }
    }
    return true;
}

bool makeInventory(const QString &file, const QStringList &devices)
{
    store::StoreError error;
    if (!store::createSchema(file, &error, true))
        return false;
    auto rs = store::Recordset::open(file, store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!rs)
        return false;
    int n = 0;
    for (const QString &address : devices) {
        if (!rs->AddNew() || !rs->setField(QStringLiteral("DeviceName"), QStringLiteral("dev%1").arg(++n)) ||
            !rs->setField(QStringLiteral("DeviceIP"), address) ||
            !rs->setField(QStringLiteral("InTestQue"), QStringLiteral("Yes")) || !rs->Update())
            return false;
    }
    return true;
}

class Timing final : public monitor::DomainTimingSource
{
public:
    monitor::DomainTiming domainTiming() const override
    {
        return {QStringLiteral("600"), QStringLiteral("1.8")};
    }
};

struct PassFigures
{
    double seconds = 0;
    double longestPauseMs = 0;
    double cpuSeconds = 0;
    int probed = 0;
};

// One pass of the parallel schedule; the longest pause is the longest gap between turns of a 1-ms timer.
PassFigures runPass(const QString &file)
{
    Timing timing;
    monitor::MonitorEngine engine;
    engine.setDatabaseName(file);
    engine.setDomainTimingSource(&timing);
    engine.setSchedule(monitor::MonitorEngine::Schedule::Parallel);
    PassFigures figures;
    QElapsedTimer gap;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
        figures.longestPauseMs = std::max(figures.longestPauseMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    const double cpu = bench::processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    gap.start();
    ticker.start(1);
    engine.Start();
    while (engine.passState().lastPassMs < 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    figures.cpuSeconds = bench::processCpuSeconds() - cpu;
    figures.probed = engine.passState().probed;
    engine.Stop();
    return figures;
}

struct FpingFigures
{
    double seconds = 0;
    double cpuSeconds = 0;
};

FpingFigures runFping(const QStringList &targets)
{
    FpingFigures figures;
    rusage before{};
    getrusage(RUSAGE_CHILDREN, &before);
    QElapsedTimer wall;
    wall.start();
    QProcess fping;
    fping.setStandardOutputFile(QProcess::nullDevice());
    fping.setStandardErrorFile(QProcess::nullDevice());
    fping.start(QStringLiteral("fping"),
                {QStringLiteral("-q"), QStringLiteral("-c1"), QStringLiteral("-t1800")});
    fping.write(targets.join(QLatin1Char('\n')).toLatin1() + '\n');
    fping.closeWriteChannel();
    fping.waitForFinished(120000);
    figures.seconds = double(wall.nsecsElapsed()) / 1e9;
    rusage after{};
    getrusage(RUSAGE_CHILDREN, &after);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    figures.cpuSeconds = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                         seconds(before.ru_stime);
    return figures;
}

// Each round: one pass of the engine, then fping over the same addresses.
void BM_PassBesideFping(benchmark::State &state)
{
    static QString problem;
    static const bool ready = enterNetwork(&problem);
    platform::setEchoServiceForTest(nullptr);
    if (!ready || !platform::echoPermissionProblem().isEmpty()) {
        state.SkipWithError(qPrintable(ready ? platform::echoPermissionProblem() : problem));
        return;
    }
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("quorvex.dat"));
    const QStringList targets = addresses();
    if (!makeInventory(file, targets)) {
        state.SkipWithError("the inventory could not be made");
        return;
    }
    int round = 0;
    for (auto _ : state) {
        const PassFigures pass = runPass(file);
        const FpingFigures peer = runFping(targets);
        ++round;
        std::fprintf(stderr,
                     "round %d: engine %.3f s, longest pause %.1f ms, cpu/probe %.1f us (%d probed); "
                     "fping %.3f s, cpu/probe %.1f us\n",
                     round, pass.seconds, pass.longestPauseMs, pass.cpuSeconds / pass.probed * 1e6,
                     pass.probed, peer.seconds, peer.cpuSeconds / targets.size() * 1e6);
        state.counters["engine_s"] = pass.seconds;
        state.counters["fping_s"] = peer.seconds;
        state.counters["pass_ratio"] = pass.seconds / peer.seconds;
        state.counters["longest_pause_ms"] = pass.longestPauseMs;
        state.counters["engine_cpu_us_per_probe"] = pass.cpuSeconds / pass.probed * 1e6;
        state.counters["fping_cpu_us_per_probe"] = peer.cpuSeconds / targets.size() * 1e6;
    }
}
BENCHMARK(BM_PassBesideFping)->Iterations(5)->Unit(benchmark::kSecond)->UseRealTime();

// An echo service that answers every request at once.
class InstantEcho final : public platform::EchoService
{
public:
    platform::EchoReply sendEcho(quint32, int, const QByteArray &, int) override { return {1, 0, 1}; }
};

// Passes of the parallel schedule at interval 0 until 1,000,000 probes: the resident memory after the
// first 10,000 probes and at the end.
void BM_ParallelMemory(benchmark::State &state)
{
    InstantEcho echo;
    platform::setEchoServiceForTest(&echo);
    // A clock that stands still keeps each row's texts as they are after the first pass.
    platform::Clock::setForTest([] { return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 0)); });
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("quorvex.dat"));
    if (!makeInventory(file, addresses())) {
        state.SkipWithError("the inventory could not be made");
        return;
    }
    class ZeroTiming final : public monitor::DomainTimingSource
    {
    public:
        monitor::DomainTiming domainTiming() const override { return {QStringLiteral("0"), QString()}; }
    } timing;
    const qint64 total = state.range(0);
    long rssAfterFirst = 0;
    long rssAtEnd = 0;
    qint64 probes = 0;
    double seconds = 0;
    for (auto _ : state) {
        monitor::MonitorEngine engine;
        engine.setDatabaseName(file);
        engine.setDomainTimingSource(&timing);
        engine.setSchedule(monitor::MonitorEngine::Schedule::Parallel);
        QObject::connect(&engine, &monitor::MonitorEngine::deviceReported, &engine, [&] {
            if (++probes == 10'000)
                rssAfterFirst = bench::currentRssKb();
        });
        QElapsedTimer wall;
        wall.start();
        engine.Start();
        while (probes < total)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        engine.Stop();
        seconds = double(wall.nsecsElapsed()) / 1e9;
        rssAtEnd = bench::currentRssKb();
    }
    platform::Clock::setForTest(nullptr);
    platform::setEchoServiceForTest(nullptr);
    state.counters["probes"] = double(probes);
    state.counters["probes_per_s"] = double(probes) / seconds;
    state.counters["rss_kb_after_10000"] = double(rssAfterFirst);
    state.counters["rss_kb_at_end"] = double(rssAtEnd);
    state.counters["rss_growth_kb"] = double(rssAtEnd - rssAfterFirst);
}
BENCHMARK(BM_ParallelMemory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
