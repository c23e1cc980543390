// Measures the FTP client window against a misbehaving server (bench/ftp_hostile.py, port in
// QUORVEX_BENCH_FTP_PORT): it logs in, which asks for the folder and its listing, and runs until the
// login sequence has ended. Reports the time, the longest pause of the event loop (a 5 ms timer's
// largest gap, in wall time and in the thread's CPU time: on a loaded machine the wall time holds
// the waits for a core too), the entries listed, the messages shown and the peak memory. Run
// through bench/ftp_hostile.sh, which also measures curl against the same server.
#include "platform/Dialogs.h"
#include "platform/FtpControl.h"
#include "ProcessFigures.h"
#include "tools/frmFTP.h"
#include "tools/rFtpSetup.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <time.h>

namespace {

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

void BM_FtpHostileLogin(benchmark::State &state)
{
    const int port = qEnvironmentVariableIntValue("QUORVEX_BENCH_FTP_PORT");
    if (port == 0) {
        state.SkipWithError("QUORVEX_BENCH_FTP_PORT is not set; run bench/ftp_hostile.sh");
        return;
    }
    double seconds = 0, cpuSeconds = 0;
    qint64 longestGapMs = 0;
    double longestCpuGapMs = 0;
    int entries = 0;
    const long rssBefore = bench::currentRssKb();
    for (auto _ : state) {
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        frmFTP *window = frmFTP::showWindow();
        window->setupWindow()->rHostName->setText(QStringLiteral("127.0.0.1:%1").arg(port));
        window->setupWindow()->Command1->click();
        // The window is shown and painted before the clock starts.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

        QElapsedTimer sinceTick;
        double lastCpuMs = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGapMs = std::max(longestGapMs, sinceTick.restart());
            const double now = threadCpuMs();
            longestCpuGapMs = std::max(longestCpuGapMs, now - lastCpuMs);
            lastCpuMs = now;
        });
        QElapsedTimer clock;
        const double cpuStart = bench::processCpuSeconds();
        clock.start();
        sinceTick.start();
        lastCpuMs = threadCpuMs();
        ticker.start(5);
        window->cmdConnect->click();
        while ((!window->cmdClose->isEnabled() || window->Inet1->StillExecuting()) &&
               clock.elapsed() < 600'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ticker.stop();
        seconds = double(clock.nsecsElapsed()) / 1e9;
        cpuSeconds = bench::processCpuSeconds() - cpuStart;
        entries = window->lstDir->count();
        window->close();
        delete window;
        QCoreApplication::processEvents();
    }
    int messages = 0;
    for (const auto &shown : platform::Dialogs::shown())
        messages += shown.kind == platform::Dialogs::Shown::Message;
    state.counters["seconds"] = seconds;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["longest_gap_ms"] = double(longestGapMs);
    state.counters["longest_gap_cpu_ms"] = longestCpuGapMs;
    state.counters["entries"] = entries;
    state.counters["messages"] = messages;
    state.counters["rss_kb_before"] = double(rssBefore);
    state.counters["maxrss_kb"] = double(bench::maxRssKb());
}
BENCHMARK(BM_FtpHostileLogin)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
