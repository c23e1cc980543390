#include "ProbeMain.h"

#include "monitor/HistoryRecorder.h"
#include "monitor/MonitorEngine.h"
#include "monitor/MonitorWatch.h"
#include "platform/EchoService.h"
#include "probe/DeviceBoard.h"
#include "probe/HeadlessMonitor.h"
#include "probe/ProbeEndpoints.h"
#include "store/Database.h"
#include "store/HistoryStore.h"

#include <csignal>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <sys/socket.h>
#include <unistd.h>

namespace probe {

namespace {

const QString InventoryName = QStringLiteral("quorvex.dat");
const QString DefaultListen = QStringLiteral("127.0.0.1:9310");

const char Usage[] =
    "usage: quorvex-probe [--data-folder [DIR]] [--listen ADDRESS:PORT] [--token-file FILE]\n\n"
    "Watches the devices of quorvex.dat without windows: every device queued for testing is probed\n"
    "once per interval of the inventory's first domain, many at a time; Status and Message are\n"
    "written, and every result kept in quorvex-history.dat, as the desktop program does. The state\n"
    "and the history are served over HTTP for Prometheus and others.\n\n"
    "  --data-folder [DIR]     work in DIR, or without DIR in $QUORVEX_HOME or else\n"
    "                          ~/.local/share/quorvex; by default in the current folder\n"
    "  --listen ADDRESS:PORT   where to serve /metrics, /api/v1/status, /api/v1/history\n"
    "                          and /healthz (default 127.0.0.1:9310)\n"
    "  --token-file FILE       a file (mode 0600) holding the bearer token that every request\n"
    "                          must carry; required unless ADDRESS is a loopback address\n"
    "  --version               print the version\n"
    "  --help                  print this text\n";

int s_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(s_signalPipe[1], &byte, 1);
}

struct Options
{
    QString folder; // empty: the current folder
    QString listen = DefaultListen;
    QString tokenFile;
};

QString userDataFolder()
{
    const QString home = qEnvironmentVariable("QUORVEX_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/quorvex"));
}

// Reads the options; -1 to go on, otherwise the exit status.
int parseOptions(const QStringList &arguments, Options *options, QTextStream &out, QTextStream &err)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &word = arguments.at(i);
        const bool hasValue =
            i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(QLatin1String("--"));
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            out << Usage << Qt::flush;
            return 0;
        }
        if (word == QLatin1String("--version")) {
            out << "quorvex-probe 1.03\n" << Qt::flush;
            return 0;
        }
        if (word == QLatin1String("--data-folder")) {
            options->folder = hasValue ? arguments.at(++i) : userDataFolder();
        } else if (word == QLatin1String("--listen") && hasValue) {
            options->listen = arguments.at(++i);
        } else if (word == QLatin1String("--token-file") && hasValue) {
            options->tokenFile = arguments.at(++i);
        } else {
            err << "quorvex-probe: unknown or incomplete option " << word << "\n" << Usage << Qt::flush;
            return 2;
        }
    }
    return -1;
}

} // namespace

int runProbe(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvex"));
    QTextStream out(stdout);
    QTextStream err(stderr);

    Options options;
    if (const int status = parseOptions(QCoreApplication::arguments(), &options, out, err); status >= 0)
        return status;

    QHostAddress address;
    quint16 port = 0;
    QString error;
    if (!parseListenAddress(options.listen, &address, &port, &error)) {
        err << "quorvex-probe: " << error << "\n" << Qt::flush;
        return 2;
    }
    QByteArray token;
    if (!options.tokenFile.isEmpty() && !readTokenFile(options.tokenFile, &token, &error)) {
        err << "quorvex-probe: " << error << "\n" << Qt::flush;
        return 1;
    }
    if (!options.folder.isEmpty() && !QDir::setCurrent(options.folder)) {
        err << "quorvex-probe: cannot work in " << options.folder << "\n" << Qt::flush;
        return 1;
    }

    store::StoreError openError;
    std::shared_ptr<store::Database> db = store::Database::open(InventoryName, &openError);
    if (!db || db->tableName(QStringLiteral("Domain1")).isEmpty()) {
        err << "quorvex-probe: " << QDir::current().absoluteFilePath(InventoryName)
            << " is not an inventory Quorvex can use"
            << (openError.text.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(openError.text))
            << ". Check it with: quorvex-db check quorvex.dat\n"
            << Qt::flush;
        return 1;
    }
    const QString permission = platform::echoPermissionProblem();
    if (!permission.isEmpty())
        err << "quorvex-probe: " << permission << "\n" << Qt::flush;

    DeviceBoard board;
    if (!board.load(*db, &error)) {
        err << "quorvex-probe: the devices cannot be read: " << error << "\n" << Qt::flush;
        return 1;
    }
    ProbeEndpoints endpoints(&board, token);
    if (!endpoints.listen(address, port, &error)) {
        err << "quorvex-probe: " << error << "\n" << Qt::flush;
        return 1;
    }

    HeadlessDomain domain(db, &err);
    monitor::MonitorEngine engine;
    engine.setDomainTimingSource(&domain);
    engine.setFailureAlarms(&domain);
    engine.setSchedule(monitor::MonitorEngine::Schedule::Parallel);
    QObject::connect(&engine, &monitor::MonitorEngine::deviceReported, &board, &DeviceBoard::report);
    // Every result goes into quorvex-history.dat beside the inventory, as in the desktop program, and
    // /api/v1/history reads it from there.
    monitor::HistoryRecorder history(store::HistoryStore::besideInventory(db->fileName()));
    QObject::connect(&engine, &monitor::MonitorEngine::deviceReported, &history,
                     &monitor::HistoryRecorder::record);
    QObject::connect(&history, &monitor::HistoryRecorder::historyLost, &app, [&err](const QString &why) {
        err << "quorvex-probe: history is not being kept: " << why << "\n" << Qt::flush;
    });
    endpoints.setHistory(&history);
    QObject::connect(&engine, &monitor::MonitorEngine::passChanged, &board,
                     [&] { board.setLastPassMs(engine.passState().lastPassMs); });

    // Outages begin and end on standard output, one line each, for the journal.
    monitor::MonitorWatch watch;
    QObject::connect(&engine, &monitor::MonitorEngine::runStateChanged, &watch,
                     &monitor::MonitorWatch::runStateChanged);
    QObject::connect(&engine, &monitor::MonitorEngine::deviceTested, &watch,
                     &monitor::MonitorWatch::deviceTested);
    watch.setOutagesFromEvents(true);
    QObject::connect(&engine, &monitor::MonitorEngine::deviceEvent, &watch,
                     &monitor::MonitorWatch::deviceEvent);
    QObject::connect(&watch, &monitor::MonitorWatch::deviceDown, &app,
                     [&out](const QString &name, const QString &deviceAddress, const QString &message) {
                         out << "down: " << name << " (" << deviceAddress << "): " << message << "\n"
                             << Qt::flush;
                     });
    QObject::connect(&watch, &monitor::MonitorWatch::deviceBack, &app,
                     [&out](const QString &name, const QString &deviceAddress, const QString &message) {
                         out << "up: " << name << " (" << deviceAddress << "): " << message << "\n"
                             << Qt::flush;
                     });

    // Devices added, renamed or removed in the file show on the board within half a minute.
    QTimer reload;
    QObject::connect(&reload, &QTimer::timeout, &board, [&] { board.load(*db); });
    reload.start(30'000);

    // SIGTERM and SIGINT end the run cleanly: the rows the monitor wrote are checkpointed into the file.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s_signalPipe) != 0) {
        err << "quorvex-probe: cannot watch for signals\n" << Qt::flush;
        return 1;
    }
    QSocketNotifier signalNotifier(s_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [&] {
        char byte;
        [[maybe_unused]] const auto got = ::read(s_signalPipe[0], &byte, 1);
        engine.Stop();
        QCoreApplication::quit();
    });
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

    out << "quorvex-probe: watching " << board.queuedCount() << " of " << board.devices().size()
        << " devices of " << db->fileName() << ", serving http://"
        << (address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]")
                                                                : QStringLiteral("%1"))
               .arg(address.toString())
        << ":" << endpoints.port() << "/metrics\n"
        << Qt::flush;
    engine.Start();
    const int status = QCoreApplication::exec();
    history.flush();
    store::Database::checkpointAll();
    out << "quorvex-probe: stopped\n" << Qt::flush;
    return status;
}

} // namespace probe
