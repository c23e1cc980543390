// Round trip of one echo probe, as the monitor and the ping utility make it (a new socket per probe).
// bench/echo.sh runs this inside a test-made network namespace and sets QUORVEX_BENCH_SILENT to an
// address there that never answers.

#include "monitor/EchoProbe.h"
#include "platform/IcmpEchoService.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <QCoreApplication>
#include <qcoro/qcorotask.h>
#include <vector>

namespace {

using Sockets = platform::IcmpEchoService::Sockets;

const QByteArray &payload()
{
    static const QByteArray bytes(monitor::EchoPayload, sizeof monitor::EchoPayload - 1);
    return bytes;
}

// Times each probe on its own, so that the median and the 99th percentile can be reported.
void probeLoopback(benchmark::State &state, Sockets sockets)
{
    if (!platform::IcmpEchoService::mayOpenSocket(sockets)) {
        state.SkipWithError("this socket kind may not be opened here");
        return;
    }
    platform::IcmpEchoService service(sockets);
    const quint32 address = quint32(monitor::ConvertIPAddressToLong(QStringLiteral("127.0.0.1")));
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    int failures = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const platform::EchoReply reply = service.sendEcho(address, 255, payload(), monitor::EchoTimeoutMs);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        failures += reply.replyCount == 1 && reply.status == 0 ? 0 : 1;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["failures"] = failures;
}

void BM_ProbeLoopback_Program(benchmark::State &state)
{
    probeLoopback(state, Sockets::PingThenRaw);
}
void BM_ProbeLoopback_PingSocket(benchmark::State &state)
{
    probeLoopback(state, Sockets::PingOnly);
}
void BM_ProbeLoopback_RawSocket(benchmark::State &state)
{
    probeLoopback(state, Sockets::RawOnly);
}

// How long a probe of an address that never answers takes (goal: the 1800 ms time-out and little more).
void BM_ProbeNoReply(benchmark::State &state)
{
    const char *silent = std::getenv("QUORVEX_BENCH_SILENT");
    if (!silent) {
        state.SkipWithError("set QUORVEX_BENCH_SILENT to an address that never answers (bench/echo.sh does)");
        return;
    }
    double worstMs = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const monitor::ProbeResult result =
            QCoro::waitFor(monitor::EchoProbe(QString::fromLatin1(silent), 255));
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worstMs = std::max(worstMs, ms);
        if (result.replyCount != 0)
            state.SkipWithError("the silent address answered");
    }
    state.counters["worst_ms"] = worstMs;
}

} // namespace

BENCHMARK(BM_ProbeLoopback_Program)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeLoopback_PingSocket)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeLoopback_RawSocket)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProbeNoReply)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// The awaited probe needs an event loop.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
