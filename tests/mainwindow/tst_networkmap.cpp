#include "editors/frDeviceInfo.h"
#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/frmNetworkMap.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "monitor/MonitorEngine.h"
#include "MonitorFakes.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

using mainwindow::MapEdge;
using mainwindow::MapNode;
using monitor::WatchState;

// The network map over a small inventory: a router with a switch and a printer behind it, two PCs
// behind the switch, and a device of no parent. Live states come from reports and from a real parallel
// run in the test's own network namespace (127.0.0.x answers; 203.0.113.x has an unreachable route).

namespace {

QString &networkProblem()
{
    static QString problem;
    return problem;
}

QString makeNetwork()
{
    return testsupport::enterRootNetwork({QStringLiteral("route add unreachable 203.0.113.0/24")});
}

class FixedTiming final : public monitor::DomainTimingSource
{
public:
    monitor::DomainTiming domainTiming() const override
    {
        return {QStringLiteral("1"), QStringLiteral("0.5")};
    }
};

QList<MapNode *> nodesOf(QGraphicsScene *scene)
{
    QList<MapNode *> nodes;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items)
        if (auto *node = qgraphicsitem_cast<MapNode *>(item))
            nodes << node;
    return nodes;
}

// Each edge as "parent>child" by name, sorted.
QStringList edgesOf(QGraphicsScene *scene)
{
    QStringList edges;
    const QList<QGraphicsItem *> items = scene->items();
    for (QGraphicsItem *item : items)
        if (auto *edge = qgraphicsitem_cast<MapEdge *>(item))
            edges << edge->parentNode()->name() + QLatin1Char('>') + edge->childNode()->name();
    edges.sort();
    return edges;
}

} // namespace

class TestNetworkMap : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    QHash<QString, qint64> m_ids; // DeviceID by name
    QPointer<frmNetworkMap> m_map;

    void addDevice(const QString &name, const QString &address, const QString &type,
                   const QString &status = {})
    {
        QList<std::pair<QString, QVariant>> row{{QStringLiteral("DeviceName"), name},
                                                {QStringLiteral("DeviceIP"), address},
                                                {QStringLiteral("PubID"), 1},
                                                {QStringLiteral("DeviceType"), type},
                                                {QStringLiteral("InTestQue"), QStringLiteral("Yes")}};
        if (!status.isEmpty())
            row.append({QStringLiteral("Status"), status});
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Domain1"), row) != 0);
    }

    void setParent(const QString &child, const QString &parent)
    {
        std::shared_ptr<store::Database> db = store::Database::open(QStringLiteral("quorvex.dat"));
        QVERIFY(db);
        store::DeviceWatch watch = store::loadWatch(*db, m_ids.value(child));
        watch.deviceId = m_ids.value(child);
        watch.parentId = parent.isEmpty() ? 0 : m_ids.value(parent);
        store::StoreError error;
        QVERIFY2(store::saveWatch(*db, watch, &error), qPrintable(error.text));
    }

    // The fixture: six devices, four links; `lastAddress` is the sixth device's address.
    void makeFixture(const QString &lastAddress = QStringLiteral("127.0.0.6"))
    {
        QVERIFY(testsupport::createInventory());
        addDevice(QStringLiteral("router"), QStringLiteral("127.0.0.1"), QStringLiteral("Router"),
                  QStringLiteral("Dead"));
        addDevice(QStringLiteral("switch"), QStringLiteral("127.0.0.2"), QStringLiteral("Switch"),
                  QStringLiteral("Alive"));
        addDevice(QStringLiteral("pc-a"), QStringLiteral("127.0.0.3"), QStringLiteral("PC"));
        addDevice(QStringLiteral("pc-b"), QStringLiteral("127.0.0.4"), QStringLiteral("PC"));
        addDevice(QStringLiteral("printer"), QStringLiteral("127.0.0.5"), QStringLiteral("Printer"));
        addDevice(QStringLiteral("lone"), lastAddress, QStringLiteral("Server"));
        const QList<QVariantMap> rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"), {QStringLiteral("DeviceID"), QStringLiteral("DeviceName")});
        for (const QVariantMap &row : rows)
            m_ids.insert(row.value(QStringLiteral("DeviceName")).toString(),
                         row.value(QStringLiteral("DeviceID")).toLongLong());
        QCOMPARE(m_ids.size(), 6);
        setParent(QStringLiteral("switch"), QStringLiteral("router"));
        setParent(QStringLiteral("printer"), QStringLiteral("router"));
        setParent(QStringLiteral("pc-a"), QStringLiteral("switch"));
        setParent(QStringLiteral("pc-b"), QStringLiteral("switch"));
    }

    frmNetworkMap *openMap()
    {
        m_map = new frmNetworkMap(QStringLiteral("quorvex.dat"));
        m_map->resize(900, 600);
        m_map->show();
        return m_map;
    }

    MapNode *node(const QString &name) const { return m_map ? m_map->node(m_ids.value(name)) : nullptr; }

    monitor::DeviceResult report(const QString &name, WatchState state, const QString &behind = {}) const
    {
        monitor::DeviceResult result;
        result.deviceId = m_ids.value(name);
        result.name = name;
        result.address = node(name)->address();
        result.state = state;
        result.status = state == WatchState::Alive ? QStringLiteral("Alive") : QStringLiteral("Dead");
        result.behindId = m_ids.value(behind);
        return result;
    }

    static QHash<qint64, QPointF> savedPlaces()
    {
        QHash<qint64, QPointF> places;
        std::shared_ptr<store::Database> db = store::Database::open(QStringLiteral("quorvex.dat"));
        const QHash<qint64, store::DeviceWatch> watches = store::loadWatches(*db);
        for (const store::DeviceWatch &watch : watches)
            if (watch.mapPosition)
                places.insert(watch.deviceId, *watch.mapPosition);
        return places;
    }

    // Drags a node by the mouse through the view's viewport.
    void drag(MapNode *target, const QPoint &by)
    {
        QWidget *viewport = m_map->vwMap->viewport();
        m_map->vwMap->ensureVisible(target, 100, 100);
        const QPoint from = m_map->vwMap->mapFromScene(target->pos());
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        for (int step = 1; step <= 4; ++step) {
            QMouseEvent move(QEvent::MouseMove, from + by * step / 4,
                             viewport->mapToGlobal(from + by * step / 4), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(viewport, &move);
        }
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + by);
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        qRegisterMetaType<monitor::DeviceResult>();
    }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        m_ids.clear();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }

    void cleanup()
    {
        delete m_map;
        platform::Dialogs::resetTestHooks();
        m_folder.reset();
    }

    // One node per device with its name, address and the state its Status stands for; one edge per
    // parent link; a parent above the devices behind it.
    void nodesAndEdgesFollowTheInventory()
    {
        makeFixture();
        openMap();
        QVERIFY2(m_map->problem().isEmpty(), qPrintable(m_map->problem()));
        const QList<MapNode *> nodes = nodesOf(m_map->scene());
        QCOMPARE(nodes.size(), 6);
        QCOMPARE(edgesOf(m_map->scene()),
                 (QStringList{"router>printer", "router>switch", "switch>pc-a", "switch>pc-b"}));
        QCOMPARE(node(QStringLiteral("printer"))->address(), QStringLiteral("127.0.0.5"));
        QCOMPARE(node(QStringLiteral("router"))->state(), WatchState::Dead);
        QCOMPARE(node(QStringLiteral("switch"))->state(), WatchState::Alive);
        QCOMPARE(node(QStringLiteral("pc-a"))->state(), WatchState::NotTested);
        QVERIFY(node(QStringLiteral("router"))->y() < node(QStringLiteral("switch"))->y());
        QVERIFY(node(QStringLiteral("switch"))->y() < node(QStringLiteral("pc-a"))->y());
        QCOMPARE(node(QStringLiteral("pc-a"))->y(), node(QStringLiteral("pc-b"))->y());
        // No two boxes overlap.
        for (MapNode *a : nodes)
            for (MapNode *b : nodes)
                QVERIFY(a == b ||
                        !a->sceneBoundingRect().adjusted(3, 3, -3, -3).intersects(b->sceneBoundingRect()));
        // Each edge runs from its parent's box to its child's.
        for (QGraphicsItem *item : m_map->scene()->items()) {
            if (auto *edge = qgraphicsitem_cast<MapEdge *>(item)) {
                QVERIFY(edge->boundingRect().contains(edge->parentNode()->pos() +
                                                      QPointF(0, MapNode::Height / 2)));
                QVERIFY(edge->boundingRect().contains(edge->childNode()->pos() -
                                                      QPointF(0, MapNode::Height / 2)));
            }
        }
    }

    void nodeColourFollowsReports_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("Alive") << int(WatchState::Alive);
        QTest::newRow("Dying") << int(WatchState::Dying);
        QTest::newRow("Dead") << int(WatchState::Dead);
        QTest::newRow("Unreachable") << int(WatchState::Unreachable);
        QTest::newRow("Maintenance") << int(WatchState::Maintenance);
        QTest::newRow("NotTested") << int(WatchState::NotTested);
    }

    // A report changes the node's colour and nothing else: no node moves, no edge changes.
    void nodeColourFollowsReports()
    {
        QFETCH(int, state);
        makeFixture();
        openMap();
        QHash<qint64, QPointF> before;
        for (MapNode *n : nodesOf(m_map->scene()))
            before.insert(n->deviceId(), n->pos());
        const QStringList edges = edgesOf(m_map->scene());
        // From a state unlike the one reported.
        m_map->ShowDeviceResult(report(QStringLiteral("pc-a"), WatchState(state) == WatchState::Dying
                                                                   ? WatchState::Alive
                                                                   : WatchState::Dying));
        m_map->ShowDeviceResult(report(QStringLiteral("pc-a"), WatchState(state), QStringLiteral("switch")));
        MapNode *pc = node(QStringLiteral("pc-a"));
        QCOMPARE(int(pc->state()), state);
        QCOMPARE(pc->brush().color(), mainwindow::mapStateColour(WatchState(state)));
        const QString word = mainwindow::mapStateText(WatchState(state));
        QVERIFY(
            m_map->findChild<QLabel *>(QStringLiteral("lblLegend") + QString(word).remove(QLatin1Char(' '))));
        m_map->vwMap->selectNode(pc);
        QVERIFY2(m_map->lblSelected->text().startsWith(QStringLiteral("pc-a, 127.0.0.3, ") + word),
                 qPrintable(m_map->lblSelected->text()));
        if (WatchState(state) == WatchState::Unreachable)
            QCOMPARE(m_map->lblSelected->text(),
                     QStringLiteral("pc-a, 127.0.0.3, Unreachable behind switch"));
        QCOMPARE(m_map->vwMap->accessibleDescription(), m_map->lblSelected->text());
        for (MapNode *n : nodesOf(m_map->scene()))
            QCOMPARE(n->pos(), before.value(n->deviceId()));
        QCOMPARE(edgesOf(m_map->scene()), edges);
        QCOMPARE(node(QStringLiteral("pc-b"))->state(), WatchState::NotTested);
    }

    // The engine's parallel schedule probes the fixture for real: the nodes turn Alive, and the device
    // whose route is unreachable turns Dead.
    void nodeStatesFollowARealRun()
    {
        if (!networkProblem().isEmpty())
            QSKIP(qPrintable(networkProblem()));
        if (!platform::echoPermissionProblem().isEmpty())
            QSKIP(qPrintable(platform::echoPermissionProblem()));
        makeFixture(QStringLiteral("203.0.113.1"));
        openMap();
        for (MapNode *n : nodesOf(m_map->scene()))
            n->setState(WatchState::NotTested);
        testsupport::RecordingAlarms alarms;
        FixedTiming timing;
        monitor::MonitorEngine engine;
        engine.setFailureAlarms(&alarms);
        engine.setDomainTimingSource(&timing);
        engine.setSchedule(monitor::MonitorEngine::Schedule::Parallel);
        engine.setBeep([] {});
        connect(&engine, &monitor::MonitorEngine::deviceReported, m_map, &frmNetworkMap::ShowDeviceResult);
        engine.Start();
        const bool allReported = QTest::qWaitFor(
            [this] {
                const QList<MapNode *> nodes = nodesOf(m_map->scene());
                return std::none_of(nodes.cbegin(), nodes.cend(),
                                    [](const MapNode *n) { return n->state() == WatchState::NotTested; });
            },
            15000);
        engine.Stop();
        QVERIFY(allReported);
        QVERIFY(QTest::qWaitFor([&engine] { return !engine.isRunning(); }, 5000));
        for (const char *name : {"router", "switch", "pc-a", "pc-b", "printer"}) {
            QCOMPARE(node(QLatin1String(name))->state(), WatchState::Alive);
            QCOMPARE(node(QLatin1String(name))->brush().color(),
                     mainwindow::mapStateColour(WatchState::Alive));
        }
        QCOMPARE(node(QStringLiteral("lone"))->state(), WatchState::Dead);
        QCOMPARE(node(QStringLiteral("lone"))->brush().color(), mainwindow::mapStateColour(WatchState::Dead));
    }

    // A node dragged with the mouse keeps its place: the places are saved when it is let go, and a new
    // window shows every node where the first one left it. "Lay out again" forgets them after asking.
    void draggedPlacesAreSavedAndReadBack()
    {
        makeFixture();
        openMap();
        QVERIFY(QTest::qWaitForWindowExposed(m_map));
        MapNode *printer = node(QStringLiteral("printer"));
        const QPointF laidOut = printer->pos();
        QVERIFY(savedPlaces().isEmpty());
        drag(printer, QPoint(80, 120));
        QVERIFY(printer->pos() != laidOut);
        const QPointF edgeEnd = printer->pos() - QPointF(0, MapNode::Height / 2);
        QCOMPARE(printer->edges().size(), 1);
        QVERIFY(printer->edges().constFirst()->boundingRect().contains(edgeEnd));
        QHash<qint64, QPointF> places = savedPlaces();
        QCOMPARE(places.size(), 6);
        QCOMPARE(places.value(m_ids.value(QStringLiteral("printer"))), printer->pos());

        QHash<qint64, QPointF> shown;
        for (MapNode *n : nodesOf(m_map->scene()))
            shown.insert(n->deviceId(), n->pos());
        delete m_map;
        openMap();
        for (MapNode *n : nodesOf(m_map->scene()))
            QCOMPARE(n->pos(), shown.value(n->deviceId()));

        // Asked first: No keeps everything.
        platform::Dialogs::queueButton(QMessageBox::No);
        m_map->cmdRelayout->click();
        QCOMPARE(savedPlaces().size(), 6);
        QCOMPARE(node(QStringLiteral("printer"))->pos(), shown.value(m_ids.value(QStringLiteral("printer"))));
        platform::Dialogs::queueButton(QMessageBox::Yes);
        m_map->cmdRelayout->click();
        QVERIFY(savedPlaces().isEmpty());
        QCOMPARE(node(QStringLiteral("printer"))->pos(), laidOut);
    }

    // A device added after the map was arranged goes below the arranged ones, overlapping none.
    void unplacedDevicesGoBelowPlacedOnes()
    {
        makeFixture();
        openMap();
        QHash<qint64, QPointF> places;
        for (MapNode *n : nodesOf(m_map->scene()))
            places.insert(n->deviceId(), n->pos() + QPointF(500, 300));
        std::shared_ptr<store::Database> db = store::Database::open(QStringLiteral("quorvex.dat"));
        QVERIFY(store::saveMapPositions(*db, places));
        QCOMPARE(node(QStringLiteral("router"))->pos(), places.value(m_ids.value(QStringLiteral("router"))));
        addDevice(QStringLiteral("newcomer"), QStringLiteral("127.0.0.9"), QStringLiteral("PC"));
        m_map->reload();
        QCOMPARE(nodesOf(m_map->scene()).size(), 7);
        MapNode *newcomer = nullptr;
        qreal lowest = -1e9;
        for (MapNode *n : nodesOf(m_map->scene())) {
            if (n->name() == QLatin1String("newcomer"))
                newcomer = n;
            else
                lowest = std::max(lowest, n->sceneBoundingRect().bottom());
        }
        QVERIFY(newcomer);
        QVERIFY(newcomer->sceneBoundingRect().top() > lowest);
    }

    // A parent set elsewhere (the forms, the tree, quorvex-db) rewires the edges of an open map; a map
    // nobody arranged lays itself out again.
    void parentChangesRewireTheEdges()
    {
        makeFixture();
        openMap();
        setParent(QStringLiteral("pc-b"), QStringLiteral("router"));
        setParent(QStringLiteral("lone"), QStringLiteral("printer"));
        setParent(QStringLiteral("printer"), QString());
        QCOMPARE(edgesOf(m_map->scene()),
                 (QStringList{"printer>lone", "router>pc-b", "router>switch", "switch>pc-a"}));
        QVERIFY(node(QStringLiteral("printer"))->y() < node(QStringLiteral("lone"))->y());
        QCOMPARE(node(QStringLiteral("pc-b"))->y(), node(QStringLiteral("switch"))->y());
    }

    // The keyboard reaches every node: Tab and the arrow keys move the selection, the map says what is
    // selected, Enter opens it.
    void keyboardWalksTheNodes()
    {
        makeFixture();
        openMap();
        QList<qint64> opened;
        m_map->setDeviceOpener([&opened](qint64 id) { opened << id; });
        m_map->activateWindow();
        m_map->vwMap->setFocus();
        QCOMPARE(m_map->vwMap->accessibleName(), QStringLiteral("Network map"));
        QCOMPARE(m_map->lblSelected->text(), QStringLiteral("No device selected."));
        QSet<qint64> visited;
        for (int i = 0; i < 6; ++i) {
            QTest::keyClick(m_map->vwMap, Qt::Key_Tab);
            MapNode *selected = m_map->vwMap->selectedNode();
            QVERIFY(selected);
            visited << selected->deviceId();
            QCOMPARE(m_map->vwMap->accessibleDescription(), selected->description());
        }
        QCOMPARE(visited.size(), 6);
        m_map->vwMap->selectNode(node(QStringLiteral("router")));
        QTest::keyClick(m_map->vwMap, Qt::Key_Down);
        const QString below = m_map->vwMap->selectedNode()->name();
        QVERIFY2(below == QLatin1String("switch") || below == QLatin1String("printer"), qPrintable(below));
        QTest::keyClick(m_map->vwMap, Qt::Key_Up);
        QCOMPARE(m_map->vwMap->selectedNode()->name(), QStringLiteral("router"));
        QTest::keyClick(m_map->vwMap, Qt::Key_Return);
        QCOMPARE(opened, (QList<qint64>{m_ids.value(QStringLiteral("router"))}));
        const QPoint at = m_map->vwMap->mapFromScene(node(QStringLiteral("pc-a"))->pos());
        QTest::mouseDClick(m_map->vwMap->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(opened.value(1), m_ids.value(QStringLiteral("pc-a")));
    }

    // The wheel zooms around the pointer: the scene point under it stays under it.
    void wheelZoomsAroundThePointer()
    {
        makeFixture();
        openMap();
        QVERIFY(QTest::qWaitForWindowExposed(m_map));
        const QPoint at = m_map->vwMap->mapFromScene(node(QStringLiteral("pc-b"))->pos());
        const QPointF before = m_map->vwMap->mapToScene(at);
        const double scale = m_map->vwMap->transform().m11();
        QWheelEvent wheel(at, m_map->vwMap->viewport()->mapToGlobal(at), {}, QPoint(0, 240), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_map->vwMap->viewport(), &wheel);
        QVERIFY(m_map->vwMap->transform().m11() > scale * 1.2);
        const QPointF after = m_map->vwMap->mapToScene(at);
        QVERIFY2((after - before).manhattanLength() < 4 / m_map->vwMap->transform().m11(),
                 qPrintable(QStringLiteral("%1,%2 -> %3,%4")
                                .arg(before.x())
                                .arg(before.y())
                                .arg(after.x())
                                .arg(after.y())));
    }

    // Both exports write a file that reads back: a picture of the map's size, and a drawing that holds
    // the device names as text.
    void exportsWritePngAndSvg()
    {
        makeFixture();
        openMap();
        m_map->ShowDeviceResult(report(QStringLiteral("router"), WatchState::Dead));
        const QString png = m_folder->file(QStringLiteral("map.png"));
        const QString svg = m_folder->file(QStringLiteral("map.svg"));
        platform::Dialogs::queueText(png);
        m_map->cmdExportPng->click();
        platform::Dialogs::queueText(svg);
        m_map->cmdExportSvg->click();
        QImage picture(png);
        QVERIFY(!picture.isNull());
        const QRectF area = m_map->scene()->itemsBoundingRect();
        QVERIFY(picture.width() >= area.width() && picture.height() >= area.height());
        // The router's box in its Dead colour somewhere in the picture.
        bool red = false;
        for (int y = 0; y < picture.height() && !red; y += 2)
            for (int x = 0; x < picture.width() && !red; x += 2)
                red = picture.pixelColor(x, y) == mainwindow::mapStateColour(WatchState::Dead);
        QVERIFY(red);
        QSvgRenderer drawing(svg);
        QVERIFY(drawing.isValid());
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        for (const char *name : {"router", "switch", "pc-a", "127.0.0.5"})
            QVERIFY2(text.contains(name), name);
        // A cancelled dialog writes nothing.
        QFile::remove(png);
        platform::Dialogs::queueText({}, false);
        m_map->cmdExportPng->click();
        QVERIFY(!QFile::exists(png));
        // A file that cannot be written is said so, without a box that waits.
        const QString nowhere = m_folder->file(QStringLiteral("no-such-folder/map.svg"));
        platform::Dialogs::queueText(nowhere);
        m_map->cmdExportSvg->click();
        QCOMPARE(platform::Dialogs::shown().back().text,
                 QStringLiteral("The map could not be written to ") + nowhere);
    }

    // From the main window: the Domain menu's entry opens one map, which follows the monitor panel's
    // reports; a double-click on a node opens the viewer's device frame on that device.
    void openedFromTheMainWindow()
    {
        makeFixture();
        MDIStart frame;
        auto *logo = new frmLogo1(&frame);
        frame.show();
        QAction *entry = frame.findChild<QAction *>(QStringLiteral("mnuNetworkMap"));
        QVERIFY(entry);
        entry->trigger();
        m_map = frmNetworkMap::instance();
        QVERIFY(m_map);
        entry->trigger();
        QCOMPARE(frmNetworkMap::instance(), m_map.data());
        QCOMPARE(m_map->windowTitle(), QStringLiteral("Network Map"));
        emit logo->frMon2->deviceReported(report(QStringLiteral("switch"), WatchState::Dead));
        QCOMPARE(node(QStringLiteral("switch"))->state(), WatchState::Dead);
        QVERIFY(QTest::qWaitForWindowExposed(m_map));
        const QPoint at = m_map->vwMap->mapFromScene(node(QStringLiteral("pc-b"))->pos());
        QTest::mouseDClick(m_map->vwMap->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(logo->frView->isVisible());
        QVERIFY(logo->frView->frDeviceInfo->isVisible());
        const QList<QLineEdit *> boxes = logo->frView->frDeviceInfo->findChildren<QLineEdit *>();
        QVERIFY(std::any_of(boxes.cbegin(), boxes.cend(),
                            [](const QLineEdit *box) { return box->text() == QLatin1String("pc-b"); }));
        delete m_map;
    }

    // Not a check: with QUORVEX_MAP_SCREENSHOT set (scripts/make-map-shot), shows a site whose branch
    // router is Dead with the devices behind it Unreachable, at the top left of the screen, for a while.
    void showADeadRouterForAScreenshot()
    {
        const QString seconds = qEnvironmentVariable("QUORVEX_MAP_SCREENSHOT");
        if (seconds.isEmpty())
            QSKIP("QUORVEX_MAP_SCREENSHOT is not set");
        QVERIFY(testsupport::createInventory());
        struct Demo
        {
            const char *name, *address, *type, *parent;
            WatchState state;
        };
        const Demo demo[] = {
            {"core-router", "127.0.0.1", "Router", "", WatchState::Alive},
            {"branch-router", "127.0.0.2", "Router", "core-router", WatchState::Dead},
            {"switch-floor1", "127.0.0.40", "Switch", "core-router", WatchState::Alive},
            {"mail-server", "127.0.0.10", "Server", "switch-floor1", WatchState::Alive},
            {"file-server", "127.0.0.11", "Server", "switch-floor1", WatchState::Dying},
            {"termserver-rack1", "127.0.0.30", "Terminal server", "switch-floor1", WatchState::Alive},
            {"printer-lobby", "127.0.0.21", "Printer", "core-router", WatchState::Maintenance},
            {"ap-lobby", "127.0.0.45", "Wireless access point", "core-router", WatchState::Alive},
            {"branch-switch", "127.0.0.41", "Switch", "branch-router", WatchState::Unreachable},
            {"pc-sales-1", "127.0.0.50", "PC", "branch-switch", WatchState::Unreachable},
            {"pc-sales-2", "127.0.0.51", "PC", "branch-switch", WatchState::Unreachable},
            {"branch-printer", "127.0.0.22", "Printer", "branch-switch", WatchState::Unreachable},
            {"lab-analyzer", "127.0.0.60", "Analyzer", "", WatchState::NotTested},
        };
        for (const Demo &d : demo)
            addDevice(QLatin1String(d.name), QLatin1String(d.address), QLatin1String(d.type));
        const QList<QVariantMap> rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"), {QStringLiteral("DeviceID"), QStringLiteral("DeviceName")});
        for (const QVariantMap &row : rows)
            m_ids.insert(row.value(QStringLiteral("DeviceName")).toString(),
                         row.value(QStringLiteral("DeviceID")).toLongLong());
        for (const Demo &d : demo)
            if (*d.parent)
                setParent(QLatin1String(d.name), QLatin1String(d.parent));
        m_map = new frmNetworkMap(QStringLiteral("quorvex.dat"));
        m_map->setGeometry(0, 0, 1000, 640);
        m_map->show();
        for (const Demo &d : demo)
            if (d.state != WatchState::NotTested)
                m_map->ShowDeviceResult(
                    report(QLatin1String(d.name), d.state,
                           d.state == WatchState::Unreachable ? QStringLiteral("branch-router") : QString()));
        m_map->vwMap->selectNode(node(QStringLiteral("branch-switch")));
        QTest::qWait(int(seconds.toDouble() * 1000));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The echo requests go from this (the main) thread, which the namespace is made for.
    networkProblem() = makeNetwork();
    TestNetworkMap test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networkmap.moc"
