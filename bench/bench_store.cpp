// The store on a large inventory: 100,000 devices in 100 types. Each cursor benchmark has a plain
// SQLite twin that does the same reads with one prepared query, so the cursor's own cost shows.
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QTemporaryDir>
#include <random>
#include <sqlite3.h>
#include <sys/resource.h>

namespace {

constexpr int Devices = 100000;
constexpr int Types = 100;

QString address(int i)
{
    return QStringLiteral("127.%1.%2.%3").arg(1 + i / 65536).arg((i / 256) % 256).arg(i % 256);
}

struct Inventory
{
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<store::Database> db; // keeps the shared connection open between runs

    Inventory()
    {
        path = dir.filePath(QStringLiteral("quorvex.dat"));
        store::StoreError error;
        if (!store::createSchema(path, &error))
            qFatal("cannot create the inventory: %s", qPrintable(error.text));
        sqlite3 *h = nullptr;
        sqlite3_open(path.toUtf8().constData(), &h);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt *type = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO Devices (DeviceName, Comments) VALUES (?, 'bench')", -1, &type,
                           nullptr);
        for (int t = 0; t < Types; ++t) {
            const QByteArray name = QStringLiteral("Type %1").arg(t + 1).toUtf8();
            sqlite3_bind_text(type, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(type);
            sqlite3_reset(type);
        }
        sqlite3_finalize(type);
        sqlite3_stmt *device = nullptr;
        sqlite3_prepare_v2(
            h,
            "INSERT INTO Domain1 (DeviceName, DeviceIP, PubID, DeviceType, DeviceMake, DeviceLocation, "
            "InTestQue, Status, Message, UserName, UserDept, Comments) VALUES (?, ?, ?, ?, 'Make', "
            "'Server room', ?, 'Not Tested', 'Not Tested', 'A. User', 'Operations', 'bench row')",
            -1, &device, nullptr);
        std::mt19937 random(7);
        for (int i = 0; i < Devices; ++i) {
            // Names in an order unlike the insertion order, as a real inventory grows.
            const QByteArray name =
                QStringLiteral("device-%1").arg(random() % 1000000, 6, 10, QLatin1Char('0')).toUtf8();
            const QByteArray ip = address(i).toUtf8();
            sqlite3_bind_text(device, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(device, 2, ip.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(device, 3, 1 + i % Types);
            sqlite3_bind_text(device, 4, "Server", -1, SQLITE_STATIC);
            sqlite3_bind_text(device, 5, i % 3 ? "Yes" : "No", -1, SQLITE_STATIC);
            sqlite3_step(device);
            sqlite3_reset(device);
        }
        sqlite3_finalize(device);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        db = store::Database::open(path);
        if (!db)
            qFatal("cannot open the inventory");
    }
};

Inventory &inventory()
{
    static Inventory instance;
    return instance;
}

void reportMemory(benchmark::State &state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

// Opening the monitor's whole-table selection, as its Refresh does.
void StoreRefreshMonitorDevices(benchmark::State &state)
{
    auto &inv = inventory();
    for (auto _ : state) {
        auto rs = inv.db->OpenRecordset(store::Statements::monitorDevices());
        benchmark::DoNotOptimize(rs->RecordCount());
    }
    reportMemory(state);
}
BENCHMARK(StoreRefreshMonitorDevices)->Unit(benchmark::kMillisecond);

// The same selection of keys by one plain prepared query.
void PlainQueryMonitorKeys(benchmark::State &state)
{
    auto &inv = inventory();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(inv.db->handle(),
                       "SELECT rowid FROM Domain1 WHERE DeviceName IS NOT NULL ORDER BY rowid", -1, &s,
                       nullptr);
    for (auto _ : state) {
        std::vector<qint64> keys;
        while (sqlite3_step(s) == SQLITE_ROW)
            keys.push_back(sqlite3_column_int64(s, 0));
        sqlite3_reset(s);
        benchmark::DoNotOptimize(keys.size());
    }
    sqlite3_finalize(s);
    reportMemory(state);
}
BENCHMARK(PlainQueryMonitorKeys)->Unit(benchmark::kMillisecond);

// A full walk with MoveNext reading the three columns the monitor reads.
void StoreWalkMonitorDevices(benchmark::State &state)
{
    auto &inv = inventory();
    auto rs = inv.db->OpenRecordset(store::Statements::monitorDevices());
    const QString name = QStringLiteral("DeviceName"), ip = QStringLiteral("DeviceIP"),
                  queue = QStringLiteral("InTestQue");
    qint64 rows = 0;
    for (auto _ : state) {
        rs->MoveFirst();
        for (; !rs->EOF(); rs->MoveNext()) {
            benchmark::DoNotOptimize(rs->Fields(name));
            benchmark::DoNotOptimize(rs->Fields(ip));
            benchmark::DoNotOptimize(rs->Fields(queue));
            ++rows;
        }
    }
    state.SetItemsProcessed(rows);
    reportMemory(state);
}
BENCHMARK(StoreWalkMonitorDevices)->Unit(benchmark::kMillisecond);

// The same rows and columns read by one plain prepared query, turned into the same QVariants.
void PlainQueryMonitorDevices(benchmark::State &state)
{
    auto &inv = inventory();
    sqlite3 *h = inv.db->handle();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(
        h, "SELECT DeviceName, DeviceIP, InTestQue FROM Domain1 WHERE DeviceName IS NOT NULL ORDER BY rowid",
        -1, &s, nullptr);
    qint64 rows = 0;
    auto text = [s](int column) {
        return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(s, column)),
                                          sqlite3_column_bytes(s, column)));
    };
    for (auto _ : state) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            benchmark::DoNotOptimize(text(0));
            benchmark::DoNotOptimize(text(1));
            benchmark::DoNotOptimize(text(2));
            ++rows;
        }
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(rows);
    reportMemory(state);
}
BENCHMARK(PlainQueryMonitorDevices)->Unit(benchmark::kMillisecond);

// Refresh and walk together against the plain query: what one test cycle's reading costs.
void StoreRefreshAndWalk(benchmark::State &state)
{
    auto &inv = inventory();
    const QString name = QStringLiteral("DeviceName"), ip = QStringLiteral("DeviceIP"),
                  queue = QStringLiteral("InTestQue");
    for (auto _ : state) {
        auto rs = inv.db->OpenRecordset(store::Statements::monitorDevices());
        for (; !rs->EOF(); rs->MoveNext()) {
            benchmark::DoNotOptimize(rs->Fields(name));
            benchmark::DoNotOptimize(rs->Fields(ip));
            benchmark::DoNotOptimize(rs->Fields(queue));
        }
    }
    reportMemory(state);
}
BENCHMARK(StoreRefreshAndWalk)->Unit(benchmark::kMillisecond);

std::vector<QString> findTargets()
{
    std::mt19937 random(11);
    std::vector<QString> targets;
    for (int i = 0; i < 1000; ++i)
        targets.push_back(address(int(random() % Devices)));
    return targets;
}

// 1,000 FindFirst on DeviceIP over the whole table, as the device list does.
void StoreFindFirstDeviceIP(benchmark::State &state)
{
    auto &inv = inventory();
    auto rs = inv.db->OpenRecordset(store::Statements::allDevices());
    const auto targets = findTargets();
    rs->FindFirst(store::Statements::findDeviceIP(targets.front())); // builds the key map once
    for (auto _ : state) {
        for (const QString &target : targets) {
            rs->FindFirst(store::Statements::findDeviceIP(target));
            if (rs->NoMatch())
                state.SkipWithError("a device was not found");
        }
    }
    state.SetItemsProcessed(state.iterations() * qint64(targets.size()));
    reportMemory(state);
}
BENCHMARK(StoreFindFirstDeviceIP)->Unit(benchmark::kMillisecond);

void PlainQueryFindDeviceIP(benchmark::State &state)
{
    auto &inv = inventory();
    sqlite3_stmt *s = nullptr;
    sqlite3_prepare_v2(inv.db->handle(), "SELECT rowid FROM Domain1 WHERE DeviceIP = ?", -1, &s, nullptr);
    const auto targets = findTargets();
    for (auto _ : state) {
        for (const QString &target : targets) {
            const QByteArray text = target.toUtf8();
            sqlite3_bind_text(s, 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            if (sqlite3_step(s) != SQLITE_ROW)
                state.SkipWithError("a device was not found");
            sqlite3_reset(s);
        }
    }
    sqlite3_finalize(s);
    state.SetItemsProcessed(state.iterations() * qint64(targets.size()));
    reportMemory(state);
}
BENCHMARK(PlainQueryFindDeviceIP)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
