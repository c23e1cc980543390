// The time from a device turning Dead (the monitor's verdict, as MonitorWatch reports it) to the
// server's acceptance of the notification: an aiosmtpd server with STARTTLS and AUTH LOGIN, and a
// python3 http.server webhook, both on loopback. Each iteration is one outage: Dead, then back.
#include "dbtool/DbTool.h"
#include "monitor/MonitorWatch.h"
#include "monitor/NotificationCenter.h"
#include "monitor/NotifyMessage.h"
#include "NotifyServers.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void measure(benchmark::State &state, bool email)
{
    QTemporaryDir folder;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(folder.path()));
    const QString file = folder.filePath(QStringLiteral("quorvex.dat"));
    dbtool::createEmpty(file, false);
    testsupport::SmtpServer smtp({});
    testsupport::HttpServer http;
    QString error;
    if (!(email ? smtp.start(&error) : http.start(&error))) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    monitor::NotifyChannel c;
    c.name = QStringLiteral("bench");
    c.events = int(monitor::NotifyKind::Down);
    if (email) {
        c.server = QStringLiteral("127.0.0.1");
        c.port = smtp.port();
        c.selfSigned = true;
        c.login = QStringLiteral("alice");
        c.password = QStringLiteral("pa55-Wörd!");
        c.sender = QStringLiteral("monitor@example.com");
        c.recipients = {QStringLiteral("dana@example.com")};
    } else {
        c.kind = monitor::NotifyChannel::Kind::Webhook;
        c.url = http.url();
        c.body = monitor::webhookPresetBody(monitor::WebhookPreset::Json);
    }
    if (!monitor::ChannelStore::open(file)->save(c, &error)) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    monitor::NotificationCenter center(file);
    // One outage after another: each goes out alone, not in the digest that would gather them.
    monitor::NotificationCenter::Rules rules;
    rules.digestAfter = 1'000'000;
    center.setRules(rules);
    monitor::MonitorWatch watch;
    center.follow(&watch);
    watch.runStateChanged(true);
    std::vector<double> ms;
    int n = 0;
    for (auto _ : state) {
        QEventLoop loop;
        QElapsedTimer clock;
        QObject::connect(&center, &monitor::NotificationCenter::delivered, &loop, &QEventLoop::quit);
        QString failure;
        QObject::connect(&center, &monitor::NotificationCenter::attemptFailed, &loop,
                         [&](qint64, const QString &answer) {
                             failure = answer;
                             loop.exit(1);
                         });
        QTimer::singleShot(20000, &loop, [&] { loop.exit(2); });
        const QString name = QStringLiteral("device-%1").arg(++n);
        clock.start();
        watch.deviceTested(name, QStringLiteral("127.0.0.1"), QStringLiteral("Dead"),
                           QStringLiteral("Device Error"));
        if (loop.exec() != 0) {
            state.SkipWithError(qPrintable(QStringLiteral("the notification did not arrive: %1 (%2 queued)")
                                               .arg(failure)
                                               .arg(center.queued())));
            return;
        }
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        watch.deviceTested(name, QStringLiteral("127.0.0.1"), QStringLiteral("Alive"), QString());
    }
    std::sort(ms.begin(), ms.end());
    state.counters["min_ms"] = ms.front();
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["max_ms"] = ms.back();
}

void BM_DeadToSmtpServer(benchmark::State &state)
{
    measure(state, true);
}
void BM_DeadToWebhookServer(benchmark::State &state)
{
    measure(state, false);
}

} // namespace

BENCHMARK(BM_DeadToSmtpServer)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeadToWebhookServer)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
