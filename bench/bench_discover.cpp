// One sweep of the Discover Devices window over the range in QUORVEX_BENCH_RANGE (bench/echoshared.sh
// sets a /24 of 200 answering and 54 silent addresses), without names or ports, as fping -g sweeps it:
// from Start until the sweep has ended. Wall time, CPU time per address, and the addresses found.
// With QUORVEX_BENCH_SHOT set to a file name, one sweep with names and ports instead, and a picture of
// the window when it is done (for the documentation).
#include "ProcessFigures.h"
#include "tools/frmDiscover.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

void BM_DiscoverSweep(benchmark::State &state)
{
    const QString range = qEnvironmentVariable("QUORVEX_BENCH_RANGE");
    if (range.isEmpty()) {
        state.SkipWithError("set QUORVEX_BENCH_RANGE to the addresses to sweep (bench/echoshared.sh does)");
        return;
    }
    const QString shot = qEnvironmentVariable("QUORVEX_BENCH_SHOT");
    frmDiscover *window = frmDiscover::showWindow();
    window->txtRange->setText(range);
    window->chkNames->setChecked(!shot.isEmpty());
    window->chkPorts->setChecked(!shot.isEmpty());
    for (auto _ : state) {
        const double cpuBefore = bench::processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        window->cmdStart->click();
        // A benchmark may turn the event loop itself; the window never does.
        while (window->isSweeping())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["wall_ms"] = seconds * 1000;
        state.counters["cpu_us_per_address"] =
            (bench::processCpuSeconds() - cpuBefore) * 1e6 / double(window->prgSweep->maximum());
        state.counters["found"] = window->lvwFound->topLevelItemCount();
    }
    if (!shot.isEmpty()) {
        while (window->isChecking())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        window->grab().save(shot);
    }
    window->close();
}

} // namespace

BENCHMARK(BM_DiscoverSweep)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
