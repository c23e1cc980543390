// Many echo requests in flight over the echo service's one shared socket, as the monitor's parallel
// schedule and discovery send them. bench/echoshared.sh runs this inside a network namespace of its own
// and names the addresses (one per line) in QUORVEX_BENCH_TARGETS: 900 that answer and 100 that never
// do, and in QUORVEX_BENCH_ANSWERING one that answers.
//   BM_SharedPass/<in flight>/<socket>/<pauses>: one pass over the targets, time-out 1.8 s. Wall time,
//       CPU time per request, resident memory before and after, and how many answered and timed out; with
//       pauses:1 the longest time the event loop went without a turn instead (the 1 ms timer that
//       measures it costs CPU time of its own, so it runs in passes of its own).
//   BM_SharedMemory: QUORVEX_BENCH_PROBES requests (default 200,000) to the answering address, 64 in
//       flight: the resident memory after the first 10,000 and its growth after that.

#include "monitor/EchoProbe.h"
#include "platform/IcmpEchoService.h"
#include "ProcessFigures.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <QFile>
#include <QTimer>
#include <vector>

using bench::currentRssKb;
using bench::processCpuSeconds;
using Sockets = platform::IcmpEchoService::Sockets;
using SteadyClock = std::chrono::steady_clock;

namespace {

const QByteArray &payload()
{
    static const QByteArray bytes(monitor::EchoPayload, sizeof monitor::EchoPayload - 1);
    return bytes;
}

std::vector<quint32> targets()
{
    std::vector<quint32> addresses;
    QFile file(QString::fromLocal8Bit(qgetenv("QUORVEX_BENCH_TARGETS")));
    if (!file.open(QIODevice::ReadOnly))
        return addresses;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            addresses.push_back(
                quint32(monitor::ConvertIPAddressToLong(QString::fromLatin1(line.trimmed()))));
    }
    return addresses;
}

// Sends one request per address with at most `window` in flight; `count` requests in all, going round
// the addresses. Counts the outcomes, and calls `progress` after each.
class Pass
{
public:
    Pass(platform::EchoService &service, std::vector<quint32> addresses, qint64 count, int window,
         int timeoutMs)
        : m_service(service), m_addresses(std::move(addresses)), m_count(count), m_window(window),
          m_timeoutMs(timeoutMs)
    {
    }

    QCoro::Task<> run()
    {
        std::vector<QCoro::Task<>> workers;
        for (int i = 0; i < m_window; ++i)
            workers.push_back(work());
        for (auto &worker : workers)
            co_await worker;
    }

    int answered = 0;
    int timedOut = 0;
    int other = 0;
    std::function<void(qint64)> progress;

private:
    QCoro::Task<> work()
    {
        while (m_next < m_count) {
            const quint32 address = m_addresses[size_t(m_next++ % qint64(m_addresses.size()))];
            const platform::EchoReply reply =
                co_await m_service.sendEchoShared(address, 255, payload(), m_timeoutMs);
            if (reply.replyCount == 1 && reply.status == platform::IpStatus::Success)
                ++answered;
            else if (reply.status == platform::IpStatus::RequestTimedOut)
                ++timedOut;
            else
                ++other;
            if (progress)
                progress(++m_done);
        }
    }

    platform::EchoService &m_service;
    std::vector<quint32> m_addresses;
    qint64 m_count;
    int m_window;
    int m_timeoutMs;
    qint64 m_next = 0;
    qint64 m_done = 0;
};

// The longest time the event loop went without a turn, from the gaps between the ticks of a 1 ms timer.
class PauseMeter
{
public:
    PauseMeter()
    {
        m_last = SteadyClock::now();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            const auto now = SteadyClock::now();
            longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(now - m_last).count());
            m_last = now;
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(1);
    }
    double longestMs = 0;

private:
    QTimer m_timer;
    SteadyClock::time_point m_last;
};

void BM_SharedPass(benchmark::State &state)
{
    const int window = int(state.range(0));
    const auto sockets = Sockets(state.range(1));
    const bool measurePauses = state.range(2) != 0;
    const std::vector<quint32> addresses = targets();
    if (addresses.empty()) {
        state.SkipWithError("set QUORVEX_BENCH_TARGETS to a file of addresses (bench/echoshared.sh does)");
        return;
    }
    if (!platform::IcmpEchoService::mayOpenSocket(sockets)) {
        state.SkipWithError("this socket kind may not be opened here");
        return;
    }
    platform::IcmpEchoService service(sockets);
    for (auto _ : state) {
        Pass pass(service, addresses, qint64(addresses.size()), window, monitor::EchoTimeoutMs);
        std::optional<PauseMeter> pauses;
        if (measurePauses)
            pauses.emplace();
        const long rssBefore = currentRssKb();
        const double cpuBefore = processCpuSeconds();
        const auto start = SteadyClock::now();
        QCoro::waitFor(pass.run());
        const double wallSeconds = std::chrono::duration<double>(SteadyClock::now() - start).count();
        state.SetIterationTime(wallSeconds);
        state.counters["wall_ms"] = wallSeconds * 1000;
        state.counters["cpu_us_per_probe"] =
            (processCpuSeconds() - cpuBefore) * 1e6 / double(addresses.size());
        state.counters["rss_before_kb"] = double(rssBefore);
        state.counters["rss_growth_kb"] = double(currentRssKb() - rssBefore);
        if (pauses)
            state.counters["longest_pause_ms"] = pauses->longestMs;
        state.counters["answered"] = pass.answered;
        state.counters["timed_out"] = pass.timedOut;
        state.counters["other"] = pass.other;
    }
}

void BM_SharedMemory(benchmark::State &state)
{
    const QByteArray answering = qgetenv("QUORVEX_BENCH_ANSWERING");
    if (answering.isEmpty()) {
        state.SkipWithError(
            "set QUORVEX_BENCH_ANSWERING to an address that answers (bench/echoshared.sh does)");
        return;
    }
    const qint64 count = std::max<qint64>(20000, qEnvironmentVariableIntValue("QUORVEX_BENCH_PROBES"));
    const quint32 address = quint32(monitor::ConvertIPAddressToLong(QString::fromLatin1(answering)));
    platform::IcmpEchoService service;
    for (auto _ : state) {
        Pass pass(service, {address}, count, 64, monitor::EchoTimeoutMs);
        long rssAfterWarmUp = 0;
        pass.progress = [&](qint64 done) {
            if (done == 10000)
                rssAfterWarmUp = currentRssKb();
        };
        const double cpuBefore = processCpuSeconds();
        const auto start = SteadyClock::now();
        QCoro::waitFor(pass.run());
        state.SetIterationTime(std::chrono::duration<double>(SteadyClock::now() - start).count());
        state.counters["probes"] = double(count);
        state.counters["cpu_us_per_probe"] = (processCpuSeconds() - cpuBefore) * 1e6 / double(count);
        state.counters["rss_after_10k_kb"] = double(rssAfterWarmUp);
        state.counters["rss_growth_kb"] = double(currentRssKb() - rssAfterWarmUp);
        state.counters["answered"] = pass.answered;
    }
}

} // namespace

BENCHMARK(BM_SharedPass)
    ->ArgNames({"in_flight", "socket", "pauses"})
    ->Args({1000, int(Sockets::PingOnly), 0})
    ->Args({64, int(Sockets::PingOnly), 0})
    ->Args({1000, int(Sockets::RawOnly), 0})
    ->Args({64, int(Sockets::RawOnly), 0})
    ->Args({1000, int(Sockets::PingThenRaw), 1})
    ->Args({64, int(Sockets::PingThenRaw), 1})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SharedMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The requests are awaited from an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
