// Scans ports 1-65535 of a host with the port scanner window until the scan ends by itself after the
// last port. Two ways to run it:
//   bench_portscanner                  Google Benchmark, timed from Start to the end of the scan;
//   bench_portscanner --scan-once HOST  starts the window, scans HOST and quits when the scan has ended,
//                                      so that a caller can time the whole process (start-up included)
//                                      beside another scanner's process.
// bench/portscanner.sh makes the network namespace (a loopback with a handful of open ports) and
// times nmap on the same namespace, interleaved.
#include "resources_init.h"
#include "tools/frmPortScanner.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <sys/resource.h>

namespace {

double processCpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

frmPortScanner *startScan(const QString &host)
{
    frmPortScanner *window = frmPortScanner::showWindow();
    window->txtName->setText(host);
    window->txtRemotePort->setText(QStringLiteral("1"));
    window->cmdConnect->click();
    return window;
}

int openPorts(const frmPortScanner *window)
{
    return static_cast<int>(window->txtOutput->toPlainText().count(QStringLiteral("[Connect]")));
}

void BM_ScanWholeRange(benchmark::State &state)
{
    const QString host = qEnvironmentVariable("QUORVEX_BENCH_HOST", QStringLiteral("127.0.0.1"));
    for (auto _ : state) {
        const double cpuBefore = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        frmPortScanner *window = startScan(host);
        // The harness waits in an event loop of its own; the window under test never does.
        QEventLoop loop;
        QObject::connect(window, &frmPortScanner::scanEnded, &loop, &QEventLoop::quit);
        if (window->isScanning())
            loop.exec();
        const double seconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["wall_s"] = seconds;
        state.counters["cpu_s"] = processCpuSeconds() - cpuBefore;
        state.counters["open_ports"] = openPorts(window);
        // QUORVEX_BENCH_SCREENSHOT=file.png keeps a picture of the finished scan.
        const QString screenshot = qEnvironmentVariable("QUORVEX_BENCH_SCREENSHOT");
        if (!screenshot.isEmpty())
            window->grab().save(screenshot);
        window->close();
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_ScanWholeRange)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One scan in a process of its own: the figure a person waits for, from launch to the last port.
int scanOnce(int argc, char **argv, const char *host)
{
    QApplication app(argc, argv);
    initQuorvexResources();
    frmPortScanner *window = startScan(QString::fromLocal8Bit(host));
    QObject::connect(window, &frmPortScanner::scanEnded, &app, [window] {
        std::fprintf(stderr, "%d open ports; %s\n", openPorts(window), qPrintable(window->lblStatus->text()));
        QCoreApplication::quit();
    });
    return window->isScanning() ? app.exec() : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--scan-once") == 0)
        return scanOnce(argc, argv, argv[2]);
    QApplication app(argc, argv);
    initQuorvexResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
