#pragma once

#include "mainwindow/ShellWidgets.h"
#include "mainwindow/ViewerWidgets.h"
#include "monitor/DeviceResult.h"
#include "store/StoreError.h"

#include <limits>
#include <memory>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <vector>

class QLabel;
class QProgressBar;
class QTreeWidget;
class QTreeWidgetItem;
class frDeviceInfo;
class frDetails;
class frWatch;
namespace store {
class Database;
class Recordset;
struct Statement;
} // namespace store

// The viewer panel: the inventory tree (types and their devices under the current domain), the device
// list of one type with the devices' status and last message, the detail line of one device, the status
// bar, and the device frames. The main window puts its toolbar on top of it.
class frView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frView)

public:
    // `domainTitle` is the main window's title label: the root node shows and carries its text.
    explicit frView(QLabel *domainTitle, QWidget *parent = nullptr);
    ~frView() override;

    // The title and filter of the dialog that asks for the inventory when quorvex.dat is missing.
    static const QString OpenDialogTitle;
    static const QString OpenDialogFilter;

    // --- controls ---
    QTreeWidget *tvwDB = nullptr;
    mainwindow::ListView *lvwDB = nullptr;
    mainwindow::ListView *lvlDB = nullptr;
    QProgressBar *prgLoad = nullptr;
    mainwindow::StatusBar *sbrDB = nullptr;
    ::frDeviceInfo *frDeviceInfo = nullptr;
    ::frDetails *frDetails = nullptr;
    ::frWatch *frWatch = nullptr;

    // --- state ---
    // 0 at start; 1 after a column set was built; 2 after the status bar got the device layout.
    int ListLayout = 0;
    // The type whose devices lvwDB shows; 0 at start. Wide enough for every type number the store holds.
    qint64 CurrentTypeID = 0;
    // The number that stands for the devices of no type (below every type number the store holds).
    static constexpr qint64 NoTypeID = std::numeric_limits<qint64>::min();
    static const QString NoTypeText; // "(no type)"
    // The database the tree was loaded from; the lists read through it.
    std::shared_ptr<store::Database> InventoryDb;

    // --- procedures ---
    void LoadDeviceTree();
    void ShowTableStatus();
    void SetDeviceListColumns();
    void SetDetailListColumns();
    void FillDeviceList(qint64 typeNumber);
    void ShowDeviceStatus(const QString &address);
    void FillDeviceDetail(const QString &address);
    QString LookupDeviceMessage(const QString &address);
    // The monitor has reported a device: its row in the device list shows the new Status and Message,
    // and its row and tree node a mark of that state, without a reload.
    void ShowDeviceResult(const monitor::DeviceResult &result);
    // Opens the device frame on one device, as a click in the detail list does.
    void ShowDeviceFrame(qint64 deviceId);

    // --- event handlers ---
    void tvwDB_NodeClick(QTreeWidgetItem *Node);
    void tvwDB_Expand(QTreeWidgetItem *Node);
    void tvwDB_Collapse(QTreeWidgetItem *Node);
    void lvwDB_ColumnClick(int column);
    void lvwDB_ItemClick(QTreeWidgetItem *Item);
    void lvlDB_ItemClick(QTreeWidgetItem *Item);

    // A node's key, tag and picture key (the tree's own data).
    static QString nodeKey(const QTreeWidgetItem *node);
    static QString nodeTag(const QTreeWidgetItem *node);
    static QString pictureKey(const QTreeWidgetItem *node);
    // The tree node with this key, or nullptr. A device node is made when it is first asked for.
    QTreeWidgetItem *nodeByKey(const QString &key);
    // Makes the device nodes of a type node that has not shown them yet. The load reads every device but
    // makes a type's nodes only when the type is first expanded, clicked or asked for by key: a tree of
    // ten thousand devices loads at the speed of its reads.
    void makeDeviceNodes(QTreeWidgetItem *typeNode);

private:
    void showDeviceFrame(const store::Statement &device);
    QTreeWidgetItem *addNode(QTreeWidgetItem *parent, const QString &key, const QString &text,
                             const QString &tag, mainwindow::NodeKind kind);
    // A device read by the load whose node is not made yet.
    struct PendingDevice
    {
        QString name;
        QString address;
        QString key; // unique in the tree, once the keys are filed
    };
    // Where a key leads: a node, or the type of a device whose node is not made yet.
    struct KeyedNode
    {
        QTreeWidgetItem *node = nullptr;
        QTreeWidgetItem *type = nullptr;
    };
    // Files a key, or a numbered key when the key is taken; returns the key used.
    QString fileKey(const QString &key, const KeyedNode &target);
    // Files the keys of every node and pending device, in the order the load read them, so that of two
    // devices at one address the first in the store's order keeps the address as its key.
    void fileKeys();
    void setPicture(QTreeWidgetItem *node, const QString &key);
    // The types and every device: a device of no type goes under a node of its own.
    store::StoreError loadTypes(QTreeWidgetItem *root);
    store::StoreError loadUntyped(QTreeWidgetItem *root); // the devices of a file without types
    void addUntypedNode(QTreeWidgetItem *root, std::vector<PendingDevice> devices);
    void loadFailed(const store::StoreError &error);
    void setProgress(double percent);
    void sortDeviceList();
    // The context menu of a device in the tree or the device list: its history.
    void showDeviceMenu(QTreeWidget *view, const QPoint &at);
    // The DeviceID of the device shown with `name` at `address` (the first such), 0 when none is.
    qint64 deviceIdOf(const QString &name, const QString &address) const;

    QPointer<QLabel> m_domainTitle;
    QHash<QString, KeyedNode> m_nodeKeys;
    bool m_keysFiled = false;
    std::vector<QTreeWidgetItem *> m_typesRead; // the type nodes in the order the load read them
    QTreeWidgetItem *m_untypedNode = nullptr;   // the "(no type)" node of the current load, if any
    QHash<QTreeWidgetItem *, std::vector<PendingDevice>> m_pendingDevices;
    int m_sortColumn = -1;         // the column lvwDB is sorted by; -1 unsorted
    QElapsedTimer m_progressShown; // when prgLoad last moved; invalid at the start of a load or fill
};
