// The test cycle at interval 0 over 1,000 queued devices: steps per second with real echo requests on
// loopback, the longest time the window goes without a turn, and the memory after a very long run.
#include "monitor/CycleTrace.h"
#include "monitor/frMon2.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "ProcessFigures.h"
#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <memory>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/resource.h>
#include <unistd.h>

using bench::currentRssKb;
using bench::maxRssKb;
using bench::processCpuSeconds;

namespace {

constexpr int DeviceCount = 1000;

QString deviceAddress(int i)
{
    return QStringLiteral("127.0.%1.%2").arg(i / 250).arg(i % 250 + 1);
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
            !rs->setField(QStringLiteral("DeviceIP"), deviceAddress(i)) ||
            !rs->setField(QStringLiteral("InTestQue"), QStringLiteral("Yes")) || !rs->Update())
            return false;
    }
    return true;
}

// Counts the requests on their way to the service that does the work.
class CountingEcho final : public platform::EchoService
{
public:
    explicit CountingEcho(platform::EchoService *inner) : m_inner(inner) {}
    platform::EchoReply sendEcho(quint32 address, int ttl, const QByteArray &payload, int timeoutMs) override
    {
        ++count;
        if (onRequest)
            onRequest();
        if (m_inner)
            return m_inner->sendEcho(address, ttl, payload, timeoutMs);
        // Every tenth device answers with an error status, the rest at once.
        return (address >> 24) % 10 == 0 ? platform::EchoReply{1, platform::IpStatus::DestHostUnreachable, 0}
                                         : platform::EchoReply{1, 0, 0};
    }
    qint64 count = 0;
    std::function<void()> onRequest;

private:
    platform::EchoService *m_inner;
};

double threadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct RunFigures
{
    qint64 steps = 0;
    double seconds = 0;
    double longestGapMs = 0;
    qint64 gapsOver50Ms = 0;
    double longestGapCpuMs = 0; // CPU time this thread spent within any one gap

    double cpuSeconds = 0;
    QList<long> rssKb; // current RSS at each checkpoint
};

// Runs the cycle until `steps` probes have gone out; `checkpoint` steps apart, notes the current RSS.
RunFigures runCycle(platform::EchoService *inner, qint64 steps, qint64 checkpoint)
{
    RunFigures figures;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    if (!makeInventory(QStringLiteral("quorvex.dat"))) {
        QDir::setCurrent(previous);
        return figures;
    }
    CountingEcho echo(inner);
    platform::setEchoServiceForTest(&echo);
    {
        QPushButton indicator;
        frMon2 panel(&indicator);
        panel.Combo2->setEditText(QStringLiteral("0"));

        QEventLoop loop;
        monitor::setCycleTraceForTest([&loop](const QString &step) {
            if (step == QStringLiteral("end"))
                loop.quit();
        });
        echo.onRequest = [&] {
            if (checkpoint > 0 && echo.count % checkpoint == 0)
                figures.rssKb << currentRssKb();
            if (echo.count == steps)
                panel.Command33->click();
        };

        QElapsedTimer sinceTick;
        double cpuAtTick = threadCpuSeconds();
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, &ticker, [&] {
            const double gap = sinceTick.nsecsElapsed() / 1e6;
            const double cpu = threadCpuSeconds();
            figures.longestGapMs = std::max(figures.longestGapMs, gap);
            figures.longestGapCpuMs = std::max(figures.longestGapCpuMs, (cpu - cpuAtTick) * 1000);
            cpuAtTick = cpu;
            if (gap > 50)
                ++figures.gapsOver50Ms;
            sinceTick.restart();
        });

        const double cpuAtStart = processCpuSeconds();
        QElapsedTimer clock;
        clock.start();
        sinceTick.start();
        cpuAtTick = threadCpuSeconds();
        ticker.start();
        panel.cmdStartTesting->click();
        loop.exec();
        ticker.stop();
        figures.seconds = clock.nsecsElapsed() / 1e9;
        figures.cpuSeconds = processCpuSeconds() - cpuAtStart;
        figures.steps = echo.count;
        monitor::setCycleTraceForTest(nullptr);
    }
    platform::setEchoServiceForTest(nullptr);
    QDir::setCurrent(previous);
    return figures;
}

void BM_CycleLoopback(benchmark::State &state)
{
    platform::setEchoServiceForTest(nullptr);
    if (!platform::echoPermissionProblem().isEmpty()) {
        state.SkipWithError(platform::echoPermissionProblem().toUtf8().constData());
        return;
    }
    platform::EchoService *real = &platform::echoService();
    RunFigures figures;
    for (auto _ : state)
        figures = runCycle(real, state.range(0), 0);
    state.counters["steps"] = double(figures.steps);
    state.counters["steps_per_s"] = figures.steps / figures.seconds;
    state.counters["steps_per_cpu_s"] = figures.steps / figures.cpuSeconds;
    state.counters["longest_gap_ms"] = figures.longestGapMs;
    state.counters["gaps_over_50ms"] = double(figures.gapsOver50Ms);
    state.counters["longest_gap_cpu_ms"] = figures.longestGapCpuMs;
    state.counters["maxrss_kb"] = double(maxRssKb());
}
BENCHMARK(BM_CycleLoopback)
    ->Arg(5 * DeviceCount)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_CycleMemory(benchmark::State &state)
{
    RunFigures figures;
    const qint64 steps = state.range(0);
    for (auto _ : state)
        figures = runCycle(nullptr, steps, steps / 10);
    state.counters["steps"] = double(figures.steps);
    state.counters["steps_per_s"] = figures.steps / figures.seconds;
    state.counters["steps_per_cpu_s"] = figures.steps / figures.cpuSeconds;
    state.counters["longest_gap_ms"] = figures.longestGapMs;
    state.counters["gaps_over_50ms"] = double(figures.gapsOver50Ms);
    state.counters["longest_gap_cpu_ms"] = figures.longestGapCpuMs;
    state.counters["maxrss_kb"] = double(maxRssKb());
    for (int i = 0; i < figures.rssKb.size(); ++i)
        state.counters[QStringLiteral("rss_kb_at_%1pct").arg((i + 1) * 10).toStdString()] =
            double(figures.rssKb[i]);
}
BENCHMARK(BM_CycleMemory)->Arg(1'000'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return bench::runWindowBenchmarks(argc, argv);
}
