#pragma once

#include "mainwindow/NetworkMapItems.h"
#include "monitor/DeviceResult.h"
#include "store/DeviceWatch.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
namespace store {
class Database;
}

// The network map: every device of the inventory as a node (picture of its kind, name, address) in the
// colour of its live state, the parent links as edges, laid out by Graphviz. A dragged node keeps its
// place (saved in the inventory); a double-click or Enter opens the device frame; the map exports as PNG
// and SVG.
class frmNetworkMap final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmNetworkMap)

public:
    explicit frmNetworkMap(const QString &inventoryFile, QWidget *parent = nullptr);
    ~frmNetworkMap() override;

    // The open map window, if any.
    static frmNetworkMap *instance();

    // What a double-click or Enter on a node does with its DeviceID.
    void setDeviceOpener(std::function<void(qint64 deviceId)> open) { m_openDevice = std::move(open); }

    // The monitor has reported a device: its node takes the colour of the new state.
    void ShowDeviceResult(const monitor::DeviceResult &result);

    // Reads the devices and their links anew and lays out those without a saved place.
    void reload();
    // Writes the map as a picture; false when the file could not be written.
    bool exportPng(const QString &file);
    bool exportSvg(const QString &file);

    void cmdRelayout_Click();
    void cmdExportPng_Click();
    void cmdExportSvg_Click();

    mainwindow::MapScene *scene() const { return m_scene; }
    mainwindow::MapNode *node(qint64 deviceId) const { return m_nodes.value(deviceId); }
    // The problem of the last read or layout, or an empty text.
    QString problem() const { return m_problem; }

    // --- controls ---
    mainwindow::MapView *vwMap = nullptr;
    QPushButton *cmdRelayout = nullptr;
    QPushButton *cmdExportPng = nullptr;
    QPushButton *cmdExportSvg = nullptr;
    QLabel *lblSelected = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    struct Device
    {
        qint64 id = 0;
        QString name;
        QString address;
        QString deviceType;
        qint64 typeId = 0;
        QString status;
    };
    bool readDevices(std::vector<Device> *devices);
    // Places every node: saved places first, the layout for the others (below the saved ones).
    void placeNodes();
    void setParentLink(qint64 deviceId, qint64 parentId);
    void nodeDropped();
    void watchChanged(qint64 deviceId);
    void positionsChanged();
    void selectionChanged();
    void showProblem(const QString &text);
    // Asks for the file without waiting, then writes it with `write`; says so when that fails.
    void askExportFile(const QString &name, const QString &filter,
                       bool (frmNetworkMap::*write)(const QString &));
    void fitMap();
    void updateSceneRect();

    QString m_inventoryFile;
    std::shared_ptr<store::Database> m_db;
    mainwindow::MapScene *m_scene = nullptr;
    QHash<qint64, mainwindow::MapNode *> m_nodes;
    QHash<qint64, mainwindow::MapEdge *> m_parentEdges; // by child
    QHash<qint64, qint64> m_parents;                    // child -> parent, as the file has it
    QHash<qint64, QPointF> m_saved;                     // the places the file holds
    std::function<void(qint64)> m_openDevice;
    QString m_problem;
    bool m_fitted = false;  // the view was fitted to the map at its first showing
    bool m_writing = false; // our own save: its change signal needs no answer
};
