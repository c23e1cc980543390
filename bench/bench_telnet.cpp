// Measures the telnet client's receive path: the window connects to a flooding server
// (bench/telnet_flood.py, port in QUORVEX_BENCH_TELNET_PORT) and runs until the box shows the last
// line. Reports the rate, the CPU time, the peak memory and the memory at each tenth of the stream.
// Run through bench/telnet.sh, which also measures socat reading the same stream.
//
// `bench_telnet --receive-once PORT` does the same in a process of its own and quits: it prints the
// receive's wall and CPU time (from Connect to the last line shown) as a QUORVEX_FIGURES line for
// bench/rounds.py, and the longest time the window did not answer (a 5 ms timer's longest gap, in wall and in
// processor time).
#include "platform/Dialogs.h"
#include "platform/TcpSocket.h"
#include "ProcessFigures.h"
#include "tools/qrvxtel.h"
#include "tools/TerminalBox.h"
#include "WindowBenchMain.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

namespace {

bool floodEnded(const QTextDocument *doc)
{
    return doc->lastBlock().previous().text() == QLatin1String("END-OF-FLOOD");
}

void BM_TelnetFlood(benchmark::State &state)
{
    const quint16 port = quint16(qEnvironmentVariableIntValue("QUORVEX_BENCH_TELNET_PORT"));
    if (port == 0) {
        state.SkipWithError("QUORVEX_BENCH_TELNET_PORT is not set; run bench/telnet.sh");
        return;
    }
    qint64 bytes = 0;
    double seconds = 0, cpuSeconds = 0;
    int boxCharacters = 0;
    QList<QPair<qint64, long>> samples; // bytes received so far, RSS
    const long rssBefore = bench::currentRssKb();
    for (auto _ : state) {
        qrvxtel *window = qrvxtel::showWindow();
        window->Hostname->setText(QStringLiteral("127.0.0.1"));
        window->PortName->setText(QString::number(port));
        qint64 nextSample = 0;
        QObject::connect(window->Winsock1, &platform::TcpSocket::dataArrival, window, [&](qint64 available) {
            bytes += available;
            if (bytes >= nextSample) {
                samples.append({bytes, bench::currentRssKb()});
                nextSample += 64 * 1024;
            }
        });
        QElapsedTimer clock;
        const double cpuStart = bench::processCpuSeconds();
        clock.start();
        window->Command1->click();
        while (!floodEnded(window->TextBox->document()) && clock.elapsed() < 300'000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        seconds = double(clock.nsecsElapsed()) / 1e9;
        cpuSeconds = bench::processCpuSeconds() - cpuStart;
        boxCharacters = window->TextBox->document()->characterCount();
        window->close();
        QCoreApplication::processEvents();
    }
    state.counters["MB"] = double(bytes) / 1e6;
    state.counters["MB_per_s"] = double(bytes) / 1e6 / seconds;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["box_chars"] = boxCharacters;
    state.counters["rss_kb_before"] = double(rssBefore);
    state.counters["maxrss_kb"] = double(bench::maxRssKb());
    for (int tenth = 1; tenth <= 10; ++tenth) {
        for (const auto &sample : samples) {
            if (sample.first >= bytes * tenth / 10 - 64 * 1024) {
                state.counters["rss_kb_at_" + std::to_string(tenth * 10) + "pct"] = double(sample.second);
                break;
            }
        }
    }
}
BENCHMARK(BM_TelnetFlood)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int receiveOnce(int argc, char **argv, quint16 port)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Dialogs::setNonInteractive(true);
    QPointer<qrvxtel> window = qrvxtel::showWindow();
    window->Hostname->setText(QStringLiteral("127.0.0.1"));
    window->PortName->setText(QString::number(port));
    QElapsedTimer clock, sinceTick;
    const double cpuStart = bench::processCpuSeconds();
    clock.start();
    sinceTick.start();
    qint64 longestGapNs = 0;
    // The same gap in processor time: on a busy machine the wall gap also holds the time the process
    // waited for a core; the processor time is what the window itself spent without answering.
    double lastTickCpu = bench::threadCpuSeconds(), longestBusy = 0;
    bool ended = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &app, [&] {
        longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
        sinceTick.start();
        const double cpu = bench::threadCpuSeconds();
        longestBusy = std::max(longestBusy, cpu - lastTickCpu);
        lastTickCpu = cpu;
        ended = window && floodEnded(window->TextBox->document());
        if (!window || ended || clock.elapsed() > 300'000) {
            std::printf("QUORVEX_FIGURES wall=%.6f cpu=%.6f\n", double(clock.nsecsElapsed()) / 1e9,
                        bench::processCpuSeconds() - cpuStart);
            std::printf("longest_unanswered_ms=%.1f (busy %.1f ms of it) box_chars=%d maxrss_kb=%ld\n",
                        double(longestGapNs) / 1e6, longestBusy * 1e3,
                        window ? window->TextBox->document()->characterCount() : 0, bench::maxRssKb());
            tick.stop();
            QCoreApplication::quit(); // closes the window too
        }
    });
    tick.start(5);
    window->Command1->click();
    app.exec();
    return ended ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--receive-once") == 0)
        return receiveOnce(argc, argv, quint16(std::atoi(argv[2])));
    return bench::runWindowBenchmarks(argc, argv);
}
