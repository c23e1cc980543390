#include "NetworkMapItems.h"

#include <algorithm>
#include <cmath>
#include <dlfcn.h>
#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>
#include <limits>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>

namespace mainwindow {

using monitor::WatchState;

// --- looks ---

QColor mapStateColour(WatchState state)
{
    switch (state) {
    case WatchState::Alive:
        return QColor(150, 218, 150);
    case WatchState::Dying:
        return QColor(250, 205, 95);
    case WatchState::Dead:
        return QColor(235, 100, 100);
    case WatchState::Unreachable:
        return QColor(185, 165, 225);
    case WatchState::Maintenance:
        return QColor(140, 190, 240);
    case WatchState::NotTested:
        break;
    }
    return QColor(236, 236, 236);
}

QString mapStateText(WatchState state)
{
    switch (state) {
    case WatchState::Alive:
        return QStringLiteral("Alive");
    case WatchState::Dying:
        return QStringLiteral("Dying");
    case WatchState::Dead:
        return QStringLiteral("Dead");
    case WatchState::Unreachable:
        return QStringLiteral("Unreachable");
    case WatchState::Maintenance:
        return QStringLiteral("Maintenance");
    case WatchState::NotTested:
        break;
    }
    return QStringLiteral("Not tested");
}

WatchState mapStateOfStatus(const QString &status)
{
    if (status.compare(QLatin1String("Alive"), Qt::CaseInsensitive) == 0)
        return WatchState::Alive;
    if (status.compare(QLatin1String("Dying"), Qt::CaseInsensitive) == 0)
        return WatchState::Dying;
    if (status.compare(QLatin1String("Dead"), Qt::CaseInsensitive) == 0)
        return WatchState::Dead;
    return WatchState::NotTested;
}

QPixmap mapIcon(const QString &deviceType, const QString &typeName)
{
    // The first word list that either text matches picks the picture.
    static const std::vector<std::pair<const char *, QStringList>> kinds = {
        {"router", {"router", "gateway", "firewall", "modem"}},
        {"switch", {"switch", "hub", "bridge"}},
        {"wireless", {"wireless", "wifi", "wi-fi", "access point"}},
        {"terminal", {"terminal", "console"}},
        {"printer", {"printer", "plotter"}},
        {"phone", {"phone"}},
        {"storage", {"storage", "nas", "san", "disk"}},
        {"server", {"server"}},
    };
    static QHash<QString, QPixmap> cache;
    QString key = QStringLiteral("computer");
    const QString texts[] = {deviceType.toLower(), typeName.toLower()};
    bool found = false;
    for (const QString &text : texts) {
        for (const auto &[picture, words] : kinds) {
            if (std::any_of(words.cbegin(), words.cend(),
                            [&](const QString &w) { return text.contains(w); })) {
                key = QString::fromLatin1(picture);
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    auto it = cache.constFind(key);
    if (it == cache.constEnd())
        it = cache.insert(key, QPixmap(QStringLiteral(":/icons/map/%1.png").arg(key)));
    return it.value();
}

// --- nodes ---

MapNode::MapNode(qint64 deviceId, const QString &name, const QString &address, const QPixmap &icon)
    : m_deviceId(deviceId), m_name(name), m_address(address), m_icon(icon), m_brush(mapStateColour(m_state))
{
    setFlags(ItemIsMovable | ItemIsSelectable | ItemSendsGeometryChanges);
    // The box is drawn once into a pixmap at the view's scale; a state change redraws that box alone.
    setCacheMode(DeviceCoordinateCache);
    setAcceptedMouseButtons(Qt::LeftButton);
}

QRectF MapNode::boundingRect() const
{
    return QRectF(-Width / 2 - 2, -Height / 2 - 2, Width + 4, Height + 4);
}

void MapNode::setState(WatchState state, bool flapping, const QString &behind)
{
    if (state == m_state && flapping == m_flapping && behind == m_behind)
        return;
    m_state = state;
    m_flapping = flapping;
    m_behind = behind;
    m_brush = QBrush(mapStateColour(state));
    update();
}

QString MapNode::description() const
{
    QString text = m_name + QStringLiteral(", ") + m_address + QStringLiteral(", ") + mapStateText(m_state);
    if (m_state == WatchState::Unreachable && !m_behind.isEmpty())
        text += QStringLiteral(" behind ") + m_behind;
    if (m_flapping)
        text += QStringLiteral(", flapping");
    return text;
}

void MapNode::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    const QRectF box(-Width / 2, -Height / 2, Width, Height);
    const bool selected = option->state & QStyle::State_Selected;
    QPen pen(selected ? QColor(0, 70, 200) : QColor(90, 90, 90), selected ? 3 : 1);
    if (m_flapping)
        pen.setStyle(Qt::DashLine);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(pen);
    painter->setBrush(m_brush);
    painter->drawRoundedRect(box, 6, 6);
    constexpr qreal IconSide = 32;
    painter->drawPixmap(QRectF(box.left() + 8, -IconSide / 2, IconSide, IconSide), m_icon, m_icon.rect());
    const qreal textLeft = box.left() + 8 + IconSide + 8;
    const qreal textWidth = box.right() - 6 - textLeft;
    if (m_shownName.isEmpty() && !m_name.isEmpty()) {
        QFont bold = painter->font();
        bold.setBold(true);
        m_shownName = QFontMetricsF(bold).elidedText(m_name, Qt::ElideRight, textWidth);
    }
    painter->setPen(Qt::black);
    QFont font = painter->font();
    font.setBold(true);
    painter->setFont(font);
    painter->drawText(QRectF(textLeft, box.top() + 5, textWidth, Height / 2 - 5),
                      Qt::AlignLeft | Qt::AlignVCenter, m_shownName);
    font.setBold(false);
    painter->setFont(font);
    painter->drawText(QRectF(textLeft, 0, textWidth, Height / 2 - 5), Qt::AlignLeft | Qt::AlignVCenter,
                      m_address);
}

QVariant MapNode::itemChange(GraphicsItemChange change, const QVariant &value)
{
    if (change == ItemPositionHasChanged) {
        for (MapEdge *edge : std::as_const(m_edges))
            edge->adjust();
    }
    return QGraphicsItem::itemChange(change, value);
}

void MapNode::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    m_pressedAt = pos();
    QGraphicsItem::mousePressEvent(event);
}

void MapNode::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    QGraphicsItem::mouseReleaseEvent(event);
    if (pos() != m_pressedAt) {
        if (auto *map = qobject_cast<MapScene *>(scene()))
            map->nodeDropped(this);
    }
}

void MapNode::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    if (auto *map = qobject_cast<MapScene *>(scene()))
        map->nodeActivated(this);
    event->accept();
}

// --- edges ---

MapEdge::MapEdge(MapNode *parent, MapNode *child) : m_parent(parent), m_child(child)
{
    setZValue(-1);
    setAcceptedMouseButtons(Qt::NoButton);
    m_parent->addEdge(this);
    m_child->addEdge(this);
    adjust();
}

MapEdge::~MapEdge()
{
    m_parent->removeEdge(this);
    m_child->removeEdge(this);
}

void MapEdge::adjust()
{
    prepareGeometryChange();
    m_from = m_parent->pos() + QPointF(0, MapNode::Height / 2);
    m_to = m_child->pos() - QPointF(0, MapNode::Height / 2);
}

QRectF MapEdge::boundingRect() const
{
    return QRectF(m_from, m_to).normalized().adjusted(-6, -6, 6, 6);
}

void MapEdge::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor(70, 70, 70), 1.4));
    painter->drawLine(m_from, m_to);
    // A small head at the child's end.
    const QLineF line(m_to, m_from);
    if (line.length() < 1)
        return;
    const double angle = std::atan2(-line.dy(), line.dx());
    constexpr double Size = 8;
    constexpr double Pi = 3.14159265358979;
    const QPointF left = m_to + QPointF(std::sin(angle + Pi / 3) * Size, std::cos(angle + Pi / 3) * Size);
    const QPointF right =
        m_to + QPointF(std::sin(angle + Pi - Pi / 3) * Size, std::cos(angle + Pi - Pi / 3) * Size);
    painter->setBrush(QColor(70, 70, 70));
    painter->drawPolygon(QPolygonF{m_to, left, right});
}

// --- scene and view ---

MapScene::MapScene(QObject *parent) : QGraphicsScene(parent)
{
    // The map is still but for one dragged node at a time: a BSP tree finds the few items a state change
    // or a scrolled view exposes without walking all of them.
    setItemIndexMethod(QGraphicsScene::BspTreeIndex);
}

MapView::MapView(MapScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    setRenderHint(QPainter::Antialiasing);
    setDragMode(QGraphicsView::RubberBandDrag);
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    // zoomAt() keeps the point under the pointer itself; the wheel's position is the one that counts.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setFocusPolicy(Qt::StrongFocus);
    setBackgroundBrush(Qt::white);
}

MapNode *MapView::selectedNode() const
{
    const QList<QGraphicsItem *> selected = scene()->selectedItems();
    for (QGraphicsItem *item : selected)
        if (item->type() == MapNode::Type)
            return static_cast<MapNode *>(item);
    return nullptr;
}

void MapView::selectNode(MapNode *node)
{
    if (!node)
        return;
    scene()->clearSelection();
    node->setSelected(true);
    ensureVisible(node, 40, 40);
}

void MapView::zoomAt(const QPoint &viewportPoint, double factor)
{
    const double now = transform().m11();
    factor = std::clamp(now * factor, 0.05, 8.0) / now;
    const QPointF before = mapToScene(viewportPoint);
    scale(factor, factor);
    // Keep the scene point under the pointer where it was.
    const QPointF after = mapToScene(viewportPoint);
    const QPointF shift = mapFromScene(after) - mapFromScene(before);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() - int(std::lround(shift.x())));
    verticalScrollBar()->setValue(verticalScrollBar()->value() - int(std::lround(shift.y())));
}

void MapView::wheelEvent(QWheelEvent *event)
{
    const int steps = event->angleDelta().y();
    if (steps == 0) {
        QGraphicsView::wheelEvent(event);
        return;
    }
    zoomAt(event->position().toPoint(), std::pow(1.0015, steps));
    event->accept();
}

QList<MapNode *> MapView::readingOrder() const
{
    QList<MapNode *> nodes;
    const QList<QGraphicsItem *> all = scene()->items();
    for (QGraphicsItem *item : all)
        if (item->type() == MapNode::Type)
            nodes << static_cast<MapNode *>(item);
    std::sort(nodes.begin(), nodes.end(), [](const MapNode *a, const MapNode *b) {
        // Nodes of one row sit at about the same height.
        const qreal ay = std::round(a->y() / (MapNode::Height / 2));
        const qreal by = std::round(b->y() / (MapNode::Height / 2));
        if (ay != by)
            return ay < by;
        if (a->x() != b->x())
            return a->x() < b->x();
        return a->deviceId() < b->deviceId();
    });
    return nodes;
}

MapNode *MapView::neighbour(int dx, int dy) const
{
    MapNode *from = selectedNode();
    if (!from)
        return readingOrder().value(0);
    // Up and down go to the nearest row that way, then to its node nearest across; left and right keep
    // to the row when they can, then go to the nearest row.
    const qreal row = MapNode::Height / 2;
    MapNode *best = nullptr;
    std::pair<qreal, qreal> bestScore{std::numeric_limits<qreal>::max(), 0};
    const QList<QGraphicsItem *> all = scene()->items();
    for (QGraphicsItem *item : all) {
        if (item == from || item->type() != MapNode::Type)
            continue;
        const QPointF d = item->pos() - from->pos();
        const qreal along = d.x() * dx + d.y() * dy;                      // in the direction asked for
        const qreal across = std::abs(d.x() * dy) + std::abs(d.y() * dx); // off it
        if (along <= (dy ? row : 0.5))
            continue;
        const std::pair<qreal, qreal> score =
            dy ? std::pair{std::round(along / row), across} : std::pair{std::round(across / row), along};
        if (score < bestScore) {
            bestScore = score;
            best = static_cast<MapNode *>(item);
        }
    }
    return best;
}

void MapView::keyPressEvent(QKeyEvent *event)
{
    int dx = 0;
    int dy = 0;
    switch (event->key()) {
    case Qt::Key_Left:
        dx = -1;
        break;
    case Qt::Key_Right:
        dx = 1;
        break;
    case Qt::Key_Up:
        dy = -1;
        break;
    case Qt::Key_Down:
        dy = 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (MapNode *node = selectedNode()) {
            if (auto *map = qobject_cast<MapScene *>(scene()))
                map->nodeActivated(node);
            event->accept();
            return;
        }
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAt(viewport()->rect().center(), 1.25);
        event->accept();
        return;
    case Qt::Key_Minus:
        zoomAt(viewport()->rect().center(), 0.8);
        event->accept();
        return;
    default:
        break;
    }
    if (dx || dy) {
        if (MapNode *next = neighbour(dx, dy))
            selectNode(next);
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

bool MapView::focusNextPrevChild(bool next)
{
    // Tab walks the nodes; past the last one (or before the first) it leaves the map as usual.
    const QList<MapNode *> order = readingOrder();
    const qsizetype at = order.indexOf(selectedNode());
    const qsizetype to = at < 0 ? (next ? 0 : order.size() - 1) : at + (next ? 1 : -1);
    if (to < 0 || to >= order.size()) {
        scene()->clearSelection();
        return QGraphicsView::focusNextPrevChild(next);
    }
    selectNode(order[to]);
    return true;
}

// --- layout ---

namespace {

// A Graphviz context with the dot layout alone. The plugin is taken from the folder Graphviz keeps its
// plugins in beside libgvc, so that no plugin list written at install time is needed; when it is not
// there, Graphviz's own configuration is the fallback.
GVC_t *layoutContext()
{
    static GVC_t *context = [] {
        agseterr(AGERR);
        void *library = nullptr;
        Dl_info info{};
        if (void *symbol = dlsym(RTLD_DEFAULT, "gvContext");
            symbol && dladdr(symbol, &info) && info.dli_fname) {
            const QString folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
            for (const char *name : {"libgvplugin_dot_layout.so.6", "libgvplugin_dot_layout.so"}) {
                const QByteArray path =
                    (folder + QStringLiteral("/graphviz/") + QLatin1String(name)).toLocal8Bit();
                if (void *handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL)) {
                    library = dlsym(handle, "gvplugin_dot_layout_LTX_library");
                    if (library)
                        break;
                    dlclose(handle);
                }
            }
        }
        if (!library)
            return gvContext();
        static lt_symlist_t builtins[] = {{"gvplugin_dot_layout_LTX_library", library}, {nullptr, nullptr}};
        return gvContextPlugins(builtins, 0);
    }();
    return context;
}

void setAttribute(Agraph_t *graph, int kind, const char *name, const QByteArray &value)
{
    agattr(graph, kind, const_cast<char *>(name), const_cast<char *>(value.constData()));
}

} // namespace

QHash<qint64, QPointF> layOutMap(const std::vector<qint64> &ids,
                                 const std::vector<std::pair<qint64, qint64>> &links, QString *problem)
{
    QHash<qint64, QPointF> placed;
    if (ids.empty())
        return placed;
    GVC_t *context = layoutContext();
    if (!context) {
        if (problem)
            *problem = QStringLiteral("Graphviz could not be started.");
        return placed;
    }
    char graphName[] = "map";
    Agraph_t *graph = agopen(graphName, Agdirected, nullptr);
    setAttribute(graph, AGRAPH, "rankdir", "TB");
    setAttribute(graph, AGRAPH, "nodesep", "0.3");
    setAttribute(graph, AGRAPH, "ranksep", "0.6");
    // Devices without links, and trees of their own, are packed in rows rather than one long line.
    setAttribute(graph, AGRAPH, "pack", "24");
    setAttribute(graph, AGRAPH, "packmode", "array_u");
    setAttribute(graph, AGNODE, "shape", "box");
    setAttribute(graph, AGNODE, "fixedsize", "true");
    setAttribute(graph, AGNODE, "label", "");
    setAttribute(graph, AGNODE, "width", QByteArray::number(MapNode::Width / 72.0));
    setAttribute(graph, AGNODE, "height", QByteArray::number(MapNode::Height / 72.0));

    QHash<qint64, Agnode_t *> nodes;
    nodes.reserve(qsizetype(ids.size()));
    for (qint64 id : ids) {
        QByteArray name = QByteArray::number(id);
        nodes.insert(id, agnode(graph, name.data(), 1));
    }
    for (const auto &[parent, child] : links) {
        Agnode_t *from = nodes.value(parent);
        Agnode_t *to = nodes.value(child);
        if (from && to && from != to)
            agedge(graph, from, to, nullptr, 1);
    }
    if (gvLayout(context, graph, "dot") != 0) {
        if (problem)
            *problem = QStringLiteral("Graphviz could not lay out the map.");
        agclose(graph);
        return placed;
    }
    placed.reserve(nodes.size());
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it) {
        const pointf centre = ND_coord(it.value());
        placed.insert(it.key(), QPointF(centre.x, -centre.y)); // Graphviz counts y upwards
    }
    gvFreeLayout(context, graph);
    agclose(graph);
    return placed;
}

} // namespace mainwindow
