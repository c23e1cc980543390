// The probe's /metrics text for 10,000 devices, made from the device board (no HTTP).
#include "probe/DeviceBoard.h"
#include "probe/Exposition.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>

namespace {

probe::DeviceBoard &board()
{
    static probe::DeviceBoard made;
    static const bool filled = [] {
        std::vector<probe::DeviceBoard::Device> devices;
        for (int i = 0; i < 10'000; ++i) {
            probe::DeviceBoard::Device device;
            device.id = i + 1;
            device.name = QStringLiteral("device-%1").arg(i, 5, 10, QLatin1Char('0'));
            device.address = QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1);
            device.type = QStringLiteral("Servers");
            device.queued = true;
            devices.push_back(device);
        }
        made.setDevices(std::move(devices));
        for (int i = 0; i < 10'000; ++i) {
            monitor::DeviceResult result;
            result.deviceId = i + 1;
            result.outcome = i % 10 ? monitor::ProbeOutcome::GoodFast : monitor::ProbeOutcome::NoReply;
            result.status = i % 10 ? QStringLiteral("Alive") : QStringLiteral("Dead");
            result.roundTripMs = i % 10 ? 1 : -1;
            made.report(result);
        }
        return true;
    }();
    Q_UNUSED(filled);
    return made;
}

void BM_MetricsText(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray text = probe::metricsText(board());
        bytes = text.size();
        benchmark::DoNotOptimize(text.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetricsText)->Unit(benchmark::kMillisecond);

// What a scrape costs when every device changed since the last one (a scrape every 15 s, a pass every
// 5 s): the whole text made and compressed.
void BM_MetricsGzipAllChanged(benchmark::State &state)
{
    qint64 bytes = 0;
    for (auto _ : state) {
        probe::MetricsCache cache;
        const QByteArray gzip = cache.gzipped(board());
        bytes = gzip.size();
        benchmark::DoNotOptimize(gzip.constData());
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MetricsGzipAllChanged)->Unit(benchmark::kMillisecond);

// A scrape after a hundred devices reported, in their order, as during a pass: the pieces they are in.
void BM_MetricsGzipHundredChanged(benchmark::State &state)
{
    probe::MetricsCache cache;
    cache.gzipped(board());
    int next = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i, next = (next + 1) % 10'000) {
            monitor::DeviceResult result;
            result.deviceId = next + 1;
            result.outcome = monitor::ProbeOutcome::GoodFast;
            result.status = QStringLiteral("Alive");
            result.roundTripMs = 1;
            board().report(result);
        }
        const QByteArray gzip = cache.gzipped(board());
        benchmark::DoNotOptimize(gzip.constData());
    }
}
BENCHMARK(BM_MetricsGzipHundredChanged)->Unit(benchmark::kMillisecond);

void BM_StatusJson(benchmark::State &state)
{
    for (auto _ : state) {
        const QByteArray json = probe::statusJson(board());
        benchmark::DoNotOptimize(json.constData());
    }
}
BENCHMARK(BM_StatusJson)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
