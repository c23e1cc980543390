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
#include <qcoro/qcorotask.h>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <sched.h>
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

bool makeInventory(const QString &file, const QStringList &addresses);

bool makeInventory(const QString &file)
{
    QStringList addresses;
    for (int i = 0; i < DeviceCount; ++i)
        addresses << deviceAddress(i);
    return makeInventory(file, addresses);
}

bool makeInventory(const QString &file, const QStringList &addresses)
{
    store::StoreError error;
    if (!store::createSchema(file, &error, true))
        return false;
    auto rs = store::Recordset::open(file, store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!rs)
        return false;
    for (int i = 0; i < addresses.size(); ++i) {
        if (!rs->AddNew() ||
            !rs->setField(QStringLiteral("DeviceName"),
                          QStringLiteral("dev%1").arg(i, 4, 10, QLatin1Char('0'))) ||
            !rs->setField(QStringLiteral("DeviceIP"), addresses[i]) ||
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
    // The monitor awaits its probes: pass them on awaited, as the real service does them.
    QCoro::Task<platform::EchoReply> sendEchoAsync(quint32 address, int ttl, QByteArray payload,
                                                   int timeoutMs) override
    {
        if (!m_inner)
            co_return sendEcho(address, ttl, payload, timeoutMs);
        ++count;
        if (onRequest)
            onRequest();
        co_return co_await m_inner->sendEchoAsync(address, ttl, payload, timeoutMs);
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
RunFigures runCycle(platform::EchoService *inner, qint64 steps, qint64 checkpoint,
                    const QStringList &addresses = {})
{
    RunFigures figures;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    if (addresses.isEmpty() ? !makeInventory(QStringLiteral("quorvex.dat"))
                            : !makeInventory(QStringLiteral("quorvex.dat"), addresses)) {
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
// Silent devices need a network where requests go out and nothing comes back: the benchmark moves
// into a network namespace of its own, with loopback up and a veth pair, one end holding
// 198.51.100.1/24. Devices 198.51.100.x are silent; 127.0.0.x answer.
bool enterSilentNetwork(QString *problem)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        *problem = QStringLiteral("cannot make a network namespace (needs root)");
        return false;
    }
    QStringList steps = {QStringLiteral("link set lo up"),
                         QStringLiteral("link add qvxa type veth peer name qvxb"),
                         QStringLiteral("addr add 198.51.100.1/24 dev qvxa"),
                         QStringLiteral("link set qvxa up"), QStringLiteral("link set qvxb up")};
    // Frames for the devices go to a hardware address nobody has: the far end drops them.
    for (int i = 2; i <= 21; ++i)
        steps << QStringLiteral("neigh add 198.51.100.%1 lladdr 02:00:00:00:00:01 dev qvxa nud permanent")
                     .arg(i);
    for (const QString &step : steps) {
        if (QProcess::execute(QStringLiteral("ip"), step.split(QLatin1Char(' '))) != 0) {
            *problem = QStringLiteral("ip %1 failed").arg(step);
            return false;
        }
    }
    return true;
}

// One pass over 20 silent and 20 answering devices, alternating, at interval 0: the longest time the
// window goes without a turn while 20 probes wait their 1800 ms out.
void BM_CycleSilentDevices(benchmark::State &state)
{
    static QString problem;
    static const bool ready = enterSilentNetwork(&problem);
    platform::setEchoServiceForTest(nullptr);
    if (!ready || !platform::echoPermissionProblem().isEmpty()) {
        state.SkipWithError(qPrintable(ready ? platform::echoPermissionProblem() : problem));
        return;
    }
    QStringList addresses;
    for (int i = 1; i <= 20; ++i)
        addresses << QStringLiteral("198.51.100.%1").arg(i + 1) << QStringLiteral("127.0.0.%1").arg(i);
    platform::EchoService *real = &platform::echoService();
    RunFigures figures;
    for (auto _ : state)
        figures = runCycle(real, addresses.size(), 0, addresses);
    state.counters["probes"] = double(figures.steps);
    state.counters["seconds"] = figures.seconds;
    state.counters["longest_gap_ms"] = figures.longestGapMs;
    state.counters["gaps_over_50ms"] = double(figures.gapsOver50Ms);
    state.counters["longest_gap_cpu_ms"] = figures.longestGapCpuMs;
}

BENCHMARK(BM_CycleSilentDevices)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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
