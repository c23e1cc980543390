// The viewer on an inventory of 10,000 devices in 100 types, the largest type holding 1,000: the tree
// load from the click to the status bar, and the device list fill of the largest type with every row's
// last message. Each has a plain SQLite twin that reads the same rows with prepared queries.
// The progress bar's longest wait for a paint is reported as the counter paintGapMs. The load reads every
// device but makes a type's device nodes when the type is first opened: BM_ExpandLargestType times that
// first expansion of the largest type (its 1,000 nodes made and sorted).
#include "mainwindow/frView.h"
#include "resources_init.h"
#include "store/Schema.h"

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int Devices = 10000;
constexpr int Types = 100;
constexpr int LargestType = 1000;
constexpr int LargestTypeId = 1;

QString address(int i)
{
    return QStringLiteral("127.%1.%2.%3").arg(1 + i / 65536).arg((i / 256) % 256).arg(i % 256);
}

struct Inventory
{
    QTemporaryDir dir;
    QString path;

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
        sqlite3_prepare_v2(h, "INSERT INTO Devices (DeviceName) VALUES (?)", -1, &type, nullptr);
        for (int t = 0; t < Types; ++t) {
            const QByteArray name =
                QStringLiteral("Type %1").arg(Types - t, 3, 10, QLatin1Char('0')).toUtf8();
            sqlite3_bind_text(type, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(type);
            sqlite3_reset(type);
        }
        sqlite3_finalize(type);
        sqlite3_stmt *device = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO Domain1 (DeviceName, DeviceIP, PubID, DeviceMake, Status, Message) "
                           "VALUES (?, ?, ?, 'Make', ?, ?)",
                           -1, &device, nullptr);
        for (int i = 0; i < Devices; ++i) {
            // Type 1 takes every tenth device (1,000); the rest spread over the other 99 types.
            const int pubId = i % 10 == 0 ? LargestTypeId : 2 + i % (Types - 1);
            const QByteArray name =
                QStringLiteral("device-%1").arg((i * 7919) % Devices, 5, 10, QLatin1Char('0')).toUtf8();
            const QByteArray ip = address(i).toUtf8();
            const QByteArray message = QStringLiteral("Success -> %1 12:00:00 PM").arg(address(i)).toUtf8();
            sqlite3_bind_text(device, 1, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(device, 2, ip.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(device, 3, pubId);
            sqlite3_bind_text(device, 4, i % 7 ? "Alive" : "Dead", -1, SQLITE_STATIC);
            sqlite3_bind_text(device, 5, message.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(device);
            sqlite3_reset(device);
        }
        sqlite3_finalize(device);
        sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(h);
        QDir::setCurrent(dir.path());
    }
};

Inventory &inventory()
{
    static Inventory inv;
    return inv;
}

// Times the gaps between paints of the progress bar during one operation.
class PaintGaps final : public QObject
{
public:
    explicit PaintGaps(QWidget *bar) { bar->installEventFilter(this); }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
    }
    double finish()
    {
        note();
        return double(m_longest) / 1e6;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            note();
        return false;
    }

private:
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Viewer
{
    QLabel title{QStringLiteral("Bench Site")};
    frView view{&title};
    PaintGaps gaps{view.prgLoad};
    Viewer()
    {
        inventory();
        view.resize(561, 401);
        view.show();
    }
};

void BM_LoadDeviceTree(benchmark::State &state)
{
    Viewer viewer;
    double longestGap = 0;
    for (auto _ : state) {
        viewer.gaps.start();
        viewer.view.LoadDeviceTree();
        longestGap = std::max(longestGap, viewer.gaps.finish());
        if (viewer.view.sbrDB->text(1) != QLatin1String("name: Devices"))
            state.SkipWithError("the load did not reach the status bar");
    }
    state.counters["paintGapMs"] = longestGap;
    state.counters["devicesRead"] = Devices;
}
BENCHMARK(BM_LoadDeviceTree)->Unit(benchmark::kMillisecond);

void BM_PlainTreeQueries(benchmark::State &state)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(inventory().path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *types = nullptr;
    sqlite3_stmt *devices = nullptr;
    sqlite3_prepare_v2(h, "SELECT PubID, DeviceName FROM Devices ORDER BY rowid", -1, &types, nullptr);
    sqlite3_prepare_v2(h, "SELECT DeviceName, DeviceIP FROM Domain1 WHERE PubID = ? ORDER BY rowid", -1,
                       &devices, nullptr);
    for (auto _ : state) {
        int rows = 0;
        while (sqlite3_step(types) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(types, 1));
            sqlite3_bind_int64(devices, 1, sqlite3_column_int64(types, 0));
            while (sqlite3_step(devices) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(devices, 0));
                benchmark::DoNotOptimize(sqlite3_column_text(devices, 1));
                ++rows;
            }
            sqlite3_reset(devices);
        }
        sqlite3_reset(types);
        if (rows != Devices)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(types);
    sqlite3_finalize(devices);
    sqlite3_close(h);
}
BENCHMARK(BM_PlainTreeQueries)->Unit(benchmark::kMillisecond);

void BM_ExpandLargestType(benchmark::State &state)
{
    Viewer viewer;
    const QString key = QStringLiteral("%1 ID").arg(LargestTypeId);
    for (auto _ : state) {
        state.PauseTiming();
        viewer.view.LoadDeviceTree();
        QTreeWidgetItem *type = viewer.view.nodeByKey(key);
        state.ResumeTiming();
        viewer.view.tvwDB->expandItem(type);
        if (type->childCount() != LargestType)
            state.SkipWithError("wrong node count");
    }
}
BENCHMARK(BM_ExpandLargestType)->Unit(benchmark::kMillisecond);

void BM_FillDeviceList(benchmark::State &state)
{
    Viewer viewer;
    viewer.view.LoadDeviceTree();
    viewer.view.SetDeviceListColumns();
    double longestGap = 0;
    for (auto _ : state) {
        viewer.gaps.start();
        viewer.view.FillDeviceList(LargestTypeId);
        longestGap = std::max(longestGap, viewer.gaps.finish());
        if (viewer.view.lvwDB->topLevelItemCount() != LargestType)
            state.SkipWithError("wrong row count");
    }
    state.counters["paintGapMs"] = longestGap;
}
BENCHMARK(BM_FillDeviceList)->Unit(benchmark::kMillisecond);

void BM_PlainListQueries(benchmark::State &state)
{
    sqlite3 *h = nullptr;
    sqlite3_open_v2(inventory().path.toUtf8().constData(), &h, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *devices = nullptr;
    sqlite3_stmt *message = nullptr;
    sqlite3_prepare_v2(h, "SELECT DeviceName, DeviceIP, Status FROM Domain1 WHERE PubID = ? ORDER BY rowid",
                       -1, &devices, nullptr);
    sqlite3_prepare_v2(h, "SELECT Message FROM Domain1 WHERE DeviceIP = ? ORDER BY rowid LIMIT 1", -1,
                       &message, nullptr);
    for (auto _ : state) {
        int rows = 0;
        sqlite3_bind_int(devices, 1, LargestTypeId);
        while (sqlite3_step(devices) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(devices, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(devices, 2));
            sqlite3_bind_value(message, 1, sqlite3_column_value(devices, 1));
            if (sqlite3_step(message) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(message, 0));
            sqlite3_reset(message);
            ++rows;
        }
        sqlite3_reset(devices);
        if (rows != LargestType)
            state.SkipWithError("wrong row count");
    }
    sqlite3_finalize(devices);
    sqlite3_finalize(message);
    sqlite3_close(h);
}
BENCHMARK(BM_PlainListQueries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    initQuorvexResources();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
