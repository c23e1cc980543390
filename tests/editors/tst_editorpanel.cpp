#include "editors/frEdit.h"
#include "FakeModem.h"
#include "InventoryRows.h"
#include "monitor/DIALER.h"
#include "monitor/PictureButton.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "TestSupport.h"

#include <memory>
#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>
#include <tuple>

using namespace testsupport;
using Dialogs = platform::Dialogs::Shown;

namespace {

const QStringList DeviceColumns = {
    QStringLiteral("DeviceName"), QStringLiteral("PubID"),     QStringLiteral("DeviceType"),
    QStringLiteral("DeviceMake"), QStringLiteral("DeviceIP"),  QStringLiteral("InTestQue"),
    QStringLiteral("Status"),     QStringLiteral("Message"),   QStringLiteral("DeviceMFG"),
    QStringLiteral("Comments"),   QStringLiteral("DomainName")};

const QStringList DomainColumns = {QStringLiteral("DomainName"), QStringLiteral("LogDays"),
                                   QStringLiteral("PingTO"),     QStringLiteral("Interval"),
                                   QStringLiteral("LogPath"),    QStringLiteral("ComPort"),
                                   QStringLiteral("PagerName"),  QStringLiteral("PagerNumber")};

// The main window's side of the panel: its domain cursor over DomainInfo (no navigator) and a title
// line bound to the domain's name, as the main window has them.
struct PanelWindow
{
    QWidget window;
    store::DataControl *datDomainInfo;
    QLabel *lblDomainName;
    frEdit *editor;

    PanelWindow()
    {
        window.resize(600, 460);
        datDomainInfo = new store::DataControl(&window);
        datDomainInfo->setObjectName(QStringLiteral("datDomainInfo"));
        datDomainInfo->setRecordSource(QStringLiteral("DomainInfo"));
        datDomainInfo->setNavigatorVisible(false);
        lblDomainName = new QLabel(&window);
        datDomainInfo->bind(lblDomainName, QStringLiteral("DomainName"));
        editor = new frEdit(datDomainInfo, &window);
        editor->move(0, 40);
        window.show();
        datDomainInfo->recordset();
    }

    template <typename T> T *control(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        if (!found)
            qWarning("no control %s", name);
        return found;
    }
    void click(const char *name) { QTest::mouseClick(control<QPushButton>(name), Qt::LeftButton); }
    QString text(const char *name) const { return control<QLineEdit>(name)->text(); }
};

int messagesShown()
{
    int count = 0;
    for (const auto &shown : platform::Dialogs::shown())
        count += shown.kind == Dialogs::Message;
    return count;
}

} // namespace

class tst_EditorPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsCarryTheirNamesAndWords();
    void addDeviceTwiceAddsTwoNewRowsEachMadeCurrent();
    void refusedPendingEditIsReportedOnce();
    void domainNumbersMustBeNumbers_data();
    void domainNumbersMustBeNumbers();
    void addDomainWorksOnAnEmptyInventory();
    void boxesAreReadOnlyPastTheLastRow();
    void deleteRemovesTheCurrentDeviceAndShowsTheFirstByName();
    void deleteWithoutCurrentDeviceDoesNothing();
    void deleteAsksFirst_data();
    void deleteAsksFirst();
    void browseRefusesAPathLongerThanTheLogPathColumn();
    void searchFindsDevicesByPattern_data();
    void searchFindsDevicesByPattern();
    void cancelledSearchBlanksTheFieldsUntilRefresh();
    void addDomainMakesTheNewDomainCurrent();
    void deleteDomainShowsTheFirstDomainByName();
    void saveInfoWritesTheSevenLines();
    void saveInfoIncludesUnsavedEditsAndEmptyName();
    void saveInfoRefusesNamesThatAreNoFileName_data();
    void saveInfoRefusesNamesThatAreNoFileName();
    void saveInfoReportsAFileThatCannotBeWritten();
    void inTestQueChoiceReportsTheViewMode();
    void pagerSettingsReadTheBoxesNow();
    void browsePutsThePathIntoTheLogPathBox();
    void testPagerDialsWithTheDomainsPagerAndTheEditorsDevice();

private:
    std::unique_ptr<WorkingFolder> m_folder;
};

void tst_EditorPanel::init()
{
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    m_folder = std::make_unique<WorkingFolder>();
    QVERIFY(createInventory());
}

void tst_EditorPanel::cleanup()
{
    m_folder.reset();
    platform::Dialogs::resetTestHooks();
}

void tst_EditorPanel::controlsCarryTheirNamesAndWords()
{
    addInventoryRow(QStringLiteral("Domain1"),
                    {{QStringLiteral("DeviceName"), QStringLiteral("barr-router")},
                     {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.2")},
                     {QStringLiteral("InTestQue"), QStringLiteral("Yes")},
                     {QStringLiteral("PubID"), 1},
                     {QStringLiteral("Status"), QStringLiteral("Alive")},
                     {QStringLiteral("Message"), QStringLiteral("Success -> 127.0.0.2")}});
    addInventoryRow(QStringLiteral("DomainInfo"),
                    {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                     {QStringLiteral("LogDays"), QStringLiteral("30")},
                     {QStringLiteral("Interval"), QStringLiteral("5")},
                     {QStringLiteral("ComPort"), QStringLiteral("2")},
                     {QStringLiteral("PingTO"), QStringLiteral("2")},
                     {QStringLiteral("PagerOption"), true},
                     {QStringLiteral("LogOption"), true},
                     {QStringLiteral("LogPath"), QStringLiteral("quorvex.log")}});
    PanelWindow w;
    QCOMPARE(w.control<QLabel>("Label18")->text(), QStringLiteral("1"));
    QCOMPARE(w.text("Text10"), QStringLiteral("Unsorted")); // the one type of a new inventory
    QCOMPARE(w.control<QComboBox>("Combo1")->currentText(), QStringLiteral("Yes"));
    QVERIFY(w.control<QCheckBox>("Check1")->isChecked());
    const QList<std::pair<const char *, const char *>> buttons = {
        {"cmdTestPager", "Test Pager"}, {"cmdEditType", "Type Edit"}, {"cmdAddDevice", "Add Device"},
        {"cmdDelete", "Delete"},        {"cmdRefresh", "Refresh"},    {"cmdSearch", "Search"},
        {"Command12", "Edit"},          {"cmdBrowseLog", "Browse"},   {"cmdAddDomain", "Add Domain"},
        {"Command20", "Delete"},        {"Command19", "Refresh"},     {"cmdSaveSettings", "Save Info"},
        {"Command21", "Edit"}};
    for (const auto &[name, word] : buttons) {
        QPushButton *button = w.control<QPushButton>(name);
        QVERIFY2(button, name);
        QCOMPARE(button->accessibleName(), QString::fromLatin1(word));
        QVERIFY(button->text().isEmpty());
        // The word is drawn on the program's one picture button.
        auto *picture = qobject_cast<monitor::PictureButton *>(button);
        QVERIFY2(picture, name);
        QCOMPARE(picture->word(), QString::fromLatin1(word));
    }
    QCOMPARE(w.editor->size(), QSize(545, 401));
    // Every visible control lies inside the panel, and none covers another.
    QList<QWidget *> controls;
    for (QWidget *child : w.editor->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible())
            continue;
        QVERIFY2(w.editor->rect().contains(child->geometry()), qPrintable(child->objectName()));
        for (QWidget *other : controls)
            QVERIFY2(!other->geometry().intersects(child->geometry()),
                     qPrintable(other->objectName() + QLatin1String(" / ") + child->objectName()));
        controls << child;
    }
    QCOMPARE(w.control<QComboBox>("Combo1")->count(), 2);
    QCOMPARE(w.control<QComboBox>("Combo1")->itemText(0), QStringLiteral("No"));
    QCOMPARE(w.control<QComboBox>("Combo1")->itemText(1), QStringLiteral("Yes"));
    QVERIFY(w.control<QComboBox>("txtComPort")->isEditable());
    QCOMPARE(w.control<QComboBox>("txtComPort")->count(), 0);
    QVERIFY(!w.control<QLineEdit>("txtPagerNumber")->isEnabled());
    QVERIFY(!w.control<QLineEdit>("Text4")->isEnabled());
    QVERIFY(!w.control<QLineEdit>("Text8")->isEnabled());
    QCOMPARE(w.control<QLineEdit>("txtDomainName")->accessibleName(), QStringLiteral("Domain Name:"));
    if (qEnvironmentVariableIsSet("QUORVEX_SCREENSHOT"))
        w.editor->grab().save(qEnvironmentVariable("QUORVEX_SCREENSHOT"));
}

void tst_EditorPanel::addDeviceTwiceAddsTwoNewRowsEachMadeCurrent()
{
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("router")},
                                                {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.2")}});
    PanelWindow w;
    QCOMPARE(w.text("Text1"), QStringLiteral("router"));
    store::Recordset *set = w.editor->datEdit->recordset();

    w.click("cmdAddDevice");
    const store::Bookmark first = set->bookmark();
    QCOMPARE(w.text("Text1"), QStringLiteral("New"));
    QCOMPARE(w.text("Text2"), QStringLiteral("127.0.0.1"));
    QCOMPARE(w.text("Text4"), QStringLiteral("Not Tested"));
    w.click("cmdAddDevice");
    QVERIFY(set->bookmark() != first);
    QCOMPARE(w.text("Text1"), QStringLiteral("New"));

    const QList<QVariantMap> rows = inventoryRows(QStringLiteral("Domain1"), DeviceColumns);
    QCOMPARE(rows.size(), 3);
    for (int i = 1; i < 3; ++i) {
        const QVariantMap &row = rows[i];
        QCOMPARE(row[QStringLiteral("DeviceName")].toString(), QStringLiteral("New"));
        QCOMPARE(row[QStringLiteral("PubID")].toLongLong(), 1);
        QCOMPARE(row[QStringLiteral("DeviceType")].toString(), QStringLiteral("1"));
        QCOMPARE(row[QStringLiteral("DeviceMake")].toString(), QStringLiteral("N/A"));
        QCOMPARE(row[QStringLiteral("DeviceIP")].toString(), QStringLiteral("127.0.0.1"));
        QCOMPARE(row[QStringLiteral("InTestQue")].toString(), QStringLiteral("No"));
        QCOMPARE(row[QStringLiteral("Status")].toString(), QStringLiteral("Not Tested"));
        QCOMPARE(row[QStringLiteral("Message")].toString(), QStringLiteral("Not Tested"));
        QVERIFY(row[QStringLiteral("DeviceMFG")].isNull());
        QVERIFY(row[QStringLiteral("Comments")].isNull());
    }
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::refusedPendingEditIsReportedOnce()
{
    addInventoryRow(QStringLiteral("Domain1"),
                    {{QStringLiteral("DeviceName"), QStringLiteral("router")}, {QStringLiteral("PubID"), 2}});
    PanelWindow w;
    QLineEdit *type = w.control<QLineEdit>("Text5");
    QLineEdit *function = w.control<QLineEdit>("Text3");

    // The store refuses letters in the type number: Refresh reports it once and stops there. The other
    // changed box of the row is saved; the refused text stays on screen to be mended.
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("abc"));
    function->selectAll();
    QTest::keyClicks(function, QStringLiteral("core"));
    w.click("cmdRefresh");
    QCOMPARE(messagesShown(), 1);
    QVERIFY(platform::Dialogs::shown().back().text.contains(QStringLiteral("PubID")));
    QCOMPARE(w.text("Text5"), QStringLiteral("abc"));
    QList<QVariantMap> rows =
        inventoryRows(QStringLiteral("Domain1"), {QStringLiteral("PubID"), QStringLiteral("DeviceFunction")});
    QCOMPARE(rows[0][QStringLiteral("PubID")].toLongLong(), 2);
    QCOMPARE(rows[0][QStringLiteral("DeviceFunction")].toString(), QStringLiteral("core"));

    // Add Device reports it once as well and adds nothing while the row holds a refused value.
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("xyz"));
    w.click("cmdAddDevice");
    QCOMPARE(messagesShown(), 2);
    QCOMPARE(w.text("Text1"), QStringLiteral("router"));
    QCOMPARE(w.text("Text5"), QStringLiteral("xyz"));
    QCOMPARE(inventoryRows(QStringLiteral("Domain1"), DeviceColumns).size(), 1);

    // Mended, the value is saved and the command goes on.
    type->selectAll();
    QTest::keyClicks(type, QStringLiteral("3"));
    w.click("cmdAddDevice");
    QCOMPARE(messagesShown(), 2);
    QCOMPARE(w.text("Text1"), QStringLiteral("New"));
    rows = inventoryRows(QStringLiteral("Domain1"), DeviceColumns);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][QStringLiteral("PubID")].toLongLong(), 3);
    QCOMPARE(rows[1][QStringLiteral("PubID")].toLongLong(), 1);
}

void tst_EditorPanel::domainNumbersMustBeNumbers_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("refused");
    QTest::newRow("letters as interval") << "txtCycle"
                                         << "abc"
                                         << "Interval" << true;
    QTest::newRow("negative interval") << "txtCycle"
                                       << "-5"
                                       << "Interval" << true;
    QTest::newRow("exponent interval") << "txtCycle"
                                       << "1e9"
                                       << "Interval" << true;
    QTest::newRow("fraction interval") << "txtCycle"
                                       << "2.5"
                                       << "Interval" << false;
    QTest::newRow("letters as time-out") << "txtPingTO"
                                         << "abc"
                                         << "PingTO" << true;
    QTest::newRow("negative port") << "txtComPort"
                                   << "-1"
                                   << "ComPort" << true;
    QTest::newRow("fraction port") << "txtComPort"
                                   << "1.5"
                                   << "ComPort" << true;
    QTest::newRow("port") << "txtComPort"
                          << "3"
                          << "ComPort" << false;
    QTest::newRow("letters as days") << "txtLogDays"
                                     << "ten"
                                     << "LogDays" << true;
    QTest::newRow("emptied days") << "txtLogDays"
                                  << ""
                                  << "LogDays" << false;
}

void tst_EditorPanel::domainNumbersMustBeNumbers()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QString, column);
    QFETCH(bool, refused);
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("LogDays"), QStringLiteral("30")},
                                                   {QStringLiteral("Interval"), QStringLiteral("5")},
                                                   {QStringLiteral("PingTO"), QStringLiteral("2")},
                                                   {QStringLiteral("ComPort"), QStringLiteral("2")}});
    PanelWindow w;
    QWidget *target = w.window.findChild<QWidget *>(box);
    QLineEdit *edit = qobject_cast<QLineEdit *>(target);
    if (!edit)
        edit = qobject_cast<QComboBox *>(target)->lineEdit();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, typed);
    QTest::keyClicks(w.control<QLineEdit>("txtPagerName"), QStringLiteral("Ann"));
    w.click("Command19");
    const QVariantMap row = inventoryRows(QStringLiteral("DomainInfo"), DomainColumns).value(0);
    QCOMPARE(row[QStringLiteral("PagerName")].toString(), QStringLiteral("Ann"));
    if (refused) {
        QCOMPARE(messagesShown(), 1);
        QVERIFY2(platform::Dialogs::shown().back().text.contains(column),
                 qPrintable(platform::Dialogs::shown().back().text));
        QCOMPARE(edit->text(), typed);
        QVERIFY(row[column].toString() != typed);
    } else {
        QCOMPARE(messagesShown(), 0);
        QCOMPARE(row[column].toString(), typed);
    }
}

void tst_EditorPanel::addDomainWorksOnAnEmptyInventory()
{
    // No domain yet: the domain boxes cannot take text that would have no row to go to.
    PanelWindow w;
    QLineEdit *name = w.control<QLineEdit>("txtDomainName");
    QVERIFY(name->isReadOnly());
    QVERIFY(!w.control<QCheckBox>("chkPagerOption")->isEnabled());
    QTest::keyClicks(name, QStringLiteral("Typed"));
    QCOMPARE(name->text(), QString());

    w.click("cmdAddDomain");
    QCOMPARE(messagesShown(), 0);
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("New"));
    QCOMPARE(name->text(), QStringLiteral("New"));
    QVERIFY(!name->isReadOnly());
    QVERIFY(w.control<QCheckBox>("chkPagerOption")->isEnabled());
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Typed"));
    w.click("Command19");
    QCOMPARE(
        inventoryRows(QStringLiteral("DomainInfo"), DomainColumns).value(0)[QStringLiteral("DomainName")],
        QVariant(QStringLiteral("Typed")));
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::boxesAreReadOnlyPastTheLastRow()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")}});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("router")}});
    PanelWindow w;
    QLineEdit *name = w.control<QLineEdit>("txtDomainName");
    QLineEdit *number = w.control<QLineEdit>("txtPagerNumber");
    QVERIFY(!number->isEnabled()); // shown, not edited, by design
    QVERIFY(w.datDomainInfo->recordset()->MoveNext());
    QVERIFY(w.datDomainInfo->recordset()->EOF());
    QVERIFY(name->isReadOnly());
    QVERIFY(!w.control<QComboBox>("txtComPort")->isEnabled());
    QTest::keyClicks(name, QStringLiteral("lost"));
    QCOMPARE(name->text(), QString());
    // The device boxes follow their own cursor.
    QVERIFY(!w.control<QLineEdit>("Text1")->isReadOnly());

    QVERIFY(w.datDomainInfo->recordset()->MoveFirst());
    QCOMPARE(name->text(), QStringLiteral("Main"));
    QVERIFY(!name->isReadOnly());
    QVERIFY(w.control<QComboBox>("txtComPort")->isEnabled());
    QVERIFY(!number->isEnabled());
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::deleteRemovesTheCurrentDeviceAndShowsTheFirstByName()
{
    for (const char *name : {"zeta", "Alpha", "mid"})
        addInventoryRow(QStringLiteral("Domain1"),
                        {{QStringLiteral("DeviceName"), QString::fromLatin1(name)}});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.9")}});
    PanelWindow w;
    QCOMPARE(w.text("Text1"), QStringLiteral("zeta"));

    platform::Dialogs::queueButton(QMessageBox::Yes);
    w.click("cmdDelete");
    QCOMPARE(w.text("Text1"), QStringLiteral("Alpha"));
    QStringList left;
    for (const QVariantMap &row : inventoryRows(QStringLiteral("Domain1"), DeviceColumns))
        left << row[QStringLiteral("DeviceName")].toString();
    QCOMPARE(left, (QStringList{QStringLiteral("Alpha"), QStringLiteral("mid"), QString()}));
    // The name statement leaves out the device without a name.
    QCOMPARE(w.editor->datEdit->recordset()->RecordCount(), 2);
    QCOMPARE(messagesShown(), 1); // the question
}

void tst_EditorPanel::deleteWithoutCurrentDeviceDoesNothing()
{
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("keep")}});
    PanelWindow w;
    // Past the last device there is no current row.
    w.editor->datEdit->recordset()->MoveNext();
    QVERIFY(w.editor->datEdit->recordset()->EOF());
    w.click("cmdDelete");
    QCOMPARE(inventoryRows(QStringLiteral("Domain1"), DeviceColumns).size(), 1);

    // An empty selection.
    platform::Dialogs::queueText(QStringLiteral("nothing*"));
    w.click("cmdSearch");
    QCOMPARE(w.editor->datEdit->recordset()->RecordCount(), 0);
    w.click("cmdDelete");
    QCOMPARE(inventoryRows(QStringLiteral("Domain1"), DeviceColumns).size(), 1);
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::searchFindsDevicesByPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("letter case ignored")
        << QStringLiteral("BARR*") << QStringList{QStringLiteral("barr-router"), QStringLiteral("BARR2")};
    QTest::newRow("apostrophe") << QStringLiteral("O'Brien*")
                                << QStringList{QStringLiteral("O'Brien-router")};
    QTest::newRow("one character") << QStringLiteral("BARR?") << QStringList{QStringLiteral("BARR2")};
    QTest::newRow("quote and percent are plain")
        << QStringLiteral("50%\"x*") << QStringList{QStringLiteral("50%\"x-switch")};
}

void tst_EditorPanel::searchFindsDevicesByPattern()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, found);
    for (const char *name : {"BARR2", "printer", "O'Brien-router", "barr-router", "50%\"x-switch", "5099"})
        addInventoryRow(QStringLiteral("Domain1"),
                        {{QStringLiteral("DeviceName"), QString::fromLatin1(name)}});
    PanelWindow w;

    platform::Dialogs::queueText(pattern);
    w.click("cmdSearch");
    QCOMPARE(platform::Dialogs::shown().front().kind, Dialogs::Input);
    QCOMPARE(platform::Dialogs::shown().front().text, QStringLiteral("Enter Device Name, i.e. BARR*"));

    store::Recordset *set = w.editor->datEdit->recordset();
    QCOMPARE(w.text("Text1"), found.front());
    QStringList names;
    for (set->MoveFirst(); !set->EOF(); set->MoveNext())
        names << set->Fields(QStringLiteral("DeviceName")).toString();
    QCOMPARE(names, found);
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::cancelledSearchBlanksTheFieldsUntilRefresh()
{
    for (const char *name : {"b-host", "a-host"})
        addInventoryRow(QStringLiteral("Domain1"),
                        {{QStringLiteral("DeviceName"), QString::fromLatin1(name)},
                         {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.3")}});
    PanelWindow w;
    platform::Dialogs::queueText(QString(), false);
    w.click("cmdSearch");
    QCOMPARE(w.editor->datEdit->recordset()->RecordCount(), 0);
    QCOMPARE(w.text("Text1"), QString());
    QCOMPARE(w.text("Text2"), QString());

    w.click("cmdRefresh");
    QCOMPARE(w.editor->datEdit->recordset()->RecordCount(), 2);
    QCOMPARE(w.text("Text1"), QStringLiteral("a-host"));
    QCOMPARE(w.text("Text2"), QStringLiteral("127.0.0.3"));
}

void tst_EditorPanel::addDomainMakesTheNewDomainCurrent()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("ComPort"), QStringLiteral("2")}});
    PanelWindow w;
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("Main"));

    w.click("cmdAddDomain");
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("New"));
    QCOMPARE(w.text("txtDomainName"), QStringLiteral("New"));
    QCOMPARE(w.text("txtLogDays"), QStringLiteral("30"));
    QCOMPARE(w.text("txtPingTO"), QStringLiteral("2"));
    QCOMPARE(w.text("txtCycle"), QStringLiteral("5"));
    QCOMPARE(w.control<QComboBox>("txtComPort")->currentText(), QString());

    const QList<QVariantMap> rows = inventoryRows(QStringLiteral("DomainInfo"), DomainColumns);
    QCOMPARE(rows.size(), 2);
    const QVariantMap &row = rows[1];
    QCOMPARE(row[QStringLiteral("DomainName")].toString(), QStringLiteral("New"));
    QCOMPARE(row[QStringLiteral("LogDays")].toString(), QStringLiteral("30"));
    QCOMPARE(row[QStringLiteral("PingTO")].toString(), QStringLiteral("2"));
    QCOMPARE(row[QStringLiteral("Interval")].toString(), QStringLiteral("5"));
    for (const char *empty : {"LogPath", "ComPort", "PagerName", "PagerNumber"})
        QVERIFY2(row[QLatin1String(empty)].isNull(), empty);
}

void tst_EditorPanel::deleteDomainShowsTheFirstDomainByName()
{
    for (const char *name : {"Main", "branch", "Annex"})
        addInventoryRow(QStringLiteral("DomainInfo"),
                        {{QStringLiteral("DomainName"), QString::fromLatin1(name)}});
    PanelWindow w;
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("Main"));

    platform::Dialogs::queueButton(QMessageBox::Yes);
    w.click("Command20");
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("Annex"));
    QStringList left;
    for (const QVariantMap &row : inventoryRows(QStringLiteral("DomainInfo"), DomainColumns))
        left << row[QStringLiteral("DomainName")].toString();
    QCOMPARE(left, (QStringList{QStringLiteral("branch"), QStringLiteral("Annex")}));

    // A domain added elsewhere shows after the domain Refresh.
    addInventoryRow(QStringLiteral("DomainInfo"),
                    {{QStringLiteral("DomainName"), QStringLiteral("Aardvark")}});
    QCOMPARE(w.datDomainInfo->recordset()->RecordCount(), 2);
    w.click("Command19");
    QCOMPARE(w.datDomainInfo->recordset()->RecordCount(), 3);
    QCOMPARE(w.lblDomainName->text(), QStringLiteral("Aardvark"));
    QCOMPARE(messagesShown(), 1); // the question
}

void tst_EditorPanel::deleteAsksFirst_data()
{
    QTest::addColumn<QByteArray>("button");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("question");
    QTest::addColumn<int>("answer"); // a queued button, or 0: the box's default
    QTest::addColumn<bool>("deleted");
    const QString device = QStringLiteral(
        "Delete the device \"zeta\" at 127.0.0.5? It is removed from the inventory at once and cannot be "
        "brought back.");
    const QString domain = QStringLiteral(
        "Delete the domain \"Main\"? It is removed from the inventory at once and cannot be brought back.");
    for (const auto &[button, table, question] :
         {std::tuple{"cmdDelete", "Domain1", device}, std::tuple{"Command20", "DomainInfo", domain}}) {
        QTest::addRow("%s, Yes", button)
            << QByteArray(button) << QString::fromLatin1(table) << question << int(QMessageBox::Yes) << true;
        QTest::addRow("%s, No", button)
            << QByteArray(button) << QString::fromLatin1(table) << question << int(QMessageBox::No) << false;
        QTest::addRow("%s, the default", button)
            << QByteArray(button) << QString::fromLatin1(table) << question << 0 << false;
    }
}

void tst_EditorPanel::deleteAsksFirst()
{
    QFETCH(QByteArray, button);
    QFETCH(QString, table);
    QFETCH(QString, question);
    QFETCH(int, answer);
    QFETCH(bool, deleted);
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("zeta")},
                                                {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.5")}});
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")}});
    PanelWindow w;
    if (answer)
        platform::Dialogs::queueButton(QMessageBox::StandardButton(answer));
    w.click(button.constData());
    QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
    QCOMPARE(platform::Dialogs::shown().front().text, question);
    QCOMPARE(inventoryRows(table, {}).size(), deleted ? 0 : 1);
}

void tst_EditorPanel::saveInfoWritesTheSevenLines()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("LogDays"), QStringLiteral("30")},
                                                   {QStringLiteral("Interval"), QStringLiteral("5")},
                                                   {QStringLiteral("ComPort"), QStringLiteral("2")},
                                                   {QStringLiteral("PingTO"), QStringLiteral("2")}});
    QVERIFY(platform::writeTextFile(QStringLiteral("Main.ini"),
                                    {QStringLiteral("older"), QStringLiteral("content")}));
    PanelWindow w;
    w.click("cmdSaveSettings");
    QCOMPARE(
        readLatin1(QStringLiteral("Main.ini")),
        QStringLiteral("Domain Name:Main\r\nKeep Log:30\r\nLogfile Path:\r\nTest Cycle:5\r\nCom Port:2\r\n"
                       "Ping TimeOut:2\r\nPager Number:\r\n"));
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::saveInfoIncludesUnsavedEditsAndEmptyName()
{
    addInventoryRow(QStringLiteral("DomainInfo"),
                    {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                     {QStringLiteral("LogDays"), QStringLiteral("30")},
                     {QStringLiteral("PagerNumber"), QStringLiteral("9,555#")}});
    PanelWindow w;
    QLineEdit *logDays = w.control<QLineEdit>("txtLogDays");
    logDays->selectAll();
    QTest::keyClicks(logDays, QStringLiteral("45"));
    w.control<QComboBox>("txtComPort")->setEditText(QStringLiteral("3"));
    w.click("cmdSaveSettings");
    QCOMPARE(
        readLatin1(QStringLiteral("Main.ini")),
        QStringLiteral("Domain Name:Main\r\nKeep Log:45\r\nLogfile Path:\r\nTest Cycle:\r\nCom Port:3\r\n"
                       "Ping TimeOut:\r\nPager Number:9,555#\r\n"));
    // The edit is still only in the box.
    QCOMPARE(
        inventoryRows(QStringLiteral("DomainInfo"), DomainColumns)[0][QStringLiteral("LogDays")].toString(),
        QStringLiteral("30"));

    w.control<QLineEdit>("txtDomainName")->clear();
    w.click("cmdSaveSettings");
    QVERIFY(QFile::exists(QStringLiteral(".ini")));
    QVERIFY(readLatin1(QStringLiteral(".ini")).startsWith(QStringLiteral("Domain Name:\r\nKeep Log:45\r\n")));
    QCOMPARE(messagesShown(), 0);
}

void tst_EditorPanel::saveInfoRefusesNamesThatAreNoFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("says");
    QTest::newRow("parent folder") << QStringLiteral("../evil") << QStringLiteral("../evil");
    QTest::newRow("sub folder") << QStringLiteral("a/b") << QStringLiteral("a/b");
    QTest::newRow("backslash") << QStringLiteral("a\\b") << QStringLiteral("a\\b");
    QTest::newRow("dot dot") << QStringLiteral("..") << QStringLiteral("..");
    QTest::newRow("control character") << QStringLiteral("tab\there") << QStringLiteral("tab<U+0009>here");
    QTest::newRow("absolute") << QStringLiteral("/tmp/quorvex-evil") << QStringLiteral("/tmp/quorvex-evil");
    QTest::newRow("right-to-left override")
        << QString::fromUtf16(u"report\u202Etxt.exe") << QStringLiteral("report<U+202E>txt.exe");
    QTest::newRow("right-to-left isolate") << QString::fromUtf16(u"a\u2067b") << QStringLiteral("a<U+2067>b");
    QTest::newRow("right-to-left mark") << QString::fromUtf16(u"a\u200Fb") << QStringLiteral("a<U+200F>b");
}

void tst_EditorPanel::saveInfoRefusesNamesThatAreNoFileName()
{
    QFETCH(QString, name);
    QFETCH(QString, says);
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")}});
    QDir().mkdir(QStringLiteral("a"));
    PanelWindow w;
    w.control<QLineEdit>("txtDomainName")->setText(name);

    w.click("cmdSaveSettings");
    QCOMPARE(messagesShown(), 1);
    QVERIFY2(platform::Dialogs::shown().back().text.contains(says),
             qPrintable(platform::Dialogs::shown().back().text));
    const QStringList iniFiles = {QStringLiteral("*.ini")};
    QCOMPARE(QDir().entryList(iniFiles, QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(QStringLiteral("a")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    QVERIFY(!QFile::exists(QStringLiteral("../evil.ini")));
    QVERIFY(!QFile::exists(QStringLiteral("/tmp/quorvex-evil.ini")));
}

void tst_EditorPanel::saveInfoReportsAFileThatCannotBeWritten()
{
    addInventoryRow(QStringLiteral("DomainInfo"),
                    {{QStringLiteral("DomainName"), QStringLiteral("Blocked")}});
    QVERIFY(QDir().mkdir(QStringLiteral("Blocked.ini")));
    PanelWindow w;
    w.click("cmdSaveSettings");
    QCOMPARE(messagesShown(), 1);
    QVERIFY(platform::Dialogs::shown().back().text.contains(QStringLiteral("Blocked.ini")));
    QVERIFY(QFileInfo(QStringLiteral("Blocked.ini")).isDir());
}

void tst_EditorPanel::inTestQueChoiceReportsTheViewMode()
{
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("one")},
                                                {QStringLiteral("InTestQue"), QStringLiteral("No")}});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("two")}});
    PanelWindow w;
    QSignalSpy modes(w.editor, &frEdit::viewModeChosen);
    QComboBox *combo = w.control<QComboBox>("Combo1");
    QCOMPARE(combo->currentText(), QStringLiteral("No"));

    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("Yes"));
    QTest::keyClick(combo, Qt::Key_Up);
    QCOMPARE(modes.size(), 2);
    QCOMPARE(modes[0][0].toInt(), 1);
    QCOMPARE(modes[1][0].toInt(), 0);
    QTest::keyClick(combo, Qt::Key_Down);

    // The choice is the device's InTestQue once the cursor moves on.
    w.editor->datEdit->recordset()->MoveNext();
    QCOMPARE(
        inventoryRows(QStringLiteral("Domain1"), DeviceColumns)[0][QStringLiteral("InTestQue")].toString(),
        QStringLiteral("Yes"));
}

void tst_EditorPanel::browseRefusesAPathLongerThanTheLogPathColumn()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("LogPath"), QStringLiteral("old.log")}});
    PanelWindow w;
    const QString fits = QStringLiteral("/") + QString(79, QLatin1Char('l'));
    platform::Dialogs::queueText(fits + QLatin1Char('l'));
    w.click("cmdBrowseLog");
    QCOMPARE(w.text("txtLogPath"), QStringLiteral("old.log"));
    QCOMPARE(messagesShown(), 1);
    QVERIFY2(platform::Dialogs::shown().back().text.contains(QStringLiteral("holds at most 80 characters")),
             qPrintable(platform::Dialogs::shown().back().text));
    platform::Dialogs::queueText(fits);
    w.click("cmdBrowseLog");
    QCOMPARE(w.text("txtLogPath"), fits);
    QCOMPARE(messagesShown(), 1);
}

void tst_EditorPanel::pagerSettingsReadTheBoxesNow()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("PagerOption"), true},
                                                   {QStringLiteral("PagerName"), QStringLiteral("Pat")},
                                                   {QStringLiteral("PagerNumber"), QStringLiteral("9,555#")},
                                                   {QStringLiteral("ComPort"), QStringLiteral("2")}});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("host")},
                                                {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.5")}});
    PanelWindow w;
    const monitor::PagerSettingsSource &source = *w.editor;
    monitor::PagerSettings settings = source.pagerSettings();
    QVERIFY(settings.dialPager);
    QCOMPARE(settings.pagerName, QStringLiteral("Pat"));
    QCOMPARE(settings.pagerNumber, QStringLiteral("9,555#"));
    QCOMPARE(settings.comPort, QStringLiteral("2"));
    QCOMPARE(settings.deviceAddress, QStringLiteral("127.0.0.5"));

    // Edits not saved yet count as well.
    QTest::mouseClick(w.control<QCheckBox>("chkPagerOption"), Qt::LeftButton);
    w.control<QLineEdit>("txtPagerName")->setText(QStringLiteral("Sam"));
    w.control<QLineEdit>("Text2")->setText(QStringLiteral("127.0.0.6"));
    settings = source.pagerSettings();
    QVERIFY(!settings.dialPager);
    QCOMPARE(settings.pagerName, QStringLiteral("Sam"));
    QCOMPARE(settings.deviceAddress, QStringLiteral("127.0.0.6"));

    w.editor->setEditorStatus(QStringLiteral("Not Tested"));
    QCOMPARE(w.text("Text4"), QStringLiteral("Not Tested"));
}

void tst_EditorPanel::browsePutsThePathIntoTheLogPathBox()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("LogPath"), QStringLiteral("old.log")}});
    PanelWindow w;
    platform::Dialogs::queueText(QString(), false);
    w.click("cmdBrowseLog");
    QCOMPARE(w.text("txtLogPath"), QStringLiteral("old.log"));
    const Dialogs &shown = platform::Dialogs::shown().back();
    QCOMPARE(shown.kind, Dialogs::OpenFile);
    QCOMPARE(shown.filter, QStringLiteral("All Files (*);;Log Files (*.log);;Batch Files (*.bat)"));
    QCOMPARE(shown.selectedFilter, QStringLiteral("Log Files (*.log)"));

    const QString chosen = m_folder->file(QStringLiteral("logs/net.log"));
    platform::Dialogs::queueText(chosen);
    w.click("cmdBrowseLog");
    QCOMPARE(w.text("txtLogPath"), chosen);
    // Stored with the domain when the domain cursor saves.
    QVERIFY(w.datDomainInfo->UpdateRecord());
    QCOMPARE(
        inventoryRows(QStringLiteral("DomainInfo"), DomainColumns)[0][QStringLiteral("LogPath")].toString(),
        chosen);
}

void tst_EditorPanel::testPagerDialsWithTheDomainsPagerAndTheEditorsDevice()
{
    testsupport::FakeModem modem;
    if (!modem.isReady())
        QSKIP("no pseudo-terminal available to stand in for the modem");
    const QString modemPath = modem.slavePath();
    platform::SerialPort::setDevicePathRuleForTest([modemPath](int number) {
        return number == 4 ? modemPath : QStringLiteral("/nonexistent/tty%1").arg(number);
    });
    modem.answerDialWith({QByteArrayLiteral("\r\nOK\r\n")});
    addInventoryRow(QStringLiteral("DomainInfo"),
                    {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                     {QStringLiteral("PagerName"), QStringLiteral("Night desk")},
                     {QStringLiteral("PagerNumber"), QStringLiteral("9,555#")},
                     {QStringLiteral("ComPort"), QStringLiteral("4")}});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("host")},
                                                {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.5")}});
    {
        PanelWindow w;
        w.click("cmdTestPager");
        QPointer<monitor::DIALER> dialer = monitor::DIALER::current();
        QVERIFY(dialer);
        QCOMPARE(dialer->Label1->text(), QStringLiteral("Night desk"));
        QTRY_VERIFY(!dialer->isDialling());
        QCOMPARE(modem.received(), QByteArrayLiteral("ATDT9,555#127.0.0.5;\rATH\r"));

        // An open dialer only comes to the front.
        w.click("cmdTestPager");
        QCOMPARE(monitor::DIALER::current(), dialer.data());
        QVERIFY(!dialer->isDialling());
        QCOMPARE(modem.dialCount(), 1);
        dialer->close();
        QTRY_VERIFY(!dialer);
    }
    platform::SerialPort::setDevicePathRuleForTest(nullptr);
    QCOMPARE(messagesShown(), 0);
}

QTEST_MAIN(tst_EditorPanel)
#include "tst_editorpanel.moc"
