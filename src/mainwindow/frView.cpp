#include "frView.h"

#include "editors/frDetails.h"
#include "editors/frDeviceInfo.h"
#include "editors/frmSetParent.h"
#include "editors/frWatch.h"
#include "mainwindow/frmHistory.h"
#include "monitor/HistoryRecorder.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "store/Database.h"
#include "store/HistoryStore.h"
#include "store/Recordset.h"
#include "store/SqlStatement.h"
#include "store/Statements.h"

#include <algorithm>
#include <array>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QTreeWidget>
#include <sqlite3.h>

using mainwindow::NodeKind;
using mainwindow::StatusBar;
using mainwindow::ViewItem;
using mainwindow::ItemData::Address;
using mainwindow::ItemData::Key;
using mainwindow::ItemData::Kind;
using mainwindow::ItemData::Picture;
using mainwindow::ItemData::Tag;
using platform::px;
using platform::pxRect;

const QString frView::OpenDialogTitle = QStringLiteral("Can't Find quorvex.dat");
const QString frView::OpenDialogFilter = QStringLiteral("(*.DAT) (*.dat)");
const QString frView::NoTypeText = QStringLiteral("(no type)");

namespace {

const QString TypeTag = QStringLiteral("TheDomain");
const QString DeviceTag = QStringLiteral("Devices");

// Sorts a node's children by their text, as a click or an expansion shows them, unless they are in
// that order already: the sort is stable, so it would move nothing, and a look at each neighbour costs a
// tenth of it. A type opened and clicked once would otherwise sort its thousand devices three times.
void sortChildren(QTreeWidgetItem *node)
{
    for (int i = 1; i < node->childCount(); ++i) {
        if (*node->child(i) < *node->child(i - 1)) {
            node->sortChildren(0, Qt::AscendingOrder);
            return;
        }
    }
}

// A column value as text; Null reads as an empty text.
QString text(const store::Recordset &set, const QString &column)
{
    return set.Fields(column).toString();
}

// A column value, or `fallback` when it is Null.
QString textOr(const store::Recordset &set, const QString &column, const QString &fallback)
{
    const QVariant value = set.Fields(column);
    return value.isNull() ? fallback : value.toString();
}

// The leading decimal number of a key ("12 ID" gives 12); 0 when it has none.
qint64 leadingNumber(const QString &key)
{
    qsizetype digits = 0;
    while (digits < key.size() && digits < 18 && key[digits].isDigit() && key[digits].unicode() < 128)
        ++digits;
    return digits ? key.left(digits).toLongLong() : 0;
}

bool isType(const QTreeWidgetItem *node)
{
    return node && node->data(0, Kind).toInt() == int(NodeKind::Type);
}

// The reads of one fill share one read transaction, so the engine locks and checks the file once
// instead of once per row. It ends before any message is shown: nothing else runs inside it.
class ReadTransaction
{
public:
    explicit ReadTransaction(const std::shared_ptr<store::Database> &db)
        : m_handle(db ? db->handle() : nullptr)
    {
        m_began = m_handle && sqlite3_get_autocommit(m_handle) &&
                  sqlite3_exec(m_handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~ReadTransaction() { end(); }
    ReadTransaction(const ReadTransaction &) = delete;
    ReadTransaction &operator=(const ReadTransaction &) = delete;
    void end()
    {
        if (m_began)
            sqlite3_exec(m_handle, "COMMIT", nullptr, nullptr, nullptr);
        m_began = false;
    }

private:
    sqlite3 *m_handle;
    bool m_began = false;
};

void setColumns(mainwindow::ListView *list, const QList<std::pair<const char *, int>> &columns)
{
    QStringList headers;
    for (const auto &column : columns)
        headers << QLatin1String(column.first);
    list->setColumnCount(0);
    list->setHeaderLabels(headers);
    for (int i = 0; i < int(columns.size()); ++i)
        list->setColumnWidth(i, px(columns[i].second));
    list->setView(list->View()); // the new columns follow the list's view mode
    platform::fitHeaderSections(list->header());
}

// Ranks texts by width without laying each one out: a Latin-1 text's width is about the sum of its
// characters' advances (kerning takes off a pixel here and there); any other text is measured whole.
class TextWidths
{
public:
    explicit TextWidths(const QFont &font) : m_metrics(font) { m_advance.fill(-1); }
    int of(const QString &text)
    {
        int width = 0;
        for (const QChar c : text) {
            if (c.unicode() > 0xFF)
                return m_metrics.horizontalAdvance(text);
            int &advance = m_advance[c.unicode()];
            if (advance < 0)
                advance = m_metrics.horizontalAdvance(c);
            width += advance;
        }
        return width;
    }

private:
    QFontMetrics m_metrics;
    std::array<int, 256> m_advance{};
};

// Widens the first `columns` columns to their widest text; the designed widths stay the least. The
// list scrolls sideways, so a short value (a name, an address, a state) is never cut. Every row of a
// column has the same font, icon and margins, so only the rows with the widest texts are asked for
// their size (the view's own resizing lays out every row, which costs more than filling the list).
void widenToContents(mainwindow::ListView *list, int columns)
{
    constexpr size_t Candidates = 4; // near-equal texts may rank either way
    TextWidths widths(list->font());
    const int rows = list->topLevelItemCount();
    for (int column = 0; column < std::min(columns, list->columnCount()); ++column) {
        std::vector<std::pair<int, int>> widest; // (width, row), widest first
        for (int row = 0; row < rows; ++row) {
            const int width = widths.of(list->topLevelItem(row)->text(column));
            if (widest.size() == Candidates && width <= widest.back().first)
                continue;
            auto at = std::find_if(widest.begin(), widest.end(), [width](const auto &w) { return w.first < width; });
            widest.insert(at, {width, row});
            if (widest.size() > Candidates)
                widest.pop_back();
        }
        int needed = list->header()->isHidden() ? 0 : list->header()->sectionSizeHint(column);
        const int indent = column == 0 && list->rootIsDecorated() ? list->indentation() : 0;
        for (const auto &[width, row] : widest) {
            const QModelIndex index = list->indexFromItem(list->topLevelItem(row), column);
            needed = std::max(needed, list->sizeHintForIndex(index).width() + indent);
        }
        list->setColumnWidth(column, std::max(list->columnWidth(column), needed));
    }
}

} // namespace

frView::frView(QLabel *domainTitle, QWidget *parent) : QWidget(parent), m_domainTitle(domainTitle)
{
    setObjectName(QStringLiteral("frView"));
    setAccessibleName(QStringLiteral("Quorvex Viewer"));

    tvwDB = new QTreeWidget(this);
    tvwDB->setObjectName(QStringLiteral("tvwDB"));
    tvwDB->setGeometry(pxRect(120, 600, 2760, 4680));
    tvwDB->setHeaderHidden(true);
    tvwDB->setToolTip(QStringLiteral("To Load or Refresh your Devices, goto file then LOAD."));
    tvwDB->setAccessibleName(QStringLiteral("Inventory"));
    // Node texts can be edited in place by clicking a selected node; the edits are not stored.
    tvwDB->setEditTriggers(QAbstractItemView::SelectedClicked);
    // Every node is one line with a small picture: the view need not measure each row.
    tvwDB->setUniformRowHeights(true);

    lvwDB = new mainwindow::ListView(this);
    lvwDB->setObjectName(QStringLiteral("lvwDB"));
    lvwDB->setGeometry(pxRect(2880, 600, 5400, 2640));
    lvwDB->setToolTip(QStringLiteral("Click on Monitor button to start Network Monitor."));
    lvwDB->setAccessibleName(QStringLiteral("Devices"));
    lvwDB->header()->setSectionsClickable(true);

    lvlDB = new mainwindow::ListView(this);
    lvlDB->setObjectName(QStringLiteral("lvlDB"));
    lvlDB->setGeometry(pxRect(2880, 3240, 5415, 2055));
    lvlDB->setAccessibleName(QStringLiteral("Device details"));

    for (QTreeWidget *view : {tvwDB, static_cast<QTreeWidget *>(lvwDB), static_cast<QTreeWidget *>(lvlDB)})
        view->setSelectionMode(QAbstractItemView::SingleSelection);

    prgLoad = new QProgressBar(this);
    prgLoad->setObjectName(QStringLiteral("prgLoad"));
    prgLoad->setGeometry(pxRect(120, 5280, 8130, 210));
    prgLoad->setTextVisible(false);
    prgLoad->setAccessibleName(QStringLiteral("Loading"));
    prgLoad->hide();

    sbrDB = new StatusBar(this);
    sbrDB->setObjectName(QStringLiteral("sbrDB"));
    sbrDB->setGeometry(pxRect(120, 5520, 8085, 255));
    sbrDB->setAccessibleName(QStringLiteral("Status"));

    // The device frames cover the tree and both lists when shown; the details frame lies in front.
    frDeviceInfo = new ::frDeviceInfo(this);
    frDetails = new ::frDetails(frDeviceInfo->datDeviceInfo, this);
    frDeviceInfo->setDetailsFrame(frDetails);
    frWatch = new ::frWatch(frDeviceInfo->datDeviceInfo, this);
    frDeviceInfo->setWatchFrame(frWatch);
    for (QWidget *frame : {static_cast<QWidget *>(frDeviceInfo), static_cast<QWidget *>(frDetails),
                           static_cast<QWidget *>(frWatch)}) {
        frame->setGeometry(pxRect(120, 600, 8175, 4695));
        frame->hide();
    }

    new mainwindow::ClickRouter(tvwDB, [this](QTreeWidgetItem *node) { tvwDB_NodeClick(node); });
    new mainwindow::ClickRouter(lvwDB, [this](QTreeWidgetItem *item) { lvwDB_ItemClick(item); });
    new mainwindow::ClickRouter(lvlDB, [this](QTreeWidgetItem *item) { lvlDB_ItemClick(item); });
    connect(tvwDB, &QTreeWidget::itemExpanded, this, &frView::tvwDB_Expand);
    connect(tvwDB, &QTreeWidget::itemCollapsed, this, &frView::tvwDB_Collapse);
    connect(lvwDB->header(), &QHeaderView::sectionClicked, this, &frView::lvwDB_ColumnClick);
    for (QTreeWidget *view : {tvwDB, static_cast<QTreeWidget *>(lvwDB)}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &at) { showDeviceMenu(view, at); });
    }
}

void frView::showDeviceMenu(QTreeWidget *view, const QPoint &at)
{
    QTreeWidgetItem *item = view->itemAt(at);
    if (!item || !InventoryDb)
        return;
    QString address;
    const QString name = item->text(0);
    if (view == tvwDB) {
        if (item->data(0, Kind).toInt() != int(NodeKind::Device))
            return;
        // A device node's key is its address, numbered when another device had the address first.
        address = nodeKey(item).section(QStringLiteral(" #"), 0, 0);
    } else {
        address = item->data(0, Address).toString();
    }
    auto *menu = new QMenu(view);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QString inventory = InventoryDb->fileName();
    menu->addAction(QStringLiteral("History…"), this, [inventory, address] {
        frmHistory::showForAddress(store::HistoryStore::besideInventory(inventory), inventory, address);
    });
    if (const qint64 id = deviceIdOf(name, address)) {
        menu->addAction(QStringLiteral("Set parent…"), this,
                        [this, inventory, id] { frmSetParent::showFor(this, inventory, id); });
    }
    // popup, not exec: no event loop of its own while the monitor runs.
    menu->popup(view->viewport()->mapToGlobal(at));
}

qint64 frView::deviceIdOf(const QString &name, const QString &address) const
{
    if (!InventoryDb)
        return 0;
    sqlite3_stmt *s = InventoryDb->prepared(
        QStringLiteral("SELECT DeviceID, DeviceName FROM Domain1 WHERE DeviceIP = ?1 ORDER BY DeviceID"));
    if (!s)
        return 0;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const QByteArray bytes = address.toUtf8();
    sqlite3_bind_text(s, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
    qint64 first = 0;
    qint64 named = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        const qint64 id = sqlite3_column_int64(s, 0);
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, 1));
        if (!first)
            first = id;
        if (!named && text && QString::fromUtf8(text).trimmed() == name.trimmed())
            named = id;
    }
    sqlite3_reset(s);
    return named ? named : first;
}

frView::~frView() = default;

// --- the tree's data ---

QString frView::nodeKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Key).toString() : QString();
}

QString frView::nodeTag(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Tag).toString() : QString();
}

QString frView::pictureKey(const QTreeWidgetItem *node)
{
    return node ? node->data(0, Picture).toString() : QString();
}

QTreeWidgetItem *frView::nodeByKey(const QString &key)
{
    fileKeys();
    const auto it = m_nodeKeys.constFind(key);
    if (it == m_nodeKeys.constEnd())
        return nullptr;
    if (!it->node && it->type)
        makeDeviceNodes(it->type);
    return m_nodeKeys.value(key).node;
}

QString frView::fileKey(const QString &key, const KeyedNode &target)
{
    // Two devices may share an address: the later one gets a numbered key of its own.
    if (key.isEmpty())
        return key;
    if (KeyedNode &filed = m_nodeKeys[key]; !filed.node && !filed.type) {
        filed = target;
        return key;
    }
    for (int n = 2;; ++n) {
        const QString candidate = QStringLiteral("%1 #%2").arg(key).arg(n);
        if (KeyedNode &filed = m_nodeKeys[candidate]; !filed.node && !filed.type) {
            filed = target;
            return candidate;
        }
    }
}

void frView::fileKeys()
{
    if (m_keysFiled)
        return;
    m_keysFiled = true;
    qsizetype count = qsizetype(m_typesRead.size());
    for (const std::vector<PendingDevice> &devices : std::as_const(m_pendingDevices))
        count += qsizetype(devices.size());
    m_nodeKeys.reserve(m_nodeKeys.size() + count);
    for (QTreeWidgetItem *type : m_typesRead) {
        const QString typeKey = fileKey(nodeKey(type), {type, nullptr});
        if (typeKey != nodeKey(type))
            type->setData(0, Key, typeKey);
        auto pending = m_pendingDevices.find(type);
        if (pending == m_pendingDevices.end())
            continue;
        for (PendingDevice &device : *pending)
            device.key = fileKey(device.address, {nullptr, type});
    }
}

void frView::makeDeviceNodes(QTreeWidgetItem *typeNode)
{
    const auto pending = m_pendingDevices.find(typeNode);
    if (pending == m_pendingDevices.end())
        return;
    fileKeys();
    const std::vector<PendingDevice> devices = std::move(*pending);
    m_pendingDevices.erase(pending);
    QList<QTreeWidgetItem *> nodes;
    nodes.reserve(qsizetype(devices.size()));
    for (const PendingDevice &device : devices) {
        QTreeWidgetItem *node = addNode(nullptr, device.key, device.name, DeviceTag, NodeKind::Device);
        if (!device.key.isEmpty())
            m_nodeKeys[device.key] = {node, nullptr};
        nodes << node;
    }
    // The view hears of the whole type's devices at once.
    typeNode->addChildren(nodes);
    typeNode->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

QTreeWidgetItem *frView::addNode(QTreeWidgetItem *parent, const QString &key, const QString &text,
                                 const QString &tag, NodeKind kind)
{
    // Nodes are filled before they join the tree, so that the view hears of each only once.
    auto *node = new ViewItem;
    node->setText(0, text);
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    node->setData(0, Key, key);
    node->setData(0, Tag, tag);
    node->setData(0, Kind, int(kind));
    setPicture(node, QStringLiteral("smlBook"));
    if (parent)
        parent->addChild(node);
    return node;
}

void frView::setPicture(QTreeWidgetItem *node, const QString &key)
{
    node->setData(0, Picture, key);
    node->setIcon(0, mainwindow::ImageLists::nodeIcon(key));
}

// --- loading the tree ---

void frView::LoadDeviceTree()
{
    // The file first: when it is missing and the user cancels the dialog, everything stays as it was.
    store::StoreError error;
    std::shared_ptr<store::Database> db = store::Database::open(QStringLiteral("quorvex.dat"), &error);
    if (!db && error.number == store::Err::FileNotFound) {
        const QString chosen =
            platform::Dialogs::openFile(this, OpenDialogTitle, {}, OpenDialogFilter, OpenDialogFilter);
        if (chosen.isEmpty())
            return;
        db = store::Database::open(chosen, &error);
    }
    if (!db) {
        loadFailed(error);
        return;
    }

    tvwDB->clear();
    m_nodeKeys.clear();
    m_keysFiled = false;
    m_typesRead.clear();
    m_untypedNode = nullptr;
    m_pendingDevices.clear();
    lvwDB->setView(3);
    lvlDB->setView(3);
    prgLoad->setMaximum(100);
    while (sbrDB->count() < 4)
        sbrDB->add();
    sbrDB->setSizing(1, StatusBar::Sizing::FitContents);
    sbrDB->setSizing(2, StatusBar::Sizing::Spring);
    sbrDB->setSizing(3, StatusBar::Sizing::Spring);
    sbrDB->setSizing(4, StatusBar::Sizing::FitContents);
    InventoryDb = db;

    const QString domain = m_domainTitle ? m_domainTitle->text() : QString();
    QTreeWidgetItem *root = addNode(nullptr, {}, domain, domain, NodeKind::Root);
    tvwDB->addTopLevelItem(root);

    store::StoreError failure;
    {
        ReadTransaction reading(InventoryDb);
        failure = loadTypes(root);
    }
    if (failure) {
        loadFailed(failure);
        return;
    }
    prgLoad->hide();
    sbrDB->setSimple(false);
    sortChildren(root);
    // The root takes the expanded picture as a user's expansion gives it.
    root->setExpanded(true);
    ShowTableStatus();
}

store::StoreError frView::loadTypes(QTreeWidgetItem *root)
{
    store::StoreError error;
    std::unique_ptr<store::Recordset> types = InventoryDb->OpenRecordset(QStringLiteral("Devices"), &error);
    if (!types)
        return error;
    prgLoad->setValue(0);
    m_progressShown.invalidate();
    prgLoad->show();
    sbrDB->setSimple(true);
    // Every device in one read, in the order of the file, shared out to its type below.
    store::SqlStatement devices(InventoryDb->handle(),
                                "SELECT PubID, DeviceName, DeviceIP FROM Domain1 ORDER BY rowid");
    QHash<qint64, QTreeWidgetItem *> nodeOfType;
    while (!types->EOF()) {
        setProgress(types->PercentPosition());
        const qint64 pubId = types->Fields(QStringLiteral("PubID")).toLongLong();
        // The type node joins the tree at once; its devices wait, as read, until it is first opened.
        QTreeWidgetItem *typeNode =
            addNode(nullptr, QStringLiteral("%1 ID").arg(pubId), text(*types, QStringLiteral("DeviceName")),
                    TypeTag, NodeKind::Type);
        root->addChild(typeNode);
        m_typesRead.push_back(typeNode);
        nodeOfType.insert(pubId, typeNode);
        if (!devices.ok()) {
            // The tree stays as far as it was loaded; the cursor says why this type's devices are unread.
            if (!InventoryDb->OpenRecordset(store::Statements::treeDevicesOfType(pubId), &error))
                return error;
            return store::makeError(store::Err::EngineError, devices.error());
        }
        if (!types->MoveNext())
            return types->lastError();
    }
    if (nodeOfType.isEmpty())
        return loadUntyped(root); // reports a missing device table as its cursor names it
    // A device whose type number names no type would be in no branch: it goes under a node of its own,
    // so that no device is out of sight. The node acts as a type node whose devices are these.
    std::vector<PendingDevice> untyped;
    while (devices.next()) {
        QTreeWidgetItem *typeNode = devices.isNull(0) ? nullptr : nodeOfType.value(devices.number(0));
        if (!typeNode) {
            untyped.push_back({devices.text(1), devices.text(2), {}});
            continue;
        }
        std::vector<PendingDevice> &pending = m_pendingDevices[typeNode];
        if (pending.empty())
            typeNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator); // expandable before its nodes are made
        pending.push_back({devices.text(1), devices.text(2), {}});
    }
    if (!devices.ok())
        return store::makeError(store::Err::EngineError, devices.error());
    addUntypedNode(root, std::move(untyped));
    return {};
}

store::StoreError frView::loadUntyped(QTreeWidgetItem *root)
{
    store::StoreError error;
    std::unique_ptr<store::Recordset> devices =
        InventoryDb->OpenRecordset(store::Statements::treeDevicesWithoutType(), &error);
    if (!devices)
        return error;
    std::vector<PendingDevice> untyped;
    while (!devices->EOF()) {
        untyped.push_back(
            {text(*devices, QStringLiteral("DeviceName")), text(*devices, QStringLiteral("DeviceIP")), {}});
        if (!devices->MoveNext())
            return devices->lastError();
    }
    addUntypedNode(root, std::move(untyped));
    return {};
}

void frView::addUntypedNode(QTreeWidgetItem *root, std::vector<PendingDevice> devices)
{
    if (devices.empty())
        return;
    m_untypedNode = addNode(nullptr, NoTypeText, NoTypeText, TypeTag, NodeKind::Type);
    root->addChild(m_untypedNode);
    m_typesRead.push_back(m_untypedNode);
    m_untypedNode->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    m_pendingDevices[m_untypedNode] = std::move(devices);
}

void frView::ShowTableStatus()
{
    store::StoreError error;
    std::unique_ptr<store::Recordset> table = InventoryDb->OpenRecordset(QStringLiteral("Devices"), &error);
    if (!table) {
        loadFailed(error);
        return;
    }
    sbrDB->setText(1, QStringLiteral("name: ") + table->Name());
    sbrDB->setText(2, QStringLiteral("Date Created: ") + platform::generalDate(table->DateCreated()));
    sbrDB->setText(3, QStringLiteral("Last Updated ") + platform::generalDate(table->LastUpdated()));
    sbrDB->setText(4, QStringLiteral("Lockedits: "));
}

void frView::loadFailed(const store::StoreError &error)
{
    // A fault in the data must not end the program: the tree stays as far as it was loaded.
    prgLoad->hide();
    sbrDB->setSimple(false);
    platform::Dialogs::message(this, QStringLiteral("Quorvex"),
                               QStringLiteral("Unexpected Error: ") + error.text, QMessageBox::Critical,
                               QMessageBox::Ok);
}

void frView::setProgress(double percent)
{
    // The bar repaints itself at once whenever its value moves it visibly, and a paint costs as much as
    // reading a few hundred rows: it moves at the start and then a few times a second, which a person
    // cannot tell from every step.
    constexpr qint64 ProgressPaintMs = 50;
    if (m_progressShown.isValid() && m_progressShown.elapsed() < ProgressPaintMs)
        return;
    m_progressShown.start();
    prgLoad->setValue(int(percent));
}

// --- the tree's events ---

void frView::tvwDB_NodeClick(QTreeWidgetItem *Node)
{
    if (!Node)
        return;
    const bool typeNode = isType(Node);
    if (typeNode)
        makeDeviceNodes(Node);
    // A first click on the root leaves the layout at 1 with no device columns yet; the first type
    // still gets them.
    if ((ListLayout != 1 || lvwDB->columnCount() == 0) && typeNode)
        SetDeviceListColumns();
    SetDetailListColumns();
    const qint64 number = Node == m_untypedNode ? NoTypeID : leadingNumber(nodeKey(Node));
    if (number != CurrentTypeID && typeNode)
        FillDeviceList(number);
    if (typeNode) {
        sbrDB->setText(1, Node->text(0));
        sbrDB->setText(2, QStringLiteral("%1 Devices").arg(Node->childCount()));
        sortChildren(Node);
    }
}

void frView::tvwDB_Expand(QTreeWidgetItem *Node)
{
    if (!Node || !(Node->data(0, Kind).toInt() == int(NodeKind::Root) || isType(Node)))
        return;
    makeDeviceNodes(Node);
    setPicture(Node, QStringLiteral("walljack"));
    sortChildren(Node);
}

void frView::tvwDB_Collapse(QTreeWidgetItem *Node)
{
    if (!Node || !(Node->data(0, Kind).toInt() == int(NodeKind::Root) || isType(Node)))
        return;
    setPicture(Node, QStringLiteral("closed"));
}

// --- the lists ---

void frView::SetDeviceListColumns()
{
    setColumns(lvwDB, {{"Device Name", 1000},
                       {"Device IP", 1200},
                       {"Status", 750},
                       {"Last Message", 3750},
                       {"Up 24 h", 750}});
    ListLayout = 1;
}

void frView::SetDetailListColumns()
{
    setColumns(lvlDB, {{"Make", 1000}, {"Model", 1500}, {"Location", 1500}, {"Date", 750}, {"Ser#", 1000}});
    ListLayout = 1;
}

void frView::FillDeviceList(qint64 typeNumber)
{
    prgLoad->setValue(0);
    m_progressShown.invalidate();
    prgLoad->show();
    lvwDB->clear();
    if (!InventoryDb) {
        prgLoad->hide();
        return;
    }
    // The rows are read inside the fill's read transaction, so every row is read from one state of the file.
    ReadTransaction reading(InventoryDb);
    store::Statement listed = typeNumber == NoTypeID ? store::Statements::listDevicesWithoutType()
                                                     : store::Statements::listDevicesOfType(typeNumber);
    listed.columns << QStringLiteral("DeviceID"); // the key of the device's history
    // The rows are read by one statement of their own; a statement that cannot run (a table or column
    // missing) is opened as a cursor, which reports it as every cursor does.
    enum Column { NameColumn, AddressColumn, StatusColumn, IdColumn };
    const QByteArray sql = listed.sql().toUtf8();
    store::SqlStatement devices(InventoryDb->handle(), sql.constData(), listed.values);
    const QByteArray countSql = "SELECT count(*) FROM (" + sql + ")";
    store::SqlStatement count(InventoryDb->handle(), countSql.constData(), listed.values);
    if (!devices.ok() || !count.next()) {
        InventoryDb->OpenRecordset(listed);
        prgLoad->hide();
        return;
    }
    const qint64 rowCount = count.number(0);
    // The share of answered probes of the last 24 hours, from the history file when there is one.
    if (monitor::HistoryRecorder *recorder = monitor::HistoryRecorder::active())
        recorder->flush();
    const std::unique_ptr<store::HistoryStore> history =
        store::HistoryStore::open(store::HistoryStore::besideInventory(InventoryDb->fileName()), false);
    const qint64 now = frmHistory::now();
    // Each row's message is the first device's, in the store's order, at the row's address, as
    // LookupDeviceMessage reads it: one statement stepped once per row.
    store::SqlStatement message(InventoryDb->handle(),
                                "SELECT Message FROM Domain1 WHERE DeviceIP = ? ORDER BY rowid LIMIT 1");
    const auto messageAt = [&](const QString &address) {
        if (message.ok()) {
            message.reset();
            message.bind(1, address.isNull() ? QStringLiteral("") : address);
            if (message.next())
                return message.text(0);
            if (message.ok())
                return QStringLiteral("n/a");
        }
        return LookupDeviceMessage(address); // says "n/a" or reads through the cursors' own path
    };
    QSet<QString> keys;
    const QIcon icon = mainwindow::ImageLists::listIcon(QStringLiteral("book"), QStringLiteral("pc"));
    QList<QTreeWidgetItem *> rows;
    rows.reserve(rowCount);
    while (devices.next()) {
        setProgress(100.0 * double(rows.size()) / double(std::max<qint64>(rowCount, 1)));
        const QString address = devices.text(AddressColumn);
        // List keys are unique: a second device at one address gets a numbered key.
        QString key = address;
        for (int n = 2; keys.contains(key); ++n)
            key = QStringLiteral("%1 #%2").arg(address).arg(n);
        keys.insert(key);
        auto *row = new ViewItem;
        row->setData(0, Key, key);
        row->setData(0, Address, address);
        row->setText(0, devices.text(NameColumn));
        row->setIcon(0, icon);
        row->setText(3, messageAt(address));
        if (!devices.isNull(StatusColumn))
            row->setText(2, devices.text(StatusColumn));
        row->setText(1, address);
        if (history) {
            const auto [probes, answered] =
                history->probeCounts(devices.number(IdColumn), now - store::HistoryStore::Day, now);
            if (probes > 0) {
                const double percent = 100.0 * double(answered) / double(probes);
                row->setText(4, QString::number(percent, 'f', 1) + QStringLiteral(" %"));
                row->setData(4, mainwindow::ItemData::SortValue, percent);
            }
        }
        rows << row;
    }
    lvwDB->addTopLevelItems(rows);
    widenToContents(lvwDB, 3); // the message column keeps its width; long messages scroll
    sortDeviceList();
    prgLoad->hide();
    CurrentTypeID = typeNumber;
}

QString frView::LookupDeviceMessage(const QString &address)
{
    // The message of the first device, in the store's order, at this address: one indexed read, with no
    // cursor over the whole table to open or to walk.
    if (!InventoryDb)
        return QStringLiteral("n/a");
    const std::optional<QVariantList> row =
        InventoryDb->firstRow(store::Statements::messageAtAddress(address));
    return row ? row->value(0).toString() : QStringLiteral("n/a");
}

void frView::lvwDB_ColumnClick(int column)
{
    // Always ascending by the column's text: a second click on the same column changes nothing.
    m_sortColumn = column;
    sortDeviceList();
}

void frView::sortDeviceList()
{
    if (m_sortColumn < 0)
        return;
    lvwDB->header()->setSortIndicator(m_sortColumn, Qt::AscendingOrder);
    lvwDB->sortItems(m_sortColumn, Qt::AscendingOrder);
}

void frView::lvwDB_ItemClick(QTreeWidgetItem *Item)
{
    if (Item)
        ShowDeviceStatus(Item->data(0, Address).toString());
}

void frView::ShowDeviceStatus(const QString &address)
{
    if (ListLayout != 2) {
        sbrDB->clear();
        sbrDB->add(QStringLiteral("DeviceName"), px(1500));
        sbrDB->add(QStringLiteral("DeviceIP"), px(1500));
        sbrDB->add(QStringLiteral("Status"), px(1000));
        sbrDB->add(QStringLiteral("Message"), 0, StatusBar::Sizing::Spring);
    }
    std::unique_ptr<store::Recordset> set =
        InventoryDb ? InventoryDb->OpenRecordset(QStringLiteral("Domain1")) : nullptr;
    const bool found = set && set->FindFirst(store::Statements::findDeviceIP(address)) && !set->NoMatch();
    if (found) {
        sbrDB->setText(QStringLiteral("DeviceName"), text(*set, QStringLiteral("DeviceName")));
        sbrDB->setText(QStringLiteral("DeviceIP"), text(*set, QStringLiteral("DeviceIP")));
        sbrDB->setText(QStringLiteral("Status"),
                       textOr(*set, QStringLiteral("Status"), QStringLiteral("n/a")));
        sbrDB->setText(QStringLiteral("Message"),
                       textOr(*set, QStringLiteral("Message"), QStringLiteral("n/a")));
        FillDeviceDetail(text(*set, QStringLiteral("DeviceIP")));
    } else {
        // The device is gone from the file since the list was filled.
        sbrDB->setText(QStringLiteral("DeviceName"), QString());
        sbrDB->setText(QStringLiteral("DeviceIP"), address);
        sbrDB->setText(QStringLiteral("Status"), QStringLiteral("n/a"));
        sbrDB->setText(QStringLiteral("Message"), QStringLiteral("n/a"));
        FillDeviceDetail(address);
    }
    ListLayout = 2;
}

void frView::FillDeviceDetail(const QString &address)
{
    prgLoad->setValue(0);
    prgLoad->show();
    lvlDB->clear();
    std::unique_ptr<store::Recordset> set =
        InventoryDb ? InventoryDb->OpenRecordset(QStringLiteral("Domain1")) : nullptr;
    if (set && set->FindFirst(store::Statements::findDeviceIP(address)) && !set->NoMatch()) {
        setProgress(set->PercentPosition());
        auto *row = new ViewItem;
        const QString rowAddress = text(*set, QStringLiteral("DeviceIP"));
        row->setData(0, Key, rowAddress);
        row->setData(0, Address, rowAddress);
        row->setText(0, text(*set, QStringLiteral("DeviceMake")));
        row->setIcon(0, mainwindow::ImageLists::listIcon(QStringLiteral("book"), QStringLiteral("closed")));
        const QString na = QStringLiteral("N/A");
        row->setText(4, textOr(*set, QStringLiteral("DeviceSer"), na));
        row->setText(3, textOr(*set, QStringLiteral("DeviceYear"), na));
        row->setText(2, textOr(*set, QStringLiteral("DeviceLocation"), na));
        row->setText(1, textOr(*set, QStringLiteral("DeviceModel"), na));
        lvlDB->addTopLevelItem(row);
        widenToContents(lvlDB, lvlDB->columnCount());
    }
    prgLoad->hide();
}

void frView::lvlDB_ItemClick(QTreeWidgetItem *Item)
{
    if (!Item)
        return;
    showDeviceFrame(store::Statements::deviceAtAddress(Item->data(0, Address).toString()));
}

void frView::ShowDeviceFrame(qint64 deviceId)
{
    showDeviceFrame(store::Statements::deviceWithID(deviceId));
}

void frView::showDeviceFrame(const store::Statement &device)
{
    store::DataControl *cursor = frDeviceInfo->datDeviceInfo;
    // The frame reads the file that the lists were filled from.
    if (InventoryDb)
        cursor->setDatabaseName(InventoryDb->fileName());
    cursor->setRecordSource(device);
    cursor->Refresh();
    frDeviceInfo->show();
    frDeviceInfo->raise();
    frDetails->raise();
}

namespace {

// A device's picture with a dot of its state in the corner: green Alive, amber Dying, red Dead, grey
// Unreachable (behind a Dead device), blue Maintenance.
QIcon stateIcon(const QString &largeKey, const QString &smallKey, const QString &status)
{
    static QHash<QString, QIcon> cache;
    const QString id = largeKey + QLatin1Char('|') + smallKey + QLatin1Char('|') + status;
    if (const auto it = cache.constFind(id); it != cache.constEnd())
        return it.value();
    const QColor colour = status == QLatin1String("Dead")          ? QColor(192, 0, 0)
                          : status == QLatin1String("Dying")       ? QColor(224, 160, 0)
                          : status == QLatin1String("Unreachable") ? QColor(128, 128, 128)
                          : status == QLatin1String("Maintenance") ? QColor(0, 96, 192)
                                                                   : QColor(0, 160, 0);
    const auto marked = [&colour](QPixmap picture) {
        if (picture.isNull())
            return picture;
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const int side = std::max(5, picture.width() * 3 / 8);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(colour);
        painter.drawEllipse(picture.width() - side - 1, picture.height() - side - 1, side, side);
        return picture;
    };
    QIcon icon;
    if (!largeKey.isEmpty())
        icon.addPixmap(marked(mainwindow::ImageLists::largeIcon(largeKey)));
    icon.addPixmap(marked(mainwindow::ImageLists::smallIcon(smallKey)));
    cache.insert(id, icon);
    return icon;
}

} // namespace

void frView::ShowDeviceResult(const monitor::DeviceResult &result)
{
    // The file keeps the probed word ("Dead" for an unreachable device); the views say what it means.
    const QString status = result.state == monitor::WatchState::Unreachable   ? QStringLiteral("Unreachable")
                           : result.state == monitor::WatchState::Maintenance ? QStringLiteral("Maintenance")
                                                                              : result.status;
    for (int i = 0; i < lvwDB->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvwDB->topLevelItem(i);
        if (row->data(0, Address).toString() != result.address || row->text(0) != result.name)
            continue;
        row->setText(2, status);
        row->setText(3, result.message);
        row->setIcon(0, stateIcon(QStringLiteral("book"), QStringLiteral("pc"), status));
    }
    // Only a node already made: a type not opened yet makes its nodes from the file when it opens.
    const auto node = m_nodeKeys.constFind(result.address);
    if (node != m_nodeKeys.constEnd() && node->node && node->node->text(0) == result.name)
        node->node->setIcon(0, stateIcon(QString(), pictureKey(node->node), status));
}
