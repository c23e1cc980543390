// Importing a 100,000-line CSV file with `quorvex-db import`, end to end as a person runs it, beside
// sqlite3's own .import of the same file into a plain table (no checks, no indexes, no duplicates
// test): the floor of reading CSV into SQLite; and beside the same rows put into the inventory's own
// table by sqlite3 alone. Both run as child processes, so that each one's peak
// memory (the child's maximum resident set) is its own. QUORVEX_DB names the quorvex-db to run.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char **environ;

namespace {

constexpr int Lines = 100000;

struct Files
{
    QTemporaryDir dir;
    std::string csv = dir.filePath(QStringLiteral("devices.csv")).toStdString();
    std::string inventory = dir.filePath(QStringLiteral("inv.dat")).toStdString();
    std::string plain = dir.filePath(QStringLiteral("plain.db")).toStdString();

    Files()
    {
        QFile file(QString::fromStdString(csv));
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the CSV file");
        QByteArray text = "hostname,ip address,vendor,model,building,room,asset tag,notes\n";
        for (int i = 0; i < Lines; ++i) {
            text +=
                QStringLiteral("host-%1,10.%2.%3.%4,Vendor %5,Model %6,North,%7,QA-%1,\"rack %8, shelf 2\"\n")
                    .arg(i)
                    .arg(1 + i / 65536)
                    .arg((i / 256) % 256)
                    .arg(i % 256)
                    .arg(i % 17)
                    .arg(i % 101)
                    .arg(100 + i % 400)
                    .arg(i % 40)
                    .toUtf8();
        }
        file.write(text);
    }
};

Files &files()
{
    static Files f;
    return f;
}

struct Child
{
    int status = -1;
    long maxRssKb = 0;
    double cpuSeconds = 0; // user and system: the machine may be shared, and this is what the work cost
};

// Runs a program through GNU time, which forks it from its own small process: a child spawned from
// this one would count this process's memory at the spawn into its peak.
Child run(const std::vector<std::string> &arguments)
{
    const std::string figures = files().dir.filePath(QStringLiteral("figures")).toStdString();
    std::vector<std::string> command = {"/usr/bin/time", "-f", "%M %U %S", "-o", figures};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (const std::string &a : command)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Child child;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        QFile file(QString::fromStdString(figures));
        if (file.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> words = file.readAll().trimmed().split(' ');
            child.maxRssKb = words.value(0).toLong();
            child.cpuSeconds = words.value(1).toDouble() + words.value(2).toDouble();
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::string quorvexDb()
{
    const char *path = std::getenv("QUORVEX_DB");
    return path ? path : "quorvex-db";
}

// Times `command` once per iteration, on a new inventory made first when `inventory` is set (else after
// removing `fresh`), and reports the child's peak memory and CPU time.
void timeChild(benchmark::State &state, bool inventory, const std::string &fresh,
               const std::vector<std::string> &command)
{
    long peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(QString::fromStdString(fresh));
        if (inventory && run({quorvexDb(), "init", fresh}).status != 0)
            state.SkipWithError("quorvex-db init failed (set QUORVEX_DB)");
        state.ResumeTiming();
        const Child child = run(command);
        if (child.status != 0)
            state.SkipWithError("the import failed (is the sqlite3 program installed?)");
        peak = std::max(peak, child.maxRssKb);
        cpu += child.cpuSeconds;
    }
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.counters["child_cpu_s"] = cpu / double(state.iterations());
    state.counters["lines/s"] =
        benchmark::Counter(double(Lines), benchmark::Counter::kIsIterationInvariantRate);
}

void QuorvexDbImport(benchmark::State &state)
{
    Files &f = files();
    timeChild(state, true, f.inventory, {quorvexDb(), "import", f.inventory, "--csv", f.csv});
}
BENCHMARK(QuorvexDbImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void Sqlite3PlainImport(benchmark::State &state)
{
    Files &f = files();
    timeChild(state, false, f.plain, {"sqlite3", f.plain, ".mode csv", ".import " + f.csv + " devices"});
}
BENCHMARK(Sqlite3PlainImport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The same rows into the inventory's own table, with its width checks and its three indexes (SQLite's
// built-in NOCASE), in one statement: the floor for what the import stores.
void Sqlite3IntoInventory(benchmark::State &state)
{
    Files &f = files();
    timeChild(
        state, true, f.inventory,
        {"sqlite3", f.inventory, ".mode csv", ".import " + f.csv + " incoming",
         "INSERT INTO Domain1 (DeviceName, DeviceIP, DeviceMFG, DeviceModel, Comments, PubID, DeviceType, "
         "DeviceMake, InTestQue, Status, Message) SELECT hostname, [ip address], vendor, model, notes, 1, "
         "'1', 'N/A', 'No', 'Not Tested', 'Not Tested' FROM incoming",
         "DROP TABLE incoming"});
}
BENCHMARK(Sqlite3IntoInventory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

BENCHMARK_MAIN();
