#pragma once

#include "monitor/DeviceResult.h"

#include <functional>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QString>
#include <utility>
#include <vector>

namespace mainwindow {

class MapEdge;

// What a state looks like on the map and in its legend.
QColor mapStateColour(monitor::WatchState state);
QString mapStateText(monitor::WatchState state); // "Alive", …, "Maintenance", "Not tested"
// The state a device's Status column stands for until the monitor reports it.
monitor::WatchState mapStateOfStatus(const QString &status);
// The picture of a kind of device, chosen from its type's words ("Router", "Printers", "Terminal
// server", …); a computer for anything else.
QPixmap mapIcon(const QString &deviceType, const QString &typeName);

// One device on the map: its picture, name and address on a box of its state's colour. Its position is
// its centre.
class MapNode final : public QGraphicsItem
{
public:
    static constexpr int Type = QGraphicsItem::UserType + 23;
    static constexpr qreal Width = 176;
    static constexpr qreal Height = 50;

    MapNode(qint64 deviceId, const QString &name, const QString &address, const QPixmap &icon);

    int type() const override { return Type; }
    qint64 deviceId() const { return m_deviceId; }
    QString name() const { return m_name; }
    QString address() const { return m_address; }
    monitor::WatchState state() const { return m_state; }
    bool flapping() const { return m_flapping; }
    QBrush brush() const { return m_brush; }
    // Changes the colour and nothing else: the box repaints, the map stays as it is.
    void setState(monitor::WatchState state, bool flapping = false, const QString &behind = {});
    // "name, address, state" as a screen reader reads it.
    QString description() const;

    void addEdge(MapEdge *edge) { m_edges << edge; }
    void removeEdge(MapEdge *edge) { m_edges.removeAll(edge); }
    const QList<MapEdge *> &edges() const { return m_edges; }

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    QVariant itemChange(GraphicsItemChange change, const QVariant &value) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    qint64 m_deviceId;
    QString m_name;
    QString m_address;
    QString m_shownName; // elided to the box
    QPixmap m_icon;
    monitor::WatchState m_state = monitor::WatchState::NotTested;
    bool m_flapping = false;
    QString m_behind;
    QBrush m_brush;
    QPointF m_pressedAt;
    QList<MapEdge *> m_edges;
};

// A parent link: from the bottom of the device a child is reached through to the top of the child.
class MapEdge final : public QGraphicsItem
{
public:
    static constexpr int Type = QGraphicsItem::UserType + 24;

    MapEdge(MapNode *parent, MapNode *child);
    ~MapEdge() override;

    int type() const override { return Type; }
    MapNode *parentNode() const { return m_parent; }
    MapNode *childNode() const { return m_child; }
    // Follows the two nodes after one of them moved.
    void adjust();

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    MapNode *m_parent;
    MapNode *m_child;
    QPointF m_from;
    QPointF m_to;
};

// The scene of the map; tells the window what the nodes ask for.
class MapScene final : public QGraphicsScene
{
    Q_OBJECT

public:
    explicit MapScene(QObject *parent = nullptr);
    void nodeDropped(MapNode *node) { emit dropped(node->deviceId()); }
    void nodeActivated(MapNode *node) { emit activated(node->deviceId()); }

signals:
    // A node was dragged to a new place and let go.
    void dropped(qint64 deviceId);
    // A node was double-clicked, or Enter was pressed on it.
    void activated(qint64 deviceId);
};

// The view of the map: the wheel zooms around the pointer; Tab and the arrow keys move the selection
// from node to node, Enter opens the selected one.
class MapView final : public QGraphicsView
{
    Q_OBJECT

public:
    explicit MapView(MapScene *scene, QWidget *parent = nullptr);
    MapNode *selectedNode() const;
    void selectNode(MapNode *node);
    // Scales by `factor` around a point of the viewport.
    void zoomAt(const QPoint &viewportPoint, double factor);

protected:
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // The nodes in reading order: top to bottom, left to right.
    QList<MapNode *> readingOrder() const;
    // The nearest node from the selected one in a direction (dx, dy of -1, 0 or 1).
    MapNode *neighbour(int dx, int dy) const;
};

// Places the devices with Graphviz's dot layout: parents above their children, devices without any
// links side by side. `links` holds (parent, child) pairs of devices in `ids`. Returns the centre of
// every device (the first at the top), or an empty hash with `problem` set when Graphviz failed.
QHash<qint64, QPointF> layOutMap(const std::vector<qint64> &ids,
                                 const std::vector<std::pair<qint64, qint64>> &links,
                                 QString *problem = nullptr);

} // namespace mainwindow
