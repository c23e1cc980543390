// The network map of 1,000 devices: a core router, 10 routers behind it, 90 switches behind those, 720
// devices behind the switches and 179 devices of no parent.
// - BM_Layout: Graphviz's dot layout of the devices and links alone.
// - BM_OpenMap: the window from nothing to its first paint: the devices read from the file, the layout,
//   the scene built, the view painted.
// - BM_StateRepaint: one node's state changed (Alive <-> Dead, a different node each time) until the
//   view has painted it, through the program's own path (the scene's update, the view's paint event);
//   the counter paintedShare is the share of the viewport that the paint covered.
// - BM_FullRepaint, the reference: the whole viewport repainted, as a full-scene update would.
// The two repaint cases run with the map as it opens (/0: half size, its top in view) and zoomed out to
// show all 1,000 nodes (/1).
#include "mainwindow/frmNetworkMap.h"
#include "resources_init.h"
#include "store/DeviceWatch.h"
#include "store/Schema.h"
#include "WindowBenchMain.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <sqlite3.h>

namespace {

constexpr int Devices = 1000;

// The parent of device i (0-based), or -1.
int parentOf(int i)
{
    if (i == 0)
        return -1;
    if (i <= 10)
        return 0;
    if (i <= 100)
        return 1 + (i - 11) / 9;
    if (i <= 820)
        return 11 + (i - 101) / 8;
    return -1;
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
        sqlite3_exec(h, store::WatchTables, nullptr, nullptr, nullptr);
        sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_exec(h, "INSERT INTO Devices (DeviceName) VALUES ('Routers'), ('Switches'), ('Servers')",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt *device = nullptr;
        sqlite3_prepare_v2(h,
                           "INSERT INTO Domain1 (DeviceID, DeviceName, DeviceIP, PubID, DeviceType, Status) "
                           "VALUES (?, ?, ?, ?, ?, 'Alive')",
                           -1, &device, nullptr);
        sqlite3_stmt *watch = nullptr;
        sqlite3_prepare_v2(h, "INSERT INTO DeviceWatch (DeviceID, ParentID) VALUES (?, ?)", -1, &watch,
                           nullptr);
        for (int i = 0; i < Devices; ++i) {
            const QByteArray name = QStringLiteral("device-%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8();
            const QByteArray ip = QStringLiteral("127.0.%1.%2").arg(i / 256).arg(i % 256).toUtf8();
            const int type = i <= 10 ? 1 : i <= 100 ? 2 : 3;
            sqlite3_bind_int(device, 1, i + 1);
            sqlite3_bind_text(device, 2, name.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(device, 3, ip.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(device, 4, type);
            sqlite3_bind_text(device, 5,
                              type == 1   ? "Router"
                              : type == 2 ? "Switch"
                                          : "Server",
                              -1, SQLITE_STATIC);
            sqlite3_step(device);
            sqlite3_reset(device);
            if (parentOf(i) >= 0) {
                sqlite3_bind_int(watch, 1, i + 1);
                sqlite3_bind_int(watch, 2, parentOf(i) + 1);
                sqlite3_step(watch);
                sqlite3_reset(watch);
            }
        }
        sqlite3_finalize(device);
        sqlite3_finalize(watch);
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

// Counts the viewport's paints and the area they covered.
class PaintWatch final : public QObject
{
public:
    int paints = 0;
    qint64 area = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            const QRect r = static_cast<QPaintEvent *>(event)->region().boundingRect();
            area += qint64(r.width()) * r.height();
        }
        return false;
    }
};

// The map as it opens (argument 0: at half size, the top of the map in view), or zoomed out to show
// all of it (argument 1).
std::unique_ptr<frmNetworkMap> openMap(int wholeMap = 0)
{
    auto map = std::make_unique<frmNetworkMap>(inventory().path);
    map->resize(1280, 800);
    map->show();
    if (wholeMap)
        map->vwMap->fitInView(map->scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
    map->vwMap->viewport()->repaint();
    return map;
}

void BM_Layout(benchmark::State &state)
{
    std::vector<qint64> ids;
    std::vector<std::pair<qint64, qint64>> links;
    for (int i = 0; i < Devices; ++i) {
        ids.push_back(i + 1);
        if (parentOf(i) >= 0)
            links.emplace_back(parentOf(i) + 1, i + 1);
    }
    for (auto _ : state) {
        QString problem;
        const QHash<qint64, QPointF> placed = mainwindow::layOutMap(ids, links, &problem);
        if (placed.size() != Devices)
            state.SkipWithError(qPrintable(QStringLiteral("layout failed: ") + problem));
    }
    state.counters["devices"] = Devices;
}
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenMap(benchmark::State &state)
{
    inventory();
    for (auto _ : state) {
        std::unique_ptr<frmNetworkMap> map = openMap();
        state.PauseTiming();
        if (map->scene()->items().size() < Devices)
            state.SkipWithError("the map is missing nodes");
        map.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenMap)->Unit(benchmark::kMillisecond)->Iterations(5);

// The nodes the view shows, to change the state of.
std::vector<mainwindow::MapNode *> visibleNodes(frmNetworkMap *map)
{
    std::vector<mainwindow::MapNode *> nodes;
    const QRectF shown = map->vwMap->mapToScene(map->vwMap->viewport()->rect()).boundingRect();
    for (QGraphicsItem *item : map->scene()->items(shown, Qt::ContainsItemBoundingRect))
        if (auto *node = qgraphicsitem_cast<mainwindow::MapNode *>(item))
            nodes.push_back(node);
    return nodes;
}

void BM_StateRepaint(benchmark::State &state)
{
    inventory();
    std::unique_ptr<frmNetworkMap> map = openMap(int(state.range(0)));
    QApplication::processEvents();
    const std::vector<mainwindow::MapNode *> nodes = visibleNodes(map.get());
    if (nodes.empty()) {
        state.SkipWithError("no node in view");
        return;
    }
    PaintWatch watch;
    map->vwMap->viewport()->installEventFilter(&watch);
    size_t next = 0;
    qint64 area = 0;
    for (auto _ : state) {
        mainwindow::MapNode *node = nodes[next++ % nodes.size()];
        watch.paints = 0;
        watch.area = 0;
        node->setState(node->state() == monitor::WatchState::Dead ? monitor::WatchState::Alive
                                                                  : monitor::WatchState::Dead);
        // The scene's update and the view's paint arrive as events, as they do in the program.
        QElapsedTimer limit;
        limit.start();
        while (watch.paints == 0 && limit.elapsed() < 1000)
            QApplication::processEvents();
        if (watch.paints == 0)
            state.SkipWithError("the view did not paint");
        area += watch.area;
    }
    const QSize viewport = map->vwMap->viewport()->size();
    state.counters["paintedShare"] =
        double(area) / double(state.iterations()) / (double(viewport.width()) * viewport.height());
    state.counters["nodesInView"] = double(nodes.size());
}
BENCHMARK(BM_StateRepaint)->Unit(benchmark::kMillisecond)->Iterations(50)->Arg(0)->Arg(1);

void BM_FullRepaint(benchmark::State &state)
{
    inventory();
    std::unique_ptr<frmNetworkMap> map = openMap(int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state)
        map->vwMap->viewport()->repaint();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond)->Iterations(50)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char **argv)
{
    initQuorvexResources();
    return bench::runWindowBenchmarks(argc, argv);
}
