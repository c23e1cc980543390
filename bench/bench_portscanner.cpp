// Scans ports 1-65535 of 127.0.0.1 with the port scanner window, from Start until the scan has ended by
// itself. Run it through bench/portscanner.sh, which makes the network namespace (a loopback with a
// handful of open ports) and times nmap on the same namespace.
#include "resources_init.h"
#include "tools/frmPortScanner.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <sys/resource.h>

namespace {

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_ScanWholeRange(benchmark::State &state)
{
    const QString host = qEnvironmentVariable("QUORVEX_BENCH_HOST", QStringLiteral("127.0.0.1"));
    for (auto _ : state) {
        frmPortScanner *window = frmPortScanner::showWindow();
        window->txtName->setText(host);
        window->txtRemotePort->setText(QStringLiteral("1"));
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        window->cmdConnect->click();
        // The harness waits in an event loop of its own; the window under test never does.
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!window->isScanning())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["wall_s"] = seconds;
        state.counters["cpu_s"] = processCpuSeconds() - cpuBefore;
        state.counters["open_ports"] =
            static_cast<double>(window->txtOutput->toPlainText().count(QStringLiteral("[Connect]")));
        // QUORVEX_BENCH_SCREENSHOT=file.png keeps a picture of the finished scan.
        const QString screenshot = qEnvironmentVariable("QUORVEX_BENCH_SCREENSHOT");
        if (!screenshot.isEmpty())
            window->grab().save(screenshot);
        window->close();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScanWholeRange)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    initQuorvexResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
