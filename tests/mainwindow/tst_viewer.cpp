#include "editors/frDetails.h"
#include "editors/frDeviceInfo.h"
#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/DataControl.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QHeaderView>
#include <QProgressBar>
#include <QtTest>
#include <sqlite3.h>

using mainwindow::StatusBar;

// The viewer panel through the real main window: loading the tree, the device list and detail line,
// the status bar layouts, sorting, and the device and details frames.
class TestViewer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    frView *v = nullptr;
    int m_ends = 0;
    qint64 m_routers = 0, m_printers = 0, m_empty = 0;

    static qint64 addType(const QString &name)
    {
        return testsupport::addInventoryRow(QStringLiteral("Devices"),
                                            {{QStringLiteral("DeviceName"), name}});
    }
    static qint64 addDevice(const QList<std::pair<QString, QVariant>> &values)
    {
        return testsupport::addInventoryRow(QStringLiteral("Domain1"), values);
    }
    static void exec(const char *sql)
    {
        sqlite3 *h = nullptr;
        QVERIFY(sqlite3_open("quorvex.dat", &h) == SQLITE_OK);
        char *message = nullptr;
        const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &message);
        const QByteArray text = message ? QByteArray(message) : QByteArray();
        sqlite3_free(message);
        sqlite3_close(h);
        QVERIFY2(rc == SQLITE_OK, text.constData());
    }

    // A small inventory: types added out of name order, one without devices, an orphan device. Its
    // types are its own: the one a new inventory has is taken out.
    void fillInventory()
    {
        QVERIFY(testsupport::createInventory());
        exec("DELETE FROM Devices");
        testsupport::addInventoryRow(QStringLiteral("DomainInfo"),
                                     {{QStringLiteral("DomainName"), QStringLiteral("Site A")}});
        m_routers = addType(QStringLiteral("routers"));
        m_printers = addType(QStringLiteral("Printers"));
        m_empty = addType(QStringLiteral("Empty type"));
        const auto device = [](const char *name, const char *ip, qint64 type, const QVariant &status,
                               const QVariant &message, const QVariant &model) {
            addDevice({{QStringLiteral("DeviceName"), QLatin1String(name)},
                       {QStringLiteral("DeviceIP"), QLatin1String(ip)},
                       {QStringLiteral("PubID"), type},
                       {QStringLiteral("Status"), status},
                       {QStringLiteral("Message"), message},
                       {QStringLiteral("DeviceMake"), QStringLiteral("Acme")},
                       {QStringLiteral("DeviceModel"), model}});
        };
        device("gw-2", "127.0.0.12", m_routers, QStringLiteral("Dead"), QStringLiteral("Device Error -> x"),
               QStringLiteral("R2"));
        device("gw-1", "127.0.0.1", m_routers, QStringLiteral("Alive"), QStringLiteral("Success -> a"),
               QVariant());
        device("core", "127.0.0.10", m_routers, QVariant(), QVariant(), QStringLiteral("R9"));
        device("laser", "127.0.0.20", m_printers, QStringLiteral("Dying"), QStringLiteral("Success -> slow"),
               QStringLiteral("L1"));
        device("orphan", "127.0.0.99", 999, QStringLiteral("Alive"), QStringLiteral("ok"), QVariant());
    }

    void openWindow()
    {
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        v = w->frView;
        m_frame->show();
        w->Command4_Click();
    }

    QTreeWidgetItem *root() { return v->tvwDB->topLevelItem(0); }
    QTreeWidgetItem *typeNode(qint64 pubId) { return v->nodeByKey(QStringLiteral("%1 ID").arg(pubId)); }
    static QStringList texts(const QTreeWidgetItem *parent)
    {
        QStringList list;
        for (int i = 0; i < parent->childCount(); ++i)
            list << parent->child(i)->text(0);
        return list;
    }
    static QStringList column(QTreeWidget *list, int c)
    {
        QStringList values;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            values << list->topLevelItem(i)->text(c);
        return values;
    }
    static QStringList headers(QTreeWidget *list)
    {
        QStringList names;
        for (int i = 0; i < list->columnCount(); ++i)
            names << list->headerItem()->text(i);
        return names;
    }
    static QStringList panelKeys(StatusBar *bar)
    {
        QStringList keys;
        for (int i = 1; i <= bar->count(); ++i)
            keys << bar->key(i);
        return keys;
    }
    static void click(QTreeWidget *view, QTreeWidgetItem *item)
    {
        QVERIFY(item);
        view->scrollToItem(item);
        const QRect rect = view->visualItemRect(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QTreeWidgetItem *row(QTreeWidget *list, const QString &address)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(1) == address)
                return list->topLevelItem(i);
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        frmLogo1::setEndProgramHookForTest([this] { ++m_ends; });
    }
    void cleanupTestCase() { frmLogo1::setEndProgramHookForTest(nullptr); }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        m_ends = 0;
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }
    void cleanup()
    {
        m_frame.reset();
        w = nullptr;
        v = nullptr;
        m_folder.reset();
    }

    void loadBuildsTheTree()
    {
        fillInventory();
        openWindow();
        QCOMPARE(v->sbrDB->count(), 1);
        QCOMPARE(v->tvwDB->topLevelItemCount(), 0);
        // A view icon chose another mode; the load sets both lists back to the report view.
        w->lvwDB->setView(0);
        w->lvlDB->setView(1);
        w->pctTool_MouseUp(1);

        QCOMPARE(v->tvwDB->topLevelItemCount(), 1);
        QTreeWidgetItem *top = root();
        QCOMPARE(top->text(0), QStringLiteral("Site A"));
        QCOMPARE(frView::nodeTag(top), QStringLiteral("Site A"));
        QVERIFY(frView::nodeKey(top).isEmpty());
        QVERIFY(top->isExpanded());
        QCOMPARE(frView::pictureKey(top), QStringLiteral("walljack"));
        // Types in ascending order of their names, letter case ignored; the orphan under a node of its own.
        QCOMPARE(texts(top), (QStringList{"(no type)", "Empty type", "Printers", "routers"}));
        QTreeWidgetItem *routers = typeNode(m_routers);
        QCOMPARE(frView::nodeKey(routers), QStringLiteral("%1 ID").arg(m_routers));
        QCOMPARE(frView::nodeTag(routers), QStringLiteral("TheDomain"));
        QCOMPARE(frView::pictureKey(routers), QStringLiteral("smlBook"));
        QCOMPARE(typeNode(m_empty)->childCount(), 0);
        QCOMPARE(typeNode(m_empty)->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        // A type's device nodes are made when it is first needed; until then it shows an expander.
        QCOMPARE(routers->childCount(), 0);
        QCOMPARE(routers->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        // Asked for by key, they come in the store's order until the type is expanded or clicked.
        QTreeWidgetItem *device = v->nodeByKey(QStringLiteral("127.0.0.12"));
        QCOMPARE(texts(routers), (QStringList{"gw-2", "gw-1", "core"}));
        QCOMPARE(routers->childIndicatorPolicy(), QTreeWidgetItem::DontShowIndicatorWhenChildless);
        QCOMPARE(device->parent(), routers);
        QCOMPARE(frView::nodeTag(device), QStringLiteral("Devices"));
        QCOMPARE(frView::pictureKey(device), QStringLiteral("smlBook"));
        QCOMPARE(v->nodeByKey(QStringLiteral("127.0.0.99"))->parent(), top->child(0));

        QCOMPARE(w->lvwDB->View(), 3);
        QCOMPARE(w->lvlDB->View(), 3);
        QVERIFY(v->prgLoad->isHidden());
        QCOMPARE(v->prgLoad->maximum(), 100);
        QVERIFY(!v->sbrDB->simple());
        QCOMPARE(v->sbrDB->count(), 4);
        QCOMPARE(v->sbrDB->text(1), QStringLiteral("name: Devices"));
        QVERIFY(v->sbrDB->text(2).startsWith(QLatin1String("Date Created: ")));
        QVERIFY(v->sbrDB->text(2).size() > 20);
        QVERIFY(v->sbrDB->text(3).startsWith(QLatin1String("Last Updated ")));
        QCOMPARE(v->sbrDB->text(4), QStringLiteral("Lockedits: "));
        QCOMPARE(v->sbrDB->sizing(1), StatusBar::Sizing::FitContents);
        QCOMPARE(v->sbrDB->sizing(2), StatusBar::Sizing::Spring);
        QCOMPARE(v->sbrDB->sizing(4), StatusBar::Sizing::FitContents);
        QVERIFY(v->InventoryDb);

        // Expanding and collapsing a type changes its picture and sorts its devices.
        routers->setExpanded(true);
        QCOMPARE(frView::pictureKey(routers), QStringLiteral("walljack"));
        QCOMPARE(texts(routers), (QStringList{"core", "gw-1", "gw-2"}));
        routers->setExpanded(false);
        QCOMPARE(frView::pictureKey(routers), QStringLiteral("closed"));
        QCOMPARE(m_ends, 0);

        // A reload starts from an empty tree: an edited node text is gone.
        routers->setText(0, QStringLiteral("renamed"));
        w->mnuLoad_Click();
        QCOMPARE(texts(root()), (QStringList{"(no type)", "Empty type", "Printers", "routers"}));
        QVERIFY(!w->frView->isHidden());
        // The first expansion of a type makes its nodes, sorted, under the expanded picture.
        QTreeWidgetItem *reloaded = typeNode(m_routers);
        QCOMPARE(reloaded->childCount(), 0);
        v->tvwDB->expandItem(reloaded);
        QCOMPARE(texts(reloaded), (QStringList{"core", "gw-1", "gw-2"}));
        QCOMPARE(frView::pictureKey(reloaded), QStringLiteral("walljack"));
        QCOMPARE(frView::nodeKey(reloaded->child(1)), QStringLiteral("127.0.0.1"));
    }

    void emptyTypeTableGivesTheRootAlone()
    {
        QVERIFY(testsupport::createInventory());
        exec("DELETE FROM Devices");
        openWindow();
        v->LoadDeviceTree();
        QCOMPARE(v->tvwDB->topLevelItemCount(), 1);
        QCOMPARE(root()->childCount(), 0);
        QVERIFY(root()->isExpanded());
        QCOMPARE(v->sbrDB->text(1), QStringLiteral("name: Devices"));
        QVERIFY(platform::Dialogs::shown().empty());
    }

    void devicesOfNoTypeAreInSight()
    {
        // A type number without a type row, and none at all: both under "(no type)", in the tree and in
        // the list, with the type's own behaviour.
        fillInventory();
        addDevice({{QStringLiteral("DeviceName"), QStringLiteral("untyped")},
                   {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.98")},
                   {QStringLiteral("Status"), QStringLiteral("Dead")}});
        openWindow();
        v->LoadDeviceTree();
        QTreeWidgetItem *none = root()->child(0);
        QCOMPARE(none->text(0), QStringLiteral("(no type)"));
        QCOMPARE(frView::nodeTag(none), QStringLiteral("TheDomain"));
        QCOMPARE(none->childIndicatorPolicy(), QTreeWidgetItem::ShowIndicator);
        click(v->tvwDB, none);
        QCOMPARE(texts(none), (QStringList{"orphan", "untyped"}));
        QCOMPARE(column(v->lvwDB, 0), (QStringList{"orphan", "untyped"}));
        QCOMPARE(column(v->lvwDB, 2), (QStringList{"Alive", "Dead"}));
        QCOMPARE(v->sbrDB->text(1), QStringLiteral("(no type)"));
        QCOMPARE(v->sbrDB->text(2), QStringLiteral("2 Devices"));
        // Another type's list after it, and back.
        click(v->tvwDB, typeNode(m_printers));
        QCOMPARE(column(v->lvwDB, 0), QStringList{QStringLiteral("laser")});
        click(v->tvwDB, none);
        QCOMPARE(column(v->lvwDB, 0), (QStringList{"orphan", "untyped"}));

        // Once every device has a type, the node is gone.
        exec("UPDATE Domain1 SET PubID = (SELECT min(PubID) FROM Devices) WHERE DeviceName IN ('orphan', "
             "'untyped')");
        v->LoadDeviceTree();
        QCOMPARE(texts(root()), (QStringList{"Empty type", "Printers", "routers"}));
        QVERIFY(platform::Dialogs::shown().empty());
    }

    void aDeviceAddedToANewInventoryIsInSight()
    {
        // A new inventory has one type, "Unsorted", and the editor's Add Device gives type 1.
        QVERIFY(testsupport::createInventory());
        openWindow();
        QTest::mouseClick(w->frEdit->cmdAddDevice, Qt::LeftButton);
        v->LoadDeviceTree();
        QCOMPARE(texts(root()), QStringList{QStringLiteral("Unsorted")});
        QCOMPARE(v->nodeByKey(QStringLiteral("127.0.0.1"))->text(0), QStringLiteral("New"));
        QVERIFY(platform::Dialogs::shown().empty());
    }

    void faultsInTheDataDoNotEndTheProgram()
    {
        fillInventory();
        // Two devices at one address, a Null name and a Null address.
        addDevice({{QStringLiteral("DeviceName"), QStringLiteral("twin")},
                   {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.1")},
                   {QStringLiteral("PubID"), m_printers},
                   {QStringLiteral("Message"), QStringLiteral("twin message")}});
        addDevice({{QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.30")},
                   {QStringLiteral("PubID"), m_printers}});
        addDevice({{QStringLiteral("DeviceName"), QStringLiteral("no address")},
                   {QStringLiteral("PubID"), m_printers}});
        openWindow();
        v->LoadDeviceTree();
        QVERIFY(platform::Dialogs::shown().empty());
        QCOMPARE(m_ends, 0);
        QTreeWidgetItem *printers = typeNode(m_printers);
        // The printers' nodes are made before the routers': the keys still follow the order of the load.
        v->makeDeviceNodes(printers);
        QCOMPARE(printers->childCount(), 4);
        QCOMPARE(texts(printers), (QStringList{"laser", "twin", "", "no address"}));
        // The repeated address has a node of its own; a lookup by the address finds the first device.
        QCOMPARE(v->nodeByKey(QStringLiteral("127.0.0.1"))->text(0), QStringLiteral("gw-1"));
        QCOMPARE(frView::nodeKey(printers->child(1)), QStringLiteral("127.0.0.1 #2"));
        QCOMPARE(v->LookupDeviceMessage(QStringLiteral("127.0.0.1")), QStringLiteral("Success -> a"));
        QCOMPARE(v->LookupDeviceMessage(QStringLiteral("127.0.0.77")), QStringLiteral("n/a"));

        // In the list, both rows show; the twin's row shows the first device at its address.
        click(v->tvwDB, printers);
        QCOMPARE(v->lvwDB->topLevelItemCount(), 4);
        QTreeWidgetItem *twin = v->lvwDB->topLevelItem(1);
        QCOMPARE(twin->text(0), QStringLiteral("twin"));
        QCOMPARE(twin->text(3), QStringLiteral("Success -> a"));
        click(v->lvwDB, twin);
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral("gw-1"));
        QCOMPARE(column(v->lvlDB, 1), QStringList{QStringLiteral("N/A")});
        // The rows without a name or an address list and click without harm.
        click(v->lvwDB, v->lvwDB->topLevelItem(3));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral(""));
        QCOMPARE(v->lvlDB->topLevelItemCount(), 0);
        QCOMPARE(m_ends, 0);
    }

    void missingTableIsReportedAndTheProgramGoesOn_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<int>("typesLoaded");
        QTest::newRow("no Devices table") << QByteArray("DROP TABLE Devices") << 0;
        QTest::newRow("no Domain1 table") << QByteArray("DROP TABLE Domain1") << 1;
    }
    void missingTableIsReportedAndTheProgramGoesOn()
    {
        QFETCH(QByteArray, sql);
        QFETCH(int, typesLoaded);
        fillInventory();
        exec(sql.constData());
        openWindow();
        platform::Dialogs::shown().clear(); // the window's own cursors may have reported the table
        v->LoadDeviceTree();
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        const auto shown = platform::Dialogs::shown().front();
        QCOMPARE(shown.kind, platform::Dialogs::Shown::Message);
        QVERIFY2(shown.text.startsWith(QLatin1String("Unexpected Error: ")), qPrintable(shown.text));
        QVERIFY(shown.text.size() > 18);
        QCOMPARE(m_ends, 0);
        // The tree as far as it was loaded; the bars back to normal.
        QCOMPARE(root()->childCount(), typesLoaded);
        QVERIFY(v->prgLoad->isHidden());
        QVERIFY(!v->sbrDB->simple());
    }

    void missingFileAsksForAnother_data()
    {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void missingFileAsksForAnother()
    {
        QFETCH(bool, choose);
        fillInventory();
        openWindow();
        v->LoadDeviceTree();
        const auto loaded = v->InventoryDb;
        // The inventory moves away; a copy with one more type lies elsewhere.
        QDir().mkdir(QStringLiteral("elsewhere"));
        const QString other = m_folder->file(QStringLiteral("elsewhere/other.dat"));
        addType(QStringLiteral("Switches"));
        exec("PRAGMA wal_checkpoint(TRUNCATE)");
        QVERIFY(QFile::copy(QStringLiteral("quorvex.dat"), other));
        QVERIFY(QFile::rename(QStringLiteral("quorvex.dat"), QStringLiteral("moved.dat")));
        platform::Dialogs::queueText(choose ? other : QString(), choose);
        v->LoadDeviceTree();

        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        const auto dialog = platform::Dialogs::shown().front();
        QCOMPARE(dialog.kind, platform::Dialogs::Shown::OpenFile);
        QCOMPARE(dialog.title, QStringLiteral("Can't Find quorvex.dat"));
        QCOMPARE(dialog.filter, QStringLiteral("(*.DAT) (*.dat)"));
        if (choose) {
            QCOMPARE(texts(root()),
                     (QStringList{"(no type)", "Empty type", "Printers", "routers", "Switches"}));
            QCOMPARE(QFileInfo(v->InventoryDb->fileName()).canonicalFilePath(),
                     QFileInfo(other).canonicalFilePath());
        } else {
            QCOMPARE(texts(root()), (QStringList{"(no type)", "Empty type", "Printers", "routers"}));
            QCOMPARE(v->InventoryDb, loaded);
        }
        QVERIFY(v->prgLoad->isHidden());
        QCOMPARE(m_ends, 0);
    }

    void listLayoutFollowsTheClicks()
    {
        fillInventory();
        openWindow();
        v->LoadDeviceTree();
        QCOMPARE(v->ListLayout, 0);
        QCOMPARE(v->lvwDB->columnCount(), 0);

        // A click on the root only builds the detail columns; the first type then still gets the device
        // columns.
        click(v->tvwDB, root());
        QCOMPARE(v->ListLayout, 1);
        QCOMPARE(v->lvwDB->columnCount(), 0);
        QCOMPARE(headers(v->lvlDB), (QStringList{"Make", "Model", "Location", "Date", "Ser#"}));

        QTreeWidgetItem *routers = typeNode(m_routers);
        click(v->tvwDB, routers);
        QCOMPARE(headers(v->lvwDB), (QStringList{"Device Name", "Device IP", "Status", "Last Message", "Up 24 h"}));
        QCOMPARE(v->lvwDB->columnWidth(3), 250);
        QCOMPARE(v->lvlDB->topLevelItemCount(), 0);
        QCOMPARE(v->CurrentTypeID, m_routers);
        QCOMPARE(column(v->lvwDB, 0), (QStringList{"gw-2", "gw-1", "core"}));
        QCOMPARE(column(v->lvwDB, 1), (QStringList{"127.0.0.12", "127.0.0.1", "127.0.0.10"}));
        QCOMPARE(column(v->lvwDB, 2), (QStringList{"Dead", "Alive", ""}));
        QCOMPARE(column(v->lvwDB, 3), (QStringList{"Device Error -> x", "Success -> a", ""}));
        QCOMPARE(v->sbrDB->text(1), QStringLiteral("routers"));
        QCOMPARE(v->sbrDB->text(2), QStringLiteral("3 Devices"));
        QCOMPARE(texts(routers), (QStringList{"core", "gw-1", "gw-2"}));
        QVERIFY(v->prgLoad->isHidden());

        // The same type again does not refill, even when the file changed.
        addDevice({{QStringLiteral("DeviceName"), QStringLiteral("late")},
                   {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.50")},
                   {QStringLiteral("PubID"), m_routers}});
        click(v->tvwDB, routers);
        QCOMPARE(v->lvwDB->topLevelItemCount(), 3);

        // A device in the list: the device layout of the status bar and the detail row.
        click(v->lvwDB, row(v->lvwDB, QStringLiteral("127.0.0.10")));
        QCOMPARE(v->ListLayout, 2);
        QCOMPARE(panelKeys(v->sbrDB), (QStringList{"DeviceName", "DeviceIP", "Status", "Message"}));
        QCOMPARE(v->sbrDB->sizing(4), StatusBar::Sizing::Spring);
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral("core"));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceIP")), QStringLiteral("127.0.0.10"));
        QCOMPARE(v->sbrDB->text(QStringLiteral("Status")), QStringLiteral("n/a"));
        QCOMPARE(v->sbrDB->text(QStringLiteral("Message")), QStringLiteral("n/a"));
        QCOMPARE(v->lvlDB->topLevelItemCount(), 1);
        QCOMPARE(v->lvlDB->topLevelItem(0)->text(0), QStringLiteral("Acme"));
        QCOMPARE(v->lvlDB->topLevelItem(0)->text(1), QStringLiteral("R9"));
        QCOMPARE(v->lvlDB->topLevelItem(0)->text(2), QStringLiteral("N/A"));
        click(v->lvwDB, row(v->lvwDB, QStringLiteral("127.0.0.1")));
        QCOMPARE(v->sbrDB->text(QStringLiteral("Status")), QStringLiteral("Alive"));
        QCOMPARE(v->lvlDB->topLevelItem(0)->text(1), QStringLiteral("N/A"));

        // A device node in the tree changes nothing but the detail columns.
        const QStringList panelsBefore = {v->sbrDB->text(1), v->sbrDB->text(2)};
        click(v->tvwDB, v->nodeByKey(QStringLiteral("127.0.0.12")));
        QCOMPARE(v->ListLayout, 1);
        QCOMPARE(v->lvwDB->topLevelItemCount(), 3);
        QCOMPARE((QStringList{v->sbrDB->text(1), v->sbrDB->text(2)}), panelsBefore);

        // Another type, in the device layout: the panels stay, name and count go into the first two.
        click(v->tvwDB, root());
        click(v->tvwDB, typeNode(m_printers));
        QCOMPARE(panelKeys(v->sbrDB), (QStringList{"DeviceName", "DeviceIP", "Status", "Message"}));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral("Printers"));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceIP")), QStringLiteral("1 Devices"));
        QCOMPARE(column(v->lvwDB, 0), QStringList{QStringLiteral("laser")});
        // Back to the first type: refilled, with the device added meanwhile.
        click(v->tvwDB, routers);
        QCOMPARE(v->lvwDB->topLevelItemCount(), 4);

        // A second load keeps the four panels and their keys and writes the summary by position; the
        // lists keep their rows and the current type.
        click(v->lvwDB, row(v->lvwDB, QStringLiteral("127.0.0.1")));
        v->LoadDeviceTree();
        QCOMPARE(panelKeys(v->sbrDB), (QStringList{"DeviceName", "DeviceIP", "Status", "Message"}));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral("name: Devices"));
        QCOMPARE(v->lvwDB->topLevelItemCount(), 4);
        QCOMPARE(v->CurrentTypeID, m_routers);
        QCOMPARE(v->ListLayout, 2);
        // The type already shown is not refilled after a reload.
        addDevice({{QStringLiteral("DeviceName"), QStringLiteral("later")},
                   {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.51")},
                   {QStringLiteral("PubID"), m_routers}});
        click(v->tvwDB, typeNode(m_routers));
        QCOMPARE(v->lvwDB->topLevelItemCount(), 4);
        QCOMPARE(m_ends, 0);
    }

    void columnClickSortsAscending()
    {
        fillInventory();
        openWindow();
        v->LoadDeviceTree();
        click(v->tvwDB, typeNode(m_routers));
        QHeaderView *header = v->lvwDB->header();
        const QPoint status(header->sectionViewportPosition(2) + 5, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, status);
        QCOMPARE(column(v->lvwDB, 2), (QStringList{"", "Alive", "Dead"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, status);
        QCOMPARE(column(v->lvwDB, 2), (QStringList{"", "Alive", "Dead"}));
        // The order holds for the next fill as well.
        v->lvwDB_ColumnClick(0);
        click(v->tvwDB, typeNode(m_printers));
        click(v->tvwDB, typeNode(m_routers));
        QCOMPARE(column(v->lvwDB, 0), (QStringList{"core", "gw-1", "gw-2"}));
    }

    void deviceFrameShowsTheClickedDevice()
    {
        fillInventory();
        openWindow();
        v->LoadDeviceTree();
        click(v->tvwDB, typeNode(m_routers));
        // 127.0.0.1 also begins 127.0.0.10 and 127.0.0.12: the frame must show exactly 127.0.0.1.
        click(v->lvwDB, row(v->lvwDB, QStringLiteral("127.0.0.1")));
        click(v->lvlDB, v->lvlDB->topLevelItem(0));
        frDeviceInfo *frame = v->frDeviceInfo;
        QVERIFY(frame->isVisible());
        QCOMPARE(frame->txtFields[0]->text(), QStringLiteral("gw-1"));
        QCOMPARE(frame->txtFields[1]->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(frame->txtFields[4]->text(), QStringLiteral("Acme"));
        store::Recordset *set = frame->datDeviceInfo->recordset();
        QCOMPARE(set->RecordCount(), 1);

        // Update on the last (and only) device saves and keeps it shown; the details frame sees it.
        frame->txtFields[9]->setText(QStringLiteral("edge router"));
        QTest::mouseClick(frame->Command23, Qt::LeftButton);
        QCOMPARE(frame->txtFields[0]->text(), QStringLiteral("gw-1"));
        QCOMPARE(frame->txtFields[9]->text(), QStringLiteral("edge router"));
        const auto rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"), {QStringLiteral("DeviceIP"), QStringLiteral("Description")});
        QCOMPARE(rows[1].value(QStringLiteral("Description")).toString(), QStringLiteral("edge router"));

        QTest::mouseClick(frame->Command26, Qt::LeftButton);
        frDetails *details = v->frDetails;
        QVERIFY(details->isVisible());
        QCOMPARE(details->txtFields[22]->text(), QStringLiteral("edge router"));
        QCOMPARE(details->txtFields[11]->text(), QStringLiteral("gw-1"));
        QTest::mouseClick(details->Command28, Qt::LeftButton);
        QVERIFY(!details->isVisible());
        QVERIFY(frame->isVisible());
        QTest::mouseClick(frame->Command22, Qt::LeftButton);
        QVERIFY(!frame->isVisible());
        // The System button hides both frames as well.
        click(v->lvlDB, v->lvlDB->topLevelItem(0));
        frame->Command26_Click();
        w->Command16_Click();
        QVERIFY(frame->isHidden() && details->isHidden());
    }

    void updateWithNothingShownDoesNoHarm()
    {
        fillInventory();
        openWindow();
        frDeviceInfo *frame = v->frDeviceInfo;
        frame->datDeviceInfo->setRecordSource(
            store::Statements::deviceAtAddress(QStringLiteral("127.0.0.200")));
        frame->datDeviceInfo->Refresh();
        frame->Command23_Click();
        QVERIFY(frame->txtFields[0]->text().isEmpty());
        QCOMPARE(m_ends, 0);
    }

    void accessibleNamesAndSelectionActAsClicks()
    {
        fillInventory();
        openWindow();
        v->LoadDeviceTree();
        QCOMPARE(v->tvwDB->accessibleName(), QStringLiteral("Inventory"));
        QCOMPARE(v->lvwDB->accessibleName(), QStringLiteral("Devices"));
        QCOMPARE(v->lvlDB->accessibleName(), QStringLiteral("Device details"));
        QCOMPARE(v->sbrDB->accessibleName(), QStringLiteral("Status"));
        // Each panel exposes its current text.
        QAccessibleInterface *panel = QAccessible::queryAccessibleInterface(v->sbrDB->panel(1));
        QVERIFY(panel);
        QCOMPARE(panel->text(QAccessible::Name), QStringLiteral("name: Devices"));
        // Every box of the frames is named by its caption.
        const QList<QWidget *> boxes =
            v->frDeviceInfo->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^(txt|chk)Fields"))) +
            v->frDetails->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^txtFields")));
        QCOMPARE(boxes.size(), 14 + 13);
        for (QWidget *box : boxes)
            QVERIFY2(!box->accessibleName().isEmpty(), qPrintable(box->objectName()));
        QCOMPARE(v->frDeviceInfo->txtFields[6]->accessibleName(), QStringLiteral("Ser#:"));
        QCOMPARE(v->frDetails->txtFields[24]->accessibleName(), QStringLiteral("Setup Info:"));

        // A type whose device nodes are not made yet is told as expandable: its devices are reachable.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(v->tvwDB);
        QVERIFY(tree);
        QAccessibleInterface *printersCell = nullptr;
        QCoreApplication::processEvents(); // the view lays its rows out
        for (int i = 0; i < tree->childCount(); ++i) {
            if (QAccessibleInterface *cell = tree->child(i); cell && cell->text(QAccessible::Name) == "Printers")
                printersCell = cell;
        }
        QVERIFY(printersCell);
        QVERIFY(printersCell->state().expandable);
        QVERIFY(!printersCell->state().expanded);
        QCOMPARE(typeNode(m_printers)->childCount(), 0);

        // A selection made by assistive technology or the keyboard acts as a click.
        v->tvwDB->setCurrentItem(typeNode(m_printers));
        QCOMPARE(column(v->lvwDB, 0), QStringList{QStringLiteral("laser")});
        v->lvwDB->setCurrentItem(v->lvwDB->topLevelItem(0));
        QCOMPARE(v->sbrDB->text(QStringLiteral("DeviceName")), QStringLiteral("laser"));
        v->lvlDB->setCurrentItem(v->lvlDB->topLevelItem(0));
        QVERIFY(v->frDeviceInfo->isVisible());
    }
};

QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
