#include "editors/frDeviceInfo.h"
#include "editors/frmDeviceInfo.h"
#include "editors/frmSetParent.h"
#include "editors/frWatch.h"
#include "editors/RecordForms.h"
#include "editors/WatchFields.h"
#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

// The watch settings of a device as a person edits them: the Watch frame of the viewer's device frame
// and "Set parent…" on a device of the tree, on a small inventory of a router, a switch and a PC.
class TestWatchForm : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    frView *v = nullptr;
    qint64 m_type = 0, m_router = 0, m_switch = 0, m_pc = 0;

    void fillInventory()
    {
        QVERIFY(testsupport::createInventory());
        m_type = testsupport::addInventoryRow(QStringLiteral("Devices"),
                                              {{QStringLiteral("DeviceName"), QStringLiteral("network")}});
        const auto device = [this](const char *name, const char *address) {
            return testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                                {{QStringLiteral("DeviceName"), QLatin1String(name)},
                                                 {QStringLiteral("DeviceIP"), QLatin1String(address)},
                                                 {QStringLiteral("PubID"), m_type}});
        };
        m_router = device("gw-1", "127.0.0.1");
        m_switch = device("sw-1", "127.0.0.2");
        m_pc = device("pc-1", "127.0.0.3");
        QVERIFY(m_router && m_switch && m_pc);
    }

    void openWindow()
    {
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        v = w->frView;
        m_frame->show();
        w->Command4_Click();
        v->LoadDeviceTree();
    }

    static store::Database &db()
    {
        static std::shared_ptr<store::Database> kept;
        kept = store::Database::open(QStringLiteral("quorvex.dat"));
        return *kept;
    }
    static store::DeviceWatch stored(qint64 id) { return store::loadWatch(db(), id); }
    static void setParent(qint64 id, qint64 parent)
    {
        store::DeviceWatch watch = stored(id);
        watch.parentId = parent;
        QVERIFY(store::saveWatch(db(), watch));
    }

    static void click(QTreeWidget *view, QTreeWidgetItem *item)
    {
        QVERIFY(item);
        view->scrollToItem(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    }
    static QTreeWidgetItem *itemNamed(QTreeWidget *view, const QString &name)
    {
        const QList<QTreeWidgetItem *> found = view->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
        return found.isEmpty() ? nullptr : found.first();
    }

    // The visible control of `root` that the given accessible name names (exactly one).
    template <typename T> static T *named(QWidget *root, const QString &name)
    {
        T *match = nullptr;
        for (T *candidate : root->findChildren<T *>()) {
            if (candidate->accessibleName() != name || !candidate->isVisibleTo(root))
                continue;
            if (match)
                qWarning("two controls named %s", qPrintable(name));
            match = candidate;
        }
        if (!match)
            qWarning("no control named %s", qPrintable(name));
        return match;
    }

    // Shows a device in the device frame as a person does (type, device, detail line), then its Watch.
    frWatch *openWatch(const QString &device, const QString &address)
    {
        click(v->tvwDB, itemNamed(v->tvwDB, QStringLiteral("network")));
        click(v->lvwDB, itemNamed(v->lvwDB, device));
        const QList<QTreeWidgetItem *> lines = v->lvlDB->findItems(QString(), Qt::MatchContains);
        if (lines.isEmpty() || !v->lvwDB->currentItem() || v->lvwDB->currentItem()->text(1) != address)
            return nullptr;
        click(v->lvlDB, v->lvlDB->topLevelItem(0));
        if (!v->frDeviceInfo->isVisible())
            return nullptr;
        QTest::mouseClick(named<QPushButton>(v->frDeviceInfo, QStringLiteral("Watch...")), Qt::LeftButton);
        return v->frWatch->isVisible() ? v->frWatch : nullptr;
    }

    static QStringList comboTexts(QComboBox *box)
    {
        QStringList texts;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }
    static QStringList shownChoices(QListWidget *list)
    {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->isHidden())
                texts << list->item(i)->text();
        }
        return texts;
    }
    static void choose(QListWidget *list, const QString &text)
    {
        const QList<QListWidgetItem *> found = list->findItems(text, Qt::MatchExactly);
        QVERIFY2(!found.isEmpty(), qPrintable(shownChoices(list).join(QLatin1Char('|'))));
        list->setCurrentItem(found.first());
    }

    // Opens "Set parent…" from the context menu of a device's node in the tree.
    frmSetParent *setParentFromTree(const QString &device)
    {
        click(v->tvwDB, itemNamed(v->tvwDB, QStringLiteral("network")));
        v->tvwDB->expandAll();
        QTreeWidgetItem *node = itemNamed(v->tvwDB, device);
        if (!node)
            return nullptr;
        v->tvwDB->scrollToItem(node);
        emit v->tvwDB->customContextMenuRequested(v->tvwDB->visualItemRect(node).center());
        // The menu just opened: an earlier one may still wait for its deletion.
        const QList<QMenu *> menus = v->tvwDB->findChildren<QMenu *>();
        QMenu *menu = menus.isEmpty() ? nullptr : menus.last();
        if (!menu)
            return nullptr;
        QStringList entries;
        QAction *setParentAction = nullptr;
        for (QAction *action : menu->actions()) {
            entries << action->text();
            if (action->text() == QStringLiteral("Set parent…"))
                setParentAction = action;
        }
        if (entries != QStringList{QStringLiteral("History…"), QStringLiteral("Set parent…")})
            qWarning("menu: %s", qPrintable(entries.join(QLatin1Char('|'))));
        if (!setParentAction)
            return nullptr;
        setParentAction->trigger();
        menu->close();
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *dialog = qobject_cast<frmSetParent *>(top); dialog && dialog->isVisible())
                return dialog;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { initQuorvexResources(); }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        fillInventory();
        openWindow();
    }
    void cleanup()
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmSetParent *>(top))
                delete top;
        }
        m_frame.reset();
        w = nullptr;
        v = nullptr;
        m_folder.reset();
        // No refusal may have waited in a modal box.
        QVERIFY(platform::Dialogs::shown().empty());
    }

    void watchFrameLoadsSavesAndReadsBack()
    {
        store::DeviceWatch before;
        before.deviceId = m_switch;
        before.parentId = m_router;
        before.failuresBeforeDead = 3;
        before.muteUntil = QDateTime(QDate(2027, 1, 2), QTime(3, 4));
        before.windows = {*store::WatchWindow::parse(QStringLiteral("Mon 08:00-17:00")),
                          *store::WatchWindow::parse(QStringLiteral("Sun 22:00-02:00"))};
        before.intervalSec = 30;
        before.timeoutSec = 1.125; // finer than the box shows
        before.mapPosition = QPointF(12, 34);
        QVERIFY(store::saveWatch(db(), before));

        frWatch *frame = openWatch(QStringLiteral("sw-1"), QStringLiteral("127.0.0.2"));
        QVERIFY(frame);
        QCOMPARE(frame->lblWatchDevice->text(), QStringLiteral("sw-1 (127.0.0.2)"));
        auto *parent = named<QComboBox>(frame, QStringLiteral("Parent:"));
        auto *failures = named<QSpinBox>(frame, QStringLiteral("Failures before Dead:"));
        auto *muted = named<QCheckBox>(frame, QStringLiteral("Muted until"));
        auto *until = named<QDateTimeEdit>(frame, QStringLiteral("Muted until date and time"));
        auto *quiet = named<QLineEdit>(frame, QStringLiteral("Weekly quiet times:"));
        auto *interval = named<QSpinBox>(frame, QStringLiteral("Interval (s):"));
        auto *timeout = named<QDoubleSpinBox>(frame, QStringLiteral("Time-out (s):"));
        QVERIFY(parent && failures && muted && until && quiet && interval && timeout);

        // The device itself is no choice; "(none)" comes first.
        QCOMPARE(comboTexts(parent), (QStringList{"(none)", "gw-1 (127.0.0.1)", "pc-1 (127.0.0.3)"}));
        QCOMPARE(parent->currentText(), QStringLiteral("gw-1 (127.0.0.1)"));
        QCOMPARE(failures->value(), 3);
        QVERIFY(muted->isChecked());
        QVERIFY(until->isEnabled());
        QCOMPARE(until->dateTime(), before.muteUntil);
        QCOMPARE(quiet->text(), QStringLiteral("Mon 08:00-17:00; Sun 22:00-02:00"));
        QCOMPARE(interval->text(), QStringLiteral("30"));
        QVERIFY(timeout->text().startsWith(QStringLiteral("1.1")));
        // Only shown, nothing changes: Update leaves the file as it was.
        QTest::mouseClick(v->frDeviceInfo->Command23, Qt::LeftButton);
        QCOMPARE(stored(m_switch), before);

        // Typed as a person would; the frame's own Update saves.
        QSignalSpy changed(&store::WatchSignals::instance(), &store::WatchSignals::watchChanged);
        parent->setCurrentIndex(parent->findText(QStringLiteral("pc-1 (127.0.0.3)")));
        failures->selectAll();
        QTest::keyClicks(failures, QStringLiteral("12"));
        QTest::mouseClick(muted, Qt::LeftButton, {}, QPoint(muted->width() - 8, muted->height() / 2));
        QVERIFY(!muted->isChecked());
        QVERIFY(!until->isEnabled());
        quiet->clear();
        QTest::keyClicks(quiet, QStringLiteral("sat 23:00-24:00 ;  3 01:30-02:00;"));
        interval->setValue(0);
        QCOMPARE(interval->text(), editors::WatchFields::DomainsValue);
        timeout->setValue(0);
        QCOMPARE(timeout->text(), editors::WatchFields::DomainsValue);
        QTest::mouseClick(frame->cmdWatchUpdate, Qt::LeftButton);
        QCOMPARE(frame->fraWatch->lblWatchStatus->text(), QStringLiteral("Saved."));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toLongLong(), m_switch);

        store::DeviceWatch after = stored(m_switch);
        QCOMPARE(after.parentId, m_pc);
        QCOMPARE(after.failuresBeforeDead, 12);
        QVERIFY(!after.muteUntil.isValid());
        QCOMPARE(after.windows.size(), 2);
        QCOMPARE(after.windows[0].text(), QStringLiteral("Sat 23:00-24:00"));
        QCOMPARE(after.windows[1].text(), QStringLiteral("Wed 01:30-02:00"));
        QCOMPARE(after.intervalSec, 0);
        QCOMPARE(after.timeoutSec, 0.0);
        QCOMPARE(after.mapPosition, before.mapPosition); // the map's place is not the form's to change
        QCOMPARE(quiet->text(), QStringLiteral("Sat 23:00-24:00; Wed 01:30-02:00"));

        // Done keeps the edits; the device frame's Update saves them with the device's row.
        failures->setValue(7);
        QTest::mouseClick(muted, Qt::LeftButton, {}, QPoint(muted->width() - 8, muted->height() / 2));
        until->setDateTime(QDateTime(QDate(2030, 5, 6), QTime(7, 8)));
        QTest::mouseClick(frame->cmdWatchDone, Qt::LeftButton);
        QVERIFY(!frame->isVisible());
        QTest::mouseClick(v->frDeviceInfo->Command23, Qt::LeftButton);
        after = stored(m_switch);
        QCOMPARE(after.failuresBeforeDead, 7);
        QCOMPARE(after.muteUntil, QDateTime(QDate(2030, 5, 6), QTime(7, 8)));
        QCOMPARE(after.parentId, m_pc);

        // Another device in the frame: its own settings (none yet) show.
        v->frDeviceInfo->Command22_Click();
        frame = openWatch(QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"));
        QVERIFY(frame);
        QCOMPARE(parent->currentText(), QStringLiteral("(none)"));
        QCOMPARE(failures->value(), 1);
        QVERIFY(!muted->isChecked());
        QVERIFY(quiet->text().isEmpty());
        QCOMPARE(interval->text(), editors::WatchFields::DomainsValue);
        QVERIFY(frame->fraWatch->lblWatchStatus->text().isEmpty());
    }

    void hiddenFrameListsTheOtherDevicesOnceShown()
    {
        // The viewer keeps the Watch frame hidden while it steps through devices: only the chosen parent
        // is listed then, every device once the frame is shown.
        setParent(m_switch, m_router);
        click(v->tvwDB, itemNamed(v->tvwDB, QStringLiteral("network")));
        click(v->lvwDB, itemNamed(v->lvwDB, QStringLiteral("sw-1")));
        click(v->lvlDB, v->lvlDB->topLevelItem(0));
        QVERIFY(v->frDeviceInfo->isVisible() && !v->frWatch->isVisible());
        auto *parent = named<QComboBox>(v->frWatch, QStringLiteral("Parent:"));
        QVERIFY(parent);
        QCOMPARE(comboTexts(parent), (QStringList{"(none)", "gw-1 (127.0.0.1)"}));
        QVERIFY(!v->frWatch->fraWatch->hasChanges());

        QTest::mouseClick(named<QPushButton>(v->frDeviceInfo, QStringLiteral("Watch...")), Qt::LeftButton);
        QVERIFY(v->frWatch->isVisible());
        QCOMPARE(comboTexts(parent), (QStringList{"(none)", "gw-1 (127.0.0.1)", "pc-1 (127.0.0.3)"}));
        QCOMPARE(parent->currentText(), QStringLiteral("gw-1 (127.0.0.1)"));
        QVERIFY(!v->frWatch->fraWatch->hasChanges());
    }

    void parentLoopIsRefusedAndNoneClears()
    {
        setParent(m_switch, m_router);
        setParent(m_pc, m_switch);
        frWatch *frame = openWatch(QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"));
        QVERIFY(frame);
        auto *parent = named<QComboBox>(frame, QStringLiteral("Parent:"));
        auto *failures = named<QSpinBox>(frame, QStringLiteral("Failures before Dead:"));
        QVERIFY(parent && failures);
        parent->setCurrentIndex(parent->findText(QStringLiteral("pc-1 (127.0.0.3)")));
        failures->setValue(4);
        QTest::mouseClick(frame->cmdWatchUpdate, Qt::LeftButton);
        QCOMPARE(frame->fraWatch->lblWatchStatus->text(),
                 QStringLiteral("Not saved: pc-1 cannot be the parent of gw-1: that makes a loop "
                                "(gw-1 → pc-1 → sw-1 → gw-1)."));
        QVERIFY(stored(m_router).isPlain()); // nothing of the refused save, not even the failures
        QVERIFY(frame->isVisible());
        // The edits stay for the person to mend.
        QCOMPARE(parent->currentText(), QStringLiteral("pc-1 (127.0.0.3)"));

        // "(none)" clears the parent of a device that has one.
        v->frDeviceInfo->Command22_Click();
        frame->cmdWatchDone_Click();
        frame = openWatch(QStringLiteral("pc-1"), QStringLiteral("127.0.0.3"));
        QVERIFY(frame);
        QCOMPARE(parent->currentText(), QStringLiteral("sw-1 (127.0.0.2)"));
        parent->setCurrentIndex(0);
        QCOMPARE(parent->currentText(), QStringLiteral("(none)"));
        QTest::mouseClick(frame->cmdWatchUpdate, Qt::LeftButton);
        QCOMPARE(stored(m_pc).parentId, 0);
        QCOMPARE(stored(m_switch).parentId, m_router);
    }

    void badValuesAreRefused_data()
    {
        QTest::addColumn<QString>("quietTimes");
        QTest::addColumn<double>("timeout");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("unknown day") << "Xyz 08:00-09:00" << 0.0 << "\"Xyz\" is not a day";
        QTest::newRow("day out of range") << "8 08:00-09:00" << 0.0 << "\"8\" is not a day";
        QTest::newRow("no span") << "Mon 08:00" << 0.0 << "is not a time span";
        QTest::newRow("bad time") << "Mon 08:00-25:00" << 0.0 << "\"25:00\" is not a time";
        QTest::newRow("empty window") << "Tue 08:00-08:00" << 0.0 << "is empty";
        QTest::newRow("one good, one bad") << "Mon 08:00-09:00; Tue" << 0.0 << "is not a window";
        QTest::newRow("time-out too short")
            << "" << 0.02 << "The time-out must be between 0.05 and 60 seconds.";
    }
    void badValuesAreRefused()
    {
        QFETCH(QString, quietTimes);
        QFETCH(double, timeout);
        QFETCH(QString, refusal);
        frWatch *frame = openWatch(QStringLiteral("pc-1"), QStringLiteral("127.0.0.3"));
        QVERIFY(frame);
        auto *failures = named<QSpinBox>(frame, QStringLiteral("Failures before Dead:"));
        auto *quiet = named<QLineEdit>(frame, QStringLiteral("Weekly quiet times:"));
        auto *time = named<QDoubleSpinBox>(frame, QStringLiteral("Time-out (s):"));
        QVERIFY(failures && quiet && time);
        failures->setValue(9);
        QTest::keyClicks(quiet, quietTimes);
        time->setValue(timeout);
        QSignalSpy changed(&store::WatchSignals::instance(), &store::WatchSignals::watchChanged);
        QTest::mouseClick(frame->cmdWatchUpdate, Qt::LeftButton);
        const QString said = frame->fraWatch->lblWatchStatus->text();
        QVERIFY2(said.startsWith(QStringLiteral("Not saved: ")) && said.contains(refusal), qPrintable(said));
        QVERIFY(stored(m_pc).isPlain());
        QCOMPARE(changed.size(), 0);
        // Leaving the device with the values still bad saves nothing either, and says why.
        QTest::mouseClick(v->frDeviceInfo->Command23, Qt::LeftButton);
        QVERIFY(stored(m_pc).isPlain());
        QVERIFY2(frame->fraWatch->lblWatchStatus->text().contains(refusal),
                 qPrintable(frame->fraWatch->lblWatchStatus->text()));
        // Another device shown: the refused edits are gone, and the frame says whose they were.
        frame = openWatch(QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"));
        QVERIFY(frame);
        const QString left = frame->fraWatch->lblWatchStatus->text();
        QVERIFY2(left.startsWith(QStringLiteral("pc-1 (127.0.0.3): Not saved: ")) && left.contains(refusal),
                 qPrintable(left));
        QCOMPARE(named<QSpinBox>(frame, QStringLiteral("Failures before Dead:"))->value(), 1);
        QVERIFY(stored(m_pc).isPlain());
    }

    void setParentFromTheTree()
    {
        setParent(m_switch, m_router);
        // The Watch frame of the PC stands open meanwhile: it follows the parent chosen in the dialog.
        frWatch *frame = openWatch(QStringLiteral("pc-1"), QStringLiteral("127.0.0.3"));
        QVERIFY(frame);
        auto *parentBox = named<QComboBox>(frame, QStringLiteral("Parent:"));
        QVERIFY(parentBox);

        frmSetParent *dialog = setParentFromTree(QStringLiteral("pc-1"));
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->lblDevice->text(), QStringLiteral("Parent of pc-1 (127.0.0.3):"));
        auto *filter = named<QLineEdit>(dialog, QStringLiteral("Filter"));
        auto *list = named<QListWidget>(dialog, QStringLiteral("Parent"));
        QVERIFY(filter && list);
        QCOMPARE(shownChoices(list), (QStringList{"(none)", "gw-1 (127.0.0.1)", "sw-1 (127.0.0.2)"}));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("(none)"));
        QTest::keyClicks(filter, QStringLiteral("SW"));
        QCOMPARE(shownChoices(list), (QStringList{"(none)", "sw-1 (127.0.0.2)"}));
        QTest::keyClicks(filter, QStringLiteral("x"));
        QCOMPARE(shownChoices(list), (QStringList{"(none)"}));
        filter->clear();
        choose(list, QStringLiteral("sw-1 (127.0.0.2)"));
        QTest::mouseClick(dialog->cmdButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(stored(m_pc).parentId, m_switch);
        QCOMPARE(parentBox->currentText(), QStringLiteral("sw-1 (127.0.0.2)"));

        // The router behind the PC would close a loop: refused in the dialog, which stays open.
        dialog = setParentFromTree(QStringLiteral("gw-1"));
        QVERIFY(dialog);
        list = named<QListWidget>(dialog, QStringLiteral("Parent"));
        choose(list, QStringLiteral("pc-1 (127.0.0.3)"));
        QTest::mouseClick(dialog->cmdButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QCOMPARE(dialog->lblStatus->text(),
                 QStringLiteral("Not saved: pc-1 cannot be the parent of gw-1: that makes a loop "
                                "(gw-1 → pc-1 → sw-1 → gw-1)."));
        QVERIFY(dialog->isVisible());
        QCOMPARE(stored(m_router).parentId, 0);
        dialog->close();

        // "(none)" clears; the other settings of the device stay as they were.
        store::DeviceWatch kept = stored(m_switch);
        kept.failuresBeforeDead = 6;
        QVERIFY(store::saveWatch(db(), kept));
        dialog = setParentFromTree(QStringLiteral("sw-1"));
        QVERIFY(dialog);
        list = named<QListWidget>(dialog, QStringLiteral("Parent"));
        QCOMPARE(list->currentItem()->text(), QStringLiteral("gw-1 (127.0.0.1)"));
        choose(list, QStringLiteral("(none)"));
        QTest::mouseClick(dialog->cmdButtons->button(QDialogButtonBox::Ok), Qt::LeftButton);
        QTRY_VERIFY(!dialog->isVisible());
        QCOMPARE(stored(m_switch).parentId, 0);
        QCOMPARE(stored(m_switch).failuresBeforeDead, 6);
    }

    void deviceDetailsFormCarriesTheWatch()
    {
        setParent(m_pc, m_switch);
        editors::showDeviceDetailsForm(m_frame.get());
        frmDeviceInfo *form = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<frmDeviceInfo *>(top); found && found->isVisible())
                form = found;
        }
        QVERIFY(form);
        QCOMPARE(form->txtFields[0]->property("text").toString(), QStringLiteral("gw-1"));
        QTest::mouseClick(named<QPushButton>(form, QStringLiteral("Watch...")), Qt::LeftButton);
        frWatch *watch = form->watchWindow();
        QVERIFY(watch && watch->isVisible() && watch->isWindow());
        QCOMPARE(watch->lblWatchDevice->text(), QStringLiteral("gw-1 (127.0.0.1)"));
        auto *failures = named<QSpinBox>(watch, QStringLiteral("Failures before Dead:"));
        auto *parent = named<QComboBox>(watch, QStringLiteral("Parent:"));
        QVERIFY(failures && parent);

        // Moving to the next device saves the watch of the one left, like the form's own fields.
        failures->setValue(4);
        QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
        QCOMPARE(stored(m_router).failuresBeforeDead, 4);
        QCOMPARE(watch->lblWatchDevice->text(), QStringLiteral("sw-1 (127.0.0.2)"));
        QCOMPARE(failures->value(), 1);
        QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
        QCOMPARE(parent->currentText(), QStringLiteral("sw-1 (127.0.0.2)"));

        // The form's Update saves it; a loop is refused there as well.
        parent->setCurrentIndex(parent->findText(QStringLiteral("gw-1 (127.0.0.1)")));
        QTest::mouseClick(form->cmdUpdate, Qt::LeftButton);
        QCOMPARE(stored(m_pc).parentId, m_router);
        setParent(m_router, m_switch);
        QTest::mouseClick(form->datPrimaryRS->previousButton(), Qt::LeftButton);
        parent->setCurrentIndex(parent->findText(QStringLiteral("pc-1 (127.0.0.3)")));
        QTest::mouseClick(form->cmdUpdate, Qt::LeftButton);
        QCOMPARE(watch->fraWatch->lblWatchStatus->text(),
                 QStringLiteral("Not saved: pc-1 cannot be the parent of sw-1: that makes a loop "
                                "(sw-1 → pc-1 → gw-1 → sw-1)."));
        QCOMPARE(stored(m_switch).parentId, 0);

        // Closing the form saves pending edits and takes the Watch window with it.
        parent->setCurrentIndex(0);
        failures->setValue(8);
        QPointer<frWatch> gone = watch;
        form->close();
        QTRY_VERIFY(!gone);
        QCOMPARE(stored(m_switch).failuresBeforeDead, 8);
    }

    void everyFieldIsNamedByItsLabel()
    {
        frWatch *frame = openWatch(QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"));
        QVERIFY(frame);
        const QList<QLabel *> labels = frame->findChildren<QLabel *>();
        int buddies = 0;
        for (QLabel *label : labels) {
            if (!label->buddy())
                continue;
            ++buddies;
            QCOMPARE(label->buddy()->accessibleName(), label->text().remove(QLatin1Char('&')));
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
        QCOMPARE(buddies, 5);
        for (QWidget *field : frame->fraWatch->findChildren<QWidget *>()) {
            if (field->focusPolicy() != Qt::NoFocus && field->isVisibleTo(frame) &&
                !qobject_cast<QLabel *>(field) && field->parentWidget() == frame->fraWatch)
                QVERIFY2(!field->accessibleName().isEmpty(), qPrintable(field->objectName()));
        }
    }
};

QTEST_MAIN(TestWatchForm)
#include "tst_watchform.moc"
