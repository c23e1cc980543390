#include "frmNetworkMap.h"

#include "platform/Dialogs.h"
#include "store/Database.h"
#include "store/Recordset.h"

#include <algorithm>
#include <QAccessible>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QVBoxLayout>

using mainwindow::MapEdge;
using mainwindow::MapNode;
using monitor::WatchState;

namespace {

const QString Title = QStringLiteral("Network Map");
const QString NothingSelected = QStringLiteral("No device selected.");
constexpr qreal ExportMargin = 24;
constexpr int LargestExportSide = 8000; // pixels; a larger map is scaled down to fit

QPointer<frmNetworkMap> &openWindow()
{
    static QPointer<frmNetworkMap> window;
    return window;
}

// Renders nodes straight to the painter while it lives: a picture file gets the boxes themselves rather
// than the view's cached pixmaps of them.
class UncachedNodes
{
public:
    explicit UncachedNodes(const QHash<qint64, MapNode *> &nodes) : m_nodes(nodes)
    {
        for (MapNode *node : m_nodes)
            node->setCacheMode(QGraphicsItem::NoCache);
    }
    ~UncachedNodes()
    {
        for (MapNode *node : m_nodes)
            node->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    }
    UncachedNodes(const UncachedNodes &) = delete;
    UncachedNodes &operator=(const UncachedNodes &) = delete;

private:
    const QHash<qint64, MapNode *> &m_nodes;
};

} // namespace

frmNetworkMap::frmNetworkMap(const QString &inventoryFile, QWidget *parent)
    : QWidget(parent, Qt::Window), m_inventoryFile(inventoryFile)
{
    setObjectName(QStringLiteral("frmNetworkMap"));
    setWindowTitle(Title);
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 680);
    openWindow() = this;

    auto *layout = new QVBoxLayout(this);
    auto *buttons = new QHBoxLayout;
    auto makeButton = [this, buttons](const QString &name, const QString &text) {
        auto *button = new QPushButton(text, this);
        button->setObjectName(name);
        buttons->addWidget(button);
        return button;
    };
    cmdRelayout = makeButton(QStringLiteral("cmdRelayout"), QStringLiteral("&Lay out again"));
    cmdExportPng = makeButton(QStringLiteral("cmdExportPng"), QStringLiteral("Export &PNG…"));
    cmdExportSvg = makeButton(QStringLiteral("cmdExportSvg"), QStringLiteral("Export &SVG…"));
    buttons->addStretch();
    layout->addLayout(buttons);

    m_scene = new mainwindow::MapScene(this);
    vwMap = new mainwindow::MapView(m_scene, this);
    vwMap->setObjectName(QStringLiteral("vwMap"));
    vwMap->setAccessibleName(QStringLiteral("Network map"));
    layout->addWidget(vwMap, 1);

    // The legend: a swatch and the name of each state.
    auto *legend = new QHBoxLayout;
    legend->setSpacing(4);
    for (WatchState state : {WatchState::Alive, WatchState::Dying, WatchState::Dead, WatchState::Unreachable,
                             WatchState::Maintenance, WatchState::NotTested}) {
        QPixmap swatch(14, 14);
        swatch.fill(mainwindow::mapStateColour(state));
        {
            QPainter border(&swatch);
            border.setPen(QColor(90, 90, 90));
            border.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
        }
        auto *box = new QLabel(this);
        box->setPixmap(swatch);
        box->setAccessibleName(mainwindow::mapStateText(state));
        auto *text = new QLabel(mainwindow::mapStateText(state), this);
        text->setTextFormat(Qt::PlainText);
        text->setObjectName(QStringLiteral("lblLegend") +
                            mainwindow::mapStateText(state).remove(QLatin1Char(' ')));
        legend->addWidget(box);
        legend->addWidget(text);
        legend->addSpacing(12);
    }
    legend->addStretch();
    layout->addLayout(legend);

    lblSelected = new QLabel(NothingSelected, this);
    lblSelected->setObjectName(QStringLiteral("lblSelected"));
    lblSelected->setTextFormat(Qt::PlainText);
    layout->addWidget(lblSelected);

    connect(cmdRelayout, &QPushButton::clicked, this, &frmNetworkMap::cmdRelayout_Click);
    connect(cmdExportPng, &QPushButton::clicked, this, &frmNetworkMap::cmdExportPng_Click);
    connect(cmdExportSvg, &QPushButton::clicked, this, &frmNetworkMap::cmdExportSvg_Click);
    connect(m_scene, &mainwindow::MapScene::dropped, this, &frmNetworkMap::nodeDropped);
    connect(m_scene, &mainwindow::MapScene::activated, this, [this](qint64 deviceId) {
        if (m_openDevice)
            m_openDevice(deviceId);
    });
    connect(m_scene, &QGraphicsScene::selectionChanged, this, &frmNetworkMap::selectionChanged);
    store::WatchSignals &watches = store::WatchSignals::instance();
    connect(&watches, &store::WatchSignals::watchChanged, this, &frmNetworkMap::watchChanged);
    connect(&watches, &store::WatchSignals::positionsChanged, this, &frmNetworkMap::positionsChanged);

    reload();
    vwMap->setFocus();
}

frmNetworkMap::~frmNetworkMap()
{
    // Edges leave their nodes before the scene deletes either.
    qDeleteAll(m_parentEdges);
    m_parentEdges.clear();
    // The scene goes while this is still a whole window: deleting a selected node tells the scene's
    // selection to a slot of this window, which the QWidget destructor would reach half-destroyed.
    m_scene->disconnect(this);
    delete m_scene;
    m_scene = nullptr;
}

frmNetworkMap *frmNetworkMap::instance()
{
    return openWindow();
}

bool frmNetworkMap::readDevices(std::vector<Device> *devices)
{
    store::StoreError error;
    if (!m_db)
        m_db = store::Database::open(m_inventoryFile, &error);
    if (!m_db) {
        showProblem(QStringLiteral("The inventory could not be read: ") + error.text);
        return false;
    }
    QHash<qint64, QString> typeNames;
    if (std::unique_ptr<store::Recordset> types = m_db->OpenRecordset(QStringLiteral("Devices"))) {
        for (; !types->EOF(); types->MoveNext())
            typeNames.insert(types->Fields(QStringLiteral("PubID")).toLongLong(),
                             types->Fields(QStringLiteral("DeviceName")).toString());
    }
    std::unique_ptr<store::Recordset> set = m_db->OpenRecordset(store::Statements::mapDevices(), &error);
    if (!set) {
        showProblem(QStringLiteral("The inventory could not be read: ") + error.text);
        return false;
    }
    devices->reserve(size_t(std::max(0, set->RecordCount())));
    while (!set->EOF()) {
        Device device;
        device.id = set->Fields(QStringLiteral("DeviceID")).toLongLong();
        device.name = set->Fields(QStringLiteral("DeviceName")).toString();
        device.address = set->Fields(QStringLiteral("DeviceIP")).toString();
        device.deviceType = set->Fields(QStringLiteral("DeviceType")).toString();
        device.typeId = set->Fields(QStringLiteral("PubID")).toLongLong();
        device.status = set->Fields(QStringLiteral("Status")).toString();
        devices->push_back(device);
        if (!set->MoveNext()) {
            showProblem(QStringLiteral("The inventory could not be read: ") + set->lastError().text);
            return false;
        }
    }
    for (Device &device : *devices)
        device.deviceType = device.deviceType + QLatin1Char('\n') + typeNames.value(device.typeId);
    return true;
}

void frmNetworkMap::reload()
{
    m_problem.clear();
    qDeleteAll(m_parentEdges);
    m_parentEdges.clear();
    m_scene->clear();
    m_nodes.clear();
    m_parents.clear();
    m_saved.clear();

    std::vector<Device> devices;
    if (!readDevices(&devices))
        return;
    for (const Device &device : devices) {
        const QString kind = device.deviceType.section(QLatin1Char('\n'), 0, 0);
        const QString typeName = device.deviceType.section(QLatin1Char('\n'), 1);
        auto *node = new MapNode(device.id, device.name, device.address, mainwindow::mapIcon(kind, typeName));
        node->setState(mainwindow::mapStateOfStatus(device.status));
        m_nodes.insert(device.id, node);
        m_scene->addItem(node);
    }
    const QHash<qint64, store::DeviceWatch> watches = store::loadWatches(*m_db);
    for (const store::DeviceWatch &watch : watches) {
        if (!m_nodes.contains(watch.deviceId))
            continue;
        if (watch.parentId && m_nodes.contains(watch.parentId))
            m_parents.insert(watch.deviceId, watch.parentId);
        if (watch.mapPosition)
            m_saved.insert(watch.deviceId, *watch.mapPosition);
    }
    placeNodes();
    // setParentLink rewrites m_parents: walk a copy.
    const QHash<qint64, qint64> parents = m_parents;
    for (auto it = parents.cbegin(); it != parents.cend(); ++it)
        setParentLink(it.key(), it.value());
    fitMap();
    selectionChanged();
}

void frmNetworkMap::placeNodes()
{
    std::vector<qint64> unplaced;
    QRectF placedArea;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const auto saved = m_saved.constFind(it.key());
        if (saved == m_saved.cend()) {
            unplaced.push_back(it.key());
            continue;
        }
        it.value()->setPos(*saved);
        placedArea |= it.value()->sceneBoundingRect();
    }
    if (unplaced.empty()) {
        updateSceneRect();
        return;
    }
    std::sort(unplaced.begin(), unplaced.end());
    std::vector<std::pair<qint64, qint64>> links;
    for (qint64 id : unplaced) {
        const qint64 parent = m_parents.value(id);
        if (parent && !m_saved.contains(parent))
            links.emplace_back(parent, id);
    }
    QString why;
    const QHash<qint64, QPointF> laidOut = mainwindow::layOutMap(unplaced, links, &why);
    if (!why.isEmpty())
        showProblem(why);
    // Devices placed by the layout go below those with a place of their own.
    QPointF shift;
    if (!placedArea.isNull() && !laidOut.isEmpty()) {
        qreal left = std::numeric_limits<qreal>::max();
        qreal top = std::numeric_limits<qreal>::max();
        for (const QPointF &at : laidOut) {
            left = std::min(left, at.x());
            top = std::min(top, at.y());
        }
        shift = QPointF(placedArea.left() + MapNode::Width / 2 - left,
                        placedArea.bottom() + 60 + MapNode::Height / 2 - top);
    }
    for (qint64 id : unplaced)
        m_nodes.value(id)->setPos(laidOut.value(id) + shift);
    updateSceneRect();
}

void frmNetworkMap::setParentLink(qint64 deviceId, qint64 parentId)
{
    delete m_parentEdges.take(deviceId);
    m_parents.remove(deviceId);
    MapNode *child = m_nodes.value(deviceId);
    MapNode *parent = m_nodes.value(parentId);
    if (!child || !parent || child == parent)
        return;
    m_parents.insert(deviceId, parentId);
    auto *edge = new MapEdge(parent, child);
    m_parentEdges.insert(deviceId, edge);
    m_scene->addItem(edge);
}

void frmNetworkMap::updateSceneRect()
{
    // Room around the map, so that the view can zoom around any node, even a small map's.
    const QRectF area = m_scene->itemsBoundingRect();
    const qreal margin = std::max({area.width(), area.height(), qreal(1500)});
    m_scene->setSceneRect(area.adjusted(-margin, -margin, margin, margin));
}

void frmNetworkMap::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The view has its real size only now.
    if (!m_fitted) {
        m_fitted = true;
        fitMap();
    }
}

void frmNetworkMap::fitMap()
{
    const QRectF area = m_scene->itemsBoundingRect().adjusted(-20, -20, 20, 20);
    if (area.isEmpty())
        return;
    vwMap->fitInView(area, Qt::KeepAspectRatio);
    // Neither larger than life nor too small to read: a large map opens at its top.
    const double scale = vwMap->transform().m11();
    constexpr double Smallest = 0.5;
    if (scale > 1 || scale < Smallest) {
        const double wanted = std::clamp(scale, Smallest, 1.0);
        vwMap->setTransform(QTransform::fromScale(wanted, wanted));
        if (scale < Smallest)
            vwMap->centerOn(area.center().x(), area.top() + vwMap->viewport()->height() / wanted / 2);
    }
}

void frmNetworkMap::ShowDeviceResult(const monitor::DeviceResult &result)
{
    MapNode *node = m_nodes.value(result.deviceId);
    if (!node) {
        // A row without a DeviceID: the device at that address with that name.
        for (MapNode *candidate : std::as_const(m_nodes)) {
            if (candidate->address() == result.address && candidate->name() == result.name) {
                node = candidate;
                break;
            }
        }
    }
    if (!node)
        return;
    const MapNode *behind = m_nodes.value(result.behindId);
    node->setState(result.state, result.flapping, behind ? behind->name() : QString());
    if (node->isSelected())
        selectionChanged();
}

void frmNetworkMap::nodeDropped()
{
    // Once a person arranges the map, every node keeps its place: the first drag saves them all.
    QHash<qint64, QPointF> changed;
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        const auto saved = m_saved.constFind(it.key());
        if (saved == m_saved.cend() || *saved != it.value()->pos())
            changed.insert(it.key(), it.value()->pos());
    }
    if (changed.isEmpty() || !m_db)
        return;
    store::StoreError error;
    m_writing = true;
    const bool saved = store::saveMapPositions(*m_db, changed, &error);
    m_writing = false;
    if (!saved) {
        showProblem(QStringLiteral("The places could not be saved: ") + error.text);
        return;
    }
    m_saved.insert(changed);
    updateSceneRect();
}

void frmNetworkMap::watchChanged(qint64 deviceId)
{
    if (!m_db || !m_nodes.contains(deviceId))
        return;
    const store::DeviceWatch watch = store::loadWatch(*m_db, deviceId);
    const qint64 parent = m_nodes.contains(watch.parentId) ? watch.parentId : 0;
    if (parent == m_parents.value(deviceId))
        return;
    setParentLink(deviceId, parent);
    // A map nobody arranged follows the new links; an arranged one keeps its places.
    if (m_saved.isEmpty())
        placeNodes();
}

void frmNetworkMap::positionsChanged()
{
    if (m_writing || !m_db)
        return;
    QHash<qint64, QPointF> saved;
    const QHash<qint64, store::DeviceWatch> watches = store::loadWatches(*m_db);
    for (const store::DeviceWatch &watch : watches)
        if (watch.mapPosition && m_nodes.contains(watch.deviceId))
            saved.insert(watch.deviceId, *watch.mapPosition);
    if (saved == m_saved)
        return;
    const bool lost = std::any_of(m_saved.keyBegin(), m_saved.keyEnd(),
                                  [&saved](qint64 id) { return !saved.contains(id); });
    m_saved = saved;
    if (lost) {
        placeNodes();
        return;
    }
    for (auto it = saved.cbegin(); it != saved.cend(); ++it)
        m_nodes.value(it.key())->setPos(it.value());
    updateSceneRect();
}

void frmNetworkMap::selectionChanged()
{
    const MapNode *node = vwMap->selectedNode();
    const QString text = node ? node->description() : NothingSelected;
    if (lblSelected->text() == text && vwMap->accessibleDescription() == text)
        return;
    lblSelected->setText(text);
    vwMap->setAccessibleDescription(text);
    QAccessibleEvent event(vwMap, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&event);
}

void frmNetworkMap::showProblem(const QString &text)
{
    m_problem = text;
    lblSelected->setText(text);
}

void frmNetworkMap::cmdRelayout_Click()
{
    platform::Dialogs::askLater(
        this, Title,
        QStringLiteral("Lay out the whole map again? The places you gave the devices are forgotten."),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
        [window = QPointer(this)](QMessageBox::StandardButton b) {
            if (!window || b != QMessageBox::Yes || !window->m_db)
                return;
            store::StoreError error;
            window->m_writing = true;
            const bool cleared = store::clearMapPositions(*window->m_db, &error);
            window->m_writing = false;
            if (!cleared) {
                window->showProblem(QStringLiteral("The places could not be forgotten: ") + error.text);
                return;
            }
            window->m_saved.clear();
            window->placeNodes();
            window->fitMap();
        });
}

void frmNetworkMap::cmdExportPng_Click()
{
    askExportFile(QStringLiteral("network-map.png"), QStringLiteral("PNG pictures (*.png)"),
                  &frmNetworkMap::exportPng);
}

void frmNetworkMap::cmdExportSvg_Click()
{
    askExportFile(QStringLiteral("network-map.svg"), QStringLiteral("SVG drawings (*.svg)"),
                  &frmNetworkMap::exportSvg);
}

void frmNetworkMap::askExportFile(const QString &name, const QString &filter,
                                  bool (frmNetworkMap::*write)(const QString &))
{
    platform::Dialogs::saveFileLater(this, QStringLiteral("Export Network Map"), name, filter,
                                     [window = QPointer(this), write](const QString &file) {
                                         if (window && !(window->*write)(file))
                                             platform::Dialogs::notice(
                                                 window, Title,
                                                 QStringLiteral("The map could not be written to ") + file,
                                                 QMessageBox::Warning);
                                     });
}

bool frmNetworkMap::exportPng(const QString &file)
{
    const QRectF area =
        m_scene->itemsBoundingRect().adjusted(-ExportMargin, -ExportMargin, ExportMargin, ExportMargin);
    const double scale = std::min(1.0, LargestExportSide / std::max({area.width(), area.height(), 1.0}));
    QImage image((area.size() * scale).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        const QList<QGraphicsItem *> selected = m_scene->selectedItems();
        const QSignalBlocker quiet(m_scene);
        m_scene->clearSelection();
        UncachedNodes direct(m_nodes);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        m_scene->render(&painter, QRectF(QPointF(), image.size()), area);
        for (QGraphicsItem *item : selected)
            item->setSelected(true);
    }
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && image.save(&out, "PNG") && out.commit();
}

bool frmNetworkMap::exportSvg(const QString &file)
{
    const QRectF area =
        m_scene->itemsBoundingRect().adjusted(-ExportMargin, -ExportMargin, ExportMargin, ExportMargin);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setTitle(Title);
        svg.setSize(area.size().toSize());
        svg.setViewBox(QRectF(QPointF(), area.size()));
        const QList<QGraphicsItem *> selected = m_scene->selectedItems();
        const QSignalBlocker quiet(m_scene);
        m_scene->clearSelection();
        UncachedNodes direct(m_nodes);
        QPainter painter(&svg);
        painter.fillRect(QRectF(QPointF(), area.size()), Qt::white);
        m_scene->render(&painter, QRectF(QPointF(), area.size()), area);
        painter.end();
        for (QGraphicsItem *item : selected)
            item->setSelected(true);
    }
    QSaveFile out(file);
    return out.open(QIODevice::WriteOnly) && out.write(buffer.data()) == buffer.size() && out.commit();
}
