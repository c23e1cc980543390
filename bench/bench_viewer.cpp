// The viewer on an inventory of 10,000 devices in 100 types, the largest type holding 1,000: the tree
// load from the click to the status bar, and the device list fill of the largest type with every row's
// last message. Each has a plain SQLite twin that reads the same rows with prepared queries.
// The progress bar's longest wait for a paint is reported as the counter paintGapMs; the counter
// vsPlain is a case's time over its twin's, the twin run right after each timed run. The load reads every
// device but makes a type's device nodes when the type is first opened: BM_ExpandLargestType times that
// first expansion of the largest type (its 1,000 nodes made and sorted). BM_FirstSight times what a
// person waits for from the load click to seeing the largest type's devices: the load, the opening of
// the largest type, the first paint of the tree, the click on the type that fills the list, and the
// list's first paint; its twin makes both plain reads. Every paired case reports wall and CPU ratios.
#include "mainwindow/frView.h"
#include "ProcessFigures.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/Schema.h"

#include <benchmark/benchmark.h>
#include <functional>
#include <optional>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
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

// The inventory's connection, held open by main() all the while, as the main window's data controls hold
// it in the program (so the viewer's load finds it open) and as the plain twins keep theirs.
std::shared_ptr<store::Database> heldConnection;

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

// The plain SQLite reads of the tree load: every type, then the name and address of its devices.
class PlainTree
{
public:
    PlainTree()
    {
        sqlite3_open_v2(inventory().path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT PubID, DeviceName FROM Devices ORDER BY rowid", -1, &m_types,
                           nullptr);
        sqlite3_prepare_v2(m_db, "SELECT DeviceName, DeviceIP FROM Domain1 WHERE PubID = ? ORDER BY rowid",
                           -1, &m_devices, nullptr);
    }
    ~PlainTree()
    {
        sqlite3_finalize(m_types);
        sqlite3_finalize(m_devices);
        sqlite3_close(m_db);
    }
    int run()
    {
        int rows = 0;
        while (sqlite3_step(m_types) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(m_types, 1));
            sqlite3_bind_int64(m_devices, 1, sqlite3_column_int64(m_types, 0));
            while (sqlite3_step(m_devices) == SQLITE_ROW) {
                benchmark::DoNotOptimize(sqlite3_column_text(m_devices, 0));
                benchmark::DoNotOptimize(sqlite3_column_text(m_devices, 1));
                ++rows;
            }
            sqlite3_reset(m_devices);
        }
        sqlite3_reset(m_types);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_types = nullptr;
    sqlite3_stmt *m_devices = nullptr;
};

// The plain SQLite reads of the list fill: the type's devices, and each one's first message by address.
class PlainList
{
public:
    PlainList()
    {
        sqlite3_open_v2(inventory().path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(m_db,
                           "SELECT DeviceName, DeviceIP, Status FROM Domain1 WHERE PubID = ? ORDER BY rowid",
                           -1, &m_devices, nullptr);
        sqlite3_prepare_v2(m_db, "SELECT Message FROM Domain1 WHERE DeviceIP = ? ORDER BY rowid LIMIT 1", -1,
                           &m_message, nullptr);
    }
    ~PlainList()
    {
        sqlite3_finalize(m_devices);
        sqlite3_finalize(m_message);
        sqlite3_close(m_db);
    }
    int run()
    {
        int rows = 0;
        sqlite3_bind_int(m_devices, 1, LargestTypeId);
        while (sqlite3_step(m_devices) == SQLITE_ROW) {
            benchmark::DoNotOptimize(sqlite3_column_text(m_devices, 0));
            benchmark::DoNotOptimize(sqlite3_column_text(m_devices, 2));
            sqlite3_bind_value(m_message, 1, sqlite3_column_value(m_devices, 1));
            if (sqlite3_step(m_message) == SQLITE_ROW)
                benchmark::DoNotOptimize(sqlite3_column_text(m_message, 0));
            sqlite3_reset(m_message);
            ++rows;
        }
        sqlite3_reset(m_devices);
        return rows;
    }

private:
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_devices = nullptr;
    sqlite3_stmt *m_message = nullptr;
};

// Runs the plain twin right after each timed run, outside the timing, so that the counter vsPlain (the
// time of the timed runs over the twin's) compares pairs taken moments apart: the machine's drift touches
// both alike.
template <typename Plain> class Pairs
{
public:
    explicit Pairs(benchmark::State &state) : m_state(state) {}
    void timed(const std::function<void()> &work)
    {
        QElapsedTimer clock;
        double cpu = bench::threadCpuSeconds();
        clock.start();
        work();
        m_ours += clock.nsecsElapsed();
        m_oursCpu += bench::threadCpuSeconds() - cpu;
        m_state.PauseTiming();
        cpu = bench::threadCpuSeconds();
        clock.restart();
        const int rows = m_plain.run();
        m_theirs += clock.nsecsElapsed();
        m_theirsCpu += bench::threadCpuSeconds() - cpu;
        benchmark::DoNotOptimize(rows);
        m_state.ResumeTiming();
    }
    ~Pairs()
    {
        m_state.counters["vsPlain"] = m_theirs ? double(m_ours) / double(m_theirs) : 0;
        m_state.counters["cpuVsPlain"] = m_theirsCpu > 0 ? m_oursCpu / m_theirsCpu : 0;
        m_state.counters["plainMs"] = double(m_theirs) / 1e6 / double(m_state.iterations());
    }

private:
    benchmark::State &m_state;
    Plain m_plain;
    qint64 m_ours = 0;
    qint64 m_theirs = 0;
    double m_oursCpu = 0;
    double m_theirsCpu = 0;
};

// Both plain reads of a first sight: the tree's and the list's.
struct PlainFirstSight
{
    PlainTree tree;
    PlainList list;
    int run() { return tree.run() + list.run(); }
};

void BM_LoadDeviceTree(benchmark::State &state)
{
    Viewer viewer;
    double longestGap = 0;
    {
        Pairs<PlainTree> pairs(state);
        for (auto _ : state) {
            viewer.gaps.start();
            pairs.timed([&] { viewer.view.LoadDeviceTree(); });
            longestGap = std::max(longestGap, viewer.gaps.finish());
            if (viewer.view.sbrDB->text(1) != QLatin1String("name: Devices"))
                state.SkipWithError("the load did not reach the status bar");
        }
    }
    state.counters["paintGapMs"] = longestGap;
    state.counters["devicesRead"] = Devices;
}
BENCHMARK(BM_LoadDeviceTree)->Unit(benchmark::kMillisecond);

void BM_PlainTreeQueries(benchmark::State &state)
{
    PlainTree plain;
    for (auto _ : state) {
        if (plain.run() != Devices)
            state.SkipWithError("wrong row count");
    }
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
    {
        Pairs<PlainList> pairs(state);
        for (auto _ : state) {
            viewer.gaps.start();
            pairs.timed([&] { viewer.view.FillDeviceList(LargestTypeId); });
            longestGap = std::max(longestGap, viewer.gaps.finish());
            if (viewer.view.lvwDB->topLevelItemCount() != LargestType)
                state.SkipWithError("wrong row count");
        }
    }
    state.counters["paintGapMs"] = longestGap;
}
BENCHMARK(BM_FillDeviceList)->Unit(benchmark::kMillisecond);

void BM_FirstSight(benchmark::State &state)
{
    std::optional<Viewer> viewer;
    const QString key = QStringLiteral("%1 ID").arg(LargestTypeId);
    {
        Pairs<PlainFirstSight> pairs(state);
        for (auto _ : state) {
            state.PauseTiming();
            viewer.reset(); // a fresh window: nothing of the last round is laid out or painted yet
            viewer.emplace();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            pairs.timed([&] {
                viewer->view.LoadDeviceTree();
                QTreeWidgetItem *type = viewer->view.nodeByKey(key);
                viewer->view.tvwDB->expandItem(type);
                viewer->view.tvwDB->setCurrentItem(type);
                benchmark::DoNotOptimize(viewer->view.tvwDB->grab());
                viewer->view.tvwDB_NodeClick(type);
                benchmark::DoNotOptimize(viewer->view.lvwDB->grab());
            });
            if (viewer->view.lvwDB->topLevelItemCount() != LargestType)
                state.SkipWithError("wrong row count");
        }
    }
}
BENCHMARK(BM_FirstSight)->Unit(benchmark::kMillisecond);

void BM_PlainListQueries(benchmark::State &state)
{
    PlainList plain;
    for (auto _ : state) {
        if (plain.run() != LargestType)
            state.SkipWithError("wrong row count");
    }
}
BENCHMARK(BM_PlainListQueries)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    initQuorvexResources();
    inventory();
    heldConnection = store::Database::open(QStringLiteral("quorvex.dat"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    heldConnection.reset();
    return 0;
}
