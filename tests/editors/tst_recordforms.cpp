#include "editors/frmDeviceInfo.h"
#include "editors/frmDevices.h"
#include "editors/frmDomainInfo.h"
#include "editors/frmLoginInfo.h"
#include "editors/PasswordFields.h"
#include "editors/RecordForms.h"
#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "platform/SecretBox.h"
#include "resources_init.h"
#include "store/Recordset.h"
#include "TestSupport.h"

#include <memory>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace testsupport;
using Shown = platform::Dialogs::Shown;

namespace {

template <typename T> T *openWindow(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<T *>(w);
    }
    return nullptr;
}

template <typename T> T *control(QWidget *form, const QString &name)
{
    T *found = form->findChild<T *>(name);
    if (!found)
        qWarning("no control %s", qPrintable(name));
    return found;
}

void click(QWidget *form, const QString &name)
{
    QTest::mouseClick(control<QAbstractButton>(form, name), Qt::LeftButton);
}

QString caption(editors::RecordForm *form)
{
    return form->datPrimaryRS->caption();
}

// The first column of every grid row.
QStringList gridNames(editors::RecordForm *form)
{
    QStringList names;
    const QAbstractItemModel *model = form->grdDataGrid->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, 0).data().toString();
    return names;
}

QStringList messages()
{
    QStringList texts;
    for (const Shown &shown : platform::Dialogs::shown()) {
        if (shown.kind == Shown::Message)
            texts << shown.text;
    }
    return texts;
}

QStringList domainNames()
{
    QStringList names;
    for (const QVariantMap &row : inventoryRows(QStringLiteral("DomainInfo"), {QStringLiteral("DomainName")}))
        names << row.value(QStringLiteral("DomainName")).toString();
    return names;
}

QVariant storedDeviceValue(const QString &device, const QString &column)
{
    for (const QVariantMap &row :
         inventoryRows(QStringLiteral("Domain1"), {QStringLiteral("DeviceName"), column})) {
        if (row.value(QStringLiteral("DeviceName")).toString() == device)
            return row.value(column);
    }
    return QStringLiteral("<no row>");
}

} // namespace

class tst_RecordForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // domain record form
    void domainFormOpensOnTheFirstRowAndCountsRows();
    void domainFormBoxesTakeTheirColumnsGreatestLength();
    void addThenMoveSavesTheNewRow();
    void deleteOnTheLastRowStepsBackToTheNewLastRow();
    void deleteAndUpdateOnAnEmptySetChangeNothing();
    void updateSavesAChangedRowAndKeepsAnUnchangedOneCurrent();
    void gridShowsEveryRowOfTheCurrentName();
    void refusedSaveShowsTheDataErrorMessage();
    void browseFillsThePath_data();
    void browseFillsThePath();
    void browseRefusesAPathLongerThanItsColumn_data();
    void browseRefusesAPathLongerThanItsColumn();

    // device type form, Device Details
    void typeFormShowsTheCurrentTypeInTheGrid();
    void detailsFormOpensOnTheFirstDeviceAndSavesEdits();
    void detailsCloseBringsTheMainWindowBackToNormal();

    // Login Information
    void loginInfoChoosesTheDeviceByPattern_data();
    void loginInfoChoosesTheDeviceByPattern();
    void loginInfoStaysOnItsDeviceWhenOpenedAgain();
    void passwordsAreMaskedAndSealedWhenSaved();
    void passwordFromAnotherKeyShowsANoteAndIsKept();
    void passwordIsNeverStoredPlainWhenTheKeyCannotBeRead();
    void passwordBoxTakesWhatCanBeSealed_data();
    void passwordBoxTakesWhatCanBeSealed();
    void anOverLongOlderPasswordStaysWithoutBlockingTheRow();

    void eachFormOpensOnceAndComesToTheFront();
    void mainWindowAndEditorButtonsOpenTheForms_data();
    void mainWindowAndEditorButtonsOpenTheForms();

private:
    void addDomains(const QStringList &names);
    frmDomainInfo *openDomainForm();

    std::unique_ptr<WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
};

void tst_RecordForms::init()
{
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    m_config = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    m_folder = std::make_unique<WorkingFolder>();
    QVERIFY(createInventory());
}

void tst_RecordForms::cleanup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName().startsWith(QLatin1String("frm")))
            delete w;
    }
    m_folder.reset();
    platform::Dialogs::resetTestHooks();
}

void tst_RecordForms::addDomains(const QStringList &names)
{
    for (const QString &name : names) {
        QList<std::pair<QString, QVariant>> values;
        if (!name.isNull())
            values << std::pair<QString, QVariant>{QStringLiteral("DomainName"), name};
        values << std::pair<QString, QVariant>{QStringLiteral("LogDays"), QStringLiteral("30")};
        QVERIFY(addInventoryRow(QStringLiteral("DomainInfo"), values) != 0);
    }
}

frmDomainInfo *tst_RecordForms::openDomainForm()
{
    editors::showDomainRecordForm(nullptr);
    auto *form = openWindow<frmDomainInfo>("frmDomainInfo");
    if (form && !QTest::qWaitForWindowExposed(form))
        qWarning("the domain form was not shown");
    return form;
}

void tst_RecordForms::domainFormOpensOnTheFirstRowAndCountsRows()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Branch"), QStringLiteral("Depot")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Domain Information"));
    QCOMPARE(form->size(), QSize(369, 320));
    QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Main"));
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));

    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Branch"));
    QCOMPARE(caption(form), QStringLiteral("Record: 2"));
    QTest::mouseClick(form->datPrimaryRS->lastButton(), Qt::LeftButton);
    QCOMPARE(caption(form), QStringLiteral("Record: 3"));
    // Refresh runs the statement again: rows added elsewhere appear, the first row is current.
    addDomains({QStringLiteral("Annex")});
    click(form, QStringLiteral("cmdRefresh"));
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));
    QTest::mouseClick(form->datPrimaryRS->lastButton(), Qt::LeftButton);
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Annex"));

    // The strip's buttons, left to right, and every box named by its caption.
    QStringList strip;
    for (const char *name : {"cmdAdd", "cmdDelete", "cmdRefresh", "cmdUpdate", "cmdClose"}) {
        auto *button = control<QPushButton>(form, QLatin1String(name));
        QCOMPARE(button->size(), QSize(65, 20));
        strip << button->accessibleName();
    }
    QCOMPARE(strip, QStringList({QStringLiteral("Add"), QStringLiteral("Delete"), QStringLiteral("Refresh"),
                                 QStringLiteral("Update"), QStringLiteral("Close")}));
    QCOMPARE(form->txtFields[9]->accessibleName(), QStringLiteral("Pager #:"));
    QCOMPARE(form->chkFields[3]->accessibleName(), QStringLiteral("Enable Log:"));
    QCOMPARE(form->Command2->accessibleName(), QStringLiteral("Browse"));

    click(form, QStringLiteral("cmdClose"));
    QTRY_VERIFY(!openWindow<frmDomainInfo>("frmDomainInfo"));
}

void tst_RecordForms::domainFormBoxesTakeTheirColumnsGreatestLength()
{
    addDomains({QStringLiteral("Main")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    const std::pair<int, int> lengths[] = {{0, 50}, {1, 5},  {2, 80}, {4, 5},  {5, 5},
                                           {6, 5},  {7, 50}, {9, 20}, {10, 50}};
    for (const auto &[index, length] : lengths)
        QCOMPARE(form->txtFields[index]->maxLength(), length);
    // What can be typed is what the column holds: the longest name is stored whole.
    form->txtFields[0]->clear();
    QTest::keyClicks(form->txtFields[0], QString(60, QLatin1Char('x')));
    QCOMPARE(form->txtFields[0]->text().size(), 50);
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(domainNames(), QStringList({QString(50, QLatin1Char('x'))}));
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::addThenMoveSavesTheNewRow()
{
    addDomains({QStringLiteral("Main")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    click(form, QStringLiteral("cmdAdd"));
    QVERIFY(form->txtFields[0]->text().isEmpty());
    QVERIFY(form->txtFields[1]->text().isEmpty());
    QTest::keyClicks(form->txtFields[0], QStringLiteral("Depot"));
    QTest::keyClicks(form->txtFields[4], QStringLiteral("2"));
    QCOMPARE(domainNames(), QStringList({QStringLiteral("Main")})); // not stored until the cursor saves
    QTest::mouseClick(form->datPrimaryRS->firstButton(), Qt::LeftButton);
    QCOMPARE(domainNames(), QStringList({QStringLiteral("Main"), QStringLiteral("Depot")}));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Main"));
    QTest::mouseClick(form->datPrimaryRS->lastButton(), Qt::LeftButton);
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Depot"));
    QCOMPARE(form->txtFields[4]->text(), QStringLiteral("2"));

    // A new row typed into and closed with the window is stored as well; one left blank is not.
    click(form, QStringLiteral("cmdAdd"));
    QTest::keyClicks(form->txtFields[0], QStringLiteral("Annex"));
    click(form, QStringLiteral("cmdClose"));
    QTRY_VERIFY(!openWindow<frmDomainInfo>("frmDomainInfo"));
    QCOMPARE(domainNames().size(), 3);
    form = openDomainForm();
    click(form, QStringLiteral("cmdAdd"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Main"));
    QCOMPARE(domainNames().size(), 3);
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::deleteOnTheLastRowStepsBackToTheNewLastRow()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Branch"), QStringLiteral("Depot")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    // In the middle: the next row becomes current.
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    click(form, QStringLiteral("cmdDelete"));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Depot"));
    QCOMPARE(caption(form), QStringLiteral("Record: 2"));
    // On the last row: back to the new last row.
    click(form, QStringLiteral("cmdDelete"));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Main"));
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));
    QCOMPARE(domainNames(), QStringList({QStringLiteral("Main")}));
    // The only row: the set is empty and the form blank.
    click(form, QStringLiteral("cmdDelete"));
    QCOMPARE(caption(form), QStringLiteral("Record: 0"));
    QVERIFY(form->txtFields[0]->text().isEmpty());
    QVERIFY(domainNames().isEmpty());
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::deleteAndUpdateOnAnEmptySetChangeNothing()
{
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    QCOMPARE(caption(form), QStringLiteral("Record: 0"));
    click(form, QStringLiteral("cmdDelete"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(caption(form), QStringLiteral("Record: 0"));
    QVERIFY(form->txtFields[0]->text().isEmpty());
    QVERIFY(messages().isEmpty());
    QVERIFY(domainNames().isEmpty());
    // Delete on a new row not stored yet drops it.
    click(form, QStringLiteral("cmdAdd"));
    QTest::keyClicks(form->txtFields[0], QStringLiteral("Scratch"));
    click(form, QStringLiteral("cmdDelete"));
    QVERIFY(form->txtFields[0]->text().isEmpty());
    click(form, QStringLiteral("cmdRefresh"));
    QVERIFY(domainNames().isEmpty());
    QVERIFY(form->isVisible());
}

void tst_RecordForms::updateSavesAChangedRowAndKeepsAnUnchangedOneCurrent()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Branch"), QStringLiteral("Depot")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    // A changed row is saved and stays current.
    form->txtFields[7]->setText(QStringLiteral("Pat"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(inventoryRows(QStringLiteral("DomainInfo"), {QStringLiteral("PagerName")})
                 .first()
                 .value(QStringLiteral("PagerName"))
                 .toString(),
             QStringLiteral("Pat"));
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));
    // Another row, unchanged: Update keeps it (it does not jump back to the row saved before) and leaves
    // the arrow pointer.
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(caption(form), QStringLiteral("Record: 3"));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Depot"));
    QTRY_COMPARE(form->cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(domainNames(),
             QStringList({QStringLiteral("Main"), QStringLiteral("Branch"), QStringLiteral("Depot")}));
}

void tst_RecordForms::gridShowsEveryRowOfTheCurrentName()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("O'Brien"), QStringLiteral("main"), QString(),
                QStringLiteral("Depot")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    QCOMPARE(form->grdDataGrid->model()->columnCount(), 11);
    QCOMPARE(form->grdDataGrid->model()->headerData(10, Qt::Horizontal).toString(),
             QStringLiteral("DomainDB"));
    // Two rows of one name (letter case ignored) both appear, whichever is current.
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Main"), QStringLiteral("main")}));
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("O'Brien")})); // an apostrophe is just a letter
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Main"), QStringLiteral("main")}));
    QCOMPARE(form->grdDataGrid->model()->index(0, 1).data().toString(), QStringLiteral("30"));
    // A Null name shows an empty grid.
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(caption(form), QStringLiteral("Record: 4"));
    QVERIFY(gridNames(form).isEmpty());
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Depot")}));
    // The grid is below the fields and reaches down to the button strip.
    QCOMPARE(form->grdDataGrid->width(), form->width());
    QCOMPARE(form->grdDataGrid->geometry().bottom() + 1, form->picButtons->y() - 2);
}

void tst_RecordForms::refusedSaveShowsTheDataErrorMessage()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Branch")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    // The row goes away under the form (deleted through another cursor), then its edit is saved.
    auto other = store::Recordset::open(QStringLiteral("quorvex.dat"), store::Statements::allDomains());
    QVERIFY(other && other->Delete());
    form->txtFields[7]->setText(QStringLiteral("Pat"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(messages(), QStringList({QStringLiteral("Data error event hit err:Record is deleted.")}));
    QTRY_COMPARE(form->cursor().shape(), Qt::ArrowCursor);
    // A move saves too: the same message, once, and the move goes on.
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(messages().size(), 2);
    QCOMPARE(messages().last(), QStringLiteral("Data error event hit err:Record is deleted."));
    QCOMPARE(form->txtFields[0]->text(), QStringLiteral("Branch"));
}

void tst_RecordForms::browseFillsThePath_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("selected");
    QTest::newRow("log file") << "Command1" << 2 << "All Files (*);;Log Files (*.log);;Batch Files (*.bat)"
                              << "Log Files (*.log)";
    QTest::newRow("database") << "Command2" << 10
                              << "All Files (*);;Quorvex Files (*.dat);;Batch Files (*.bat)"
                              << "Quorvex Files (*.dat)";
}

void tst_RecordForms::browseFillsThePath()
{
    QFETCH(QString, button);
    QFETCH(int, field);
    QFETCH(QString, filter);
    QFETCH(QString, selected);
    addDomains({QStringLiteral("Main")});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    platform::Dialogs::queueText(QStringLiteral("/srv/logs/main.log"));
    click(form, button);
    QCOMPARE(form->txtFields[field]->text(), QStringLiteral("/srv/logs/main.log"));
    QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
    QCOMPARE(platform::Dialogs::shown().front().filter, filter);
    QCOMPARE(platform::Dialogs::shown().front().selectedFilter, selected);
    // Cancel leaves the box as it was.
    platform::Dialogs::queueText(QString(), false);
    click(form, button);
    QCOMPARE(form->txtFields[field]->text(), QStringLiteral("/srv/logs/main.log"));
}

void tst_RecordForms::browseRefusesAPathLongerThanItsColumn_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("column");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("refusal"); // empty: the path is taken
    const QString logPath = QStringLiteral("the Logfile Path box holds at most 80 characters");
    const QString database = QStringLiteral("the DataBase box holds at most 50 characters");
    QTest::newRow("log file, 80") << "Command1" << 2 << "LogPath" << 80 << QString();
    QTest::newRow("log file, 81") << "Command1" << 2 << "LogPath" << 81 << logPath;
    QTest::newRow("log file, 83") << "Command1" << 2 << "LogPath" << 83 << logPath;
    QTest::newRow("database, 50") << "Command2" << 10 << "DomainDB" << 50 << QString();
    QTest::newRow("database, 51") << "Command2" << 10 << "DomainDB" << 51 << database;
    QTest::newRow("database, 83") << "Command2" << 10 << "DomainDB" << 83 << database;
}

void tst_RecordForms::browseRefusesAPathLongerThanItsColumn()
{
    // Cut to the column's width, the path would name another file, without a word.
    QFETCH(QString, button);
    QFETCH(int, field);
    QFETCH(QString, column);
    QFETCH(int, length);
    QFETCH(QString, refusal);
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {column, QStringLiteral("old.txt")}});
    frmDomainInfo *form = openDomainForm();
    QVERIFY(form);
    const QString path =
        QStringLiteral("/srv/") + QString(length - 9, QLatin1Char('p')) + QStringLiteral(".txt");
    QCOMPARE(path.size(), length);
    platform::Dialogs::queueText(path);
    click(form, button);
    click(form, QStringLiteral("cmdUpdate"));
    const QString stored = inventoryRows(QStringLiteral("DomainInfo"), {column})[0][column].toString();
    if (refusal.isEmpty()) {
        QCOMPARE(form->txtFields[field]->text(), path);
        QCOMPARE(stored, path);
        QVERIFY(messages().isEmpty());
    } else {
        QCOMPARE(form->txtFields[field]->text(), QStringLiteral("old.txt"));
        QCOMPARE(stored, QStringLiteral("old.txt"));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].contains(refusal) && messages()[0].contains(QString::number(length)),
                 qPrintable(messages()[0]));
    }
}

void tst_RecordForms::typeFormShowsTheCurrentTypeInTheGrid()
{
    // The one type of a new inventory becomes the first of this test's two.
    {
        auto first = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                            store::Statements::table(QStringLiteral("Devices")));
        QVERIFY(first && first->Edit() &&
                first->setField(QStringLiteral("DeviceName"), QStringLiteral("Server")) &&
                first->setField(QStringLiteral("Comments"), QStringLiteral("racks")) && first->Update());
        first->Close();
    }
    QVERIFY(
        addInventoryRow(QStringLiteral("Devices"), {{QStringLiteral("DeviceName"), QStringLiteral("Printer")},
                                                    {QStringLiteral("Comments"), QStringLiteral("racks")}}));
    editors::showDeviceTypeForm(nullptr);
    auto *form = openWindow<frmDevices>("frmDevices");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Device ID Setup"));
    QCOMPARE(form->size(), QSize(368, 261));
    QVERIFY(!form->txtPubID->isEnabled());
    QCOMPARE(form->txtPubID->text(), QStringLiteral("1"));
    QCOMPARE(form->txtDeviceName->maxLength(), 50);
    QCOMPARE(form->grdDataGrid->model()->headerData(0, Qt::Horizontal).toString(),
             QStringLiteral("Device Name"));
    QCOMPARE(form->grdDataGrid->model()->headerData(1, Qt::Horizontal).toString(),
             QStringLiteral("Comments"));
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Server")}));
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Printer")}));
    QCOMPARE(caption(form), QStringLiteral("Record: 2"));

    // A new type has no number yet: the grid keeps what it showed; the store numbers it when saved.
    click(form, QStringLiteral("cmdAdd"));
    QVERIFY(form->txtPubID->text().isEmpty());
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Printer")}));
    QTest::keyClicks(form->txtDeviceName, QStringLiteral("Switch"));
    form->txtComments->setPlainText(QStringLiteral("two\nlines"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(form->txtPubID->text(), QStringLiteral("3"));
    QCOMPARE(gridNames(form), QStringList({QStringLiteral("Switch")}));
    QCOMPARE(form->grdDataGrid->model()->index(0, 1).data().toString(), QStringLiteral("two\nlines"));
    QCOMPARE(caption(form), QStringLiteral("Record: 3"));
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::detailsFormOpensOnTheFirstDeviceAndSavesEdits()
{
    QVERIFY(
        addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("first")},
                                                    {QStringLiteral("Checked"), true},
                                                    {QStringLiteral("Comments"), QStringLiteral("a\nb")}}));
    QVERIFY(addInventoryRow(QStringLiteral("Domain1"),
                            {{QStringLiteral("DeviceName"), QStringLiteral("second")}}));
    QWidget frame;
    frame.resize(600, 400);
    frame.show();
    editors::showDeviceDetailsForm(&frame);
    auto *form = openWindow<frmDeviceInfo>("frmDeviceInfo");
    QVERIFY(form);
    QCOMPARE(form->parentWidget(), &frame);
    QCOMPARE(form->windowTitle(), QStringLiteral("Device Details"));
    QCOMPARE(form->size(), QSize(370, 388));
    QVERIFY(!form->cmdAdd && !form->cmdDelete && !form->cmdRefresh && !form->grdDataGrid);
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields[0])->text(), QStringLiteral("first"));
    QCOMPARE(qobject_cast<QPlainTextEdit *>(form->txtFields[10])->toPlainText(), QStringLiteral("a\nb"));
    QVERIFY(qobject_cast<QCheckBox *>(form->txtFields[11])->isChecked());
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));
    QStringList names;
    for (QLabel *label : form->lblLabels)
        names << label->text();
    QCOMPARE(names.first(), QStringLiteral("DeviceName:"));
    QCOMPARE(names.last(), QStringLiteral("Message:"));
    QCOMPARE(form->txtFields[15]->accessibleName(), QStringLiteral("Message:"));
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields[13])->maxLength(), 10);

    qobject_cast<QLineEdit *>(form->txtFields[12])->setText(QStringLiteral("checked by Pat"));
    click(form, QStringLiteral("cmdUpdate"));
    QCOMPARE(storedDeviceValue(QStringLiteral("first"), QStringLiteral("LastMessage")).toString(),
             QStringLiteral("checked by Pat"));
    QCOMPARE(caption(form), QStringLiteral("Record: 1"));
    QTest::mouseClick(form->datPrimaryRS->nextButton(), Qt::LeftButton);
    QCOMPARE(qobject_cast<QLineEdit *>(form->txtFields[0])->text(), QStringLiteral("second"));
    QVERIFY(!qobject_cast<QCheckBox *>(form->txtFields[11])->isChecked());
    delete form;
}

void tst_RecordForms::detailsCloseBringsTheMainWindowBackToNormal()
{
    QWidget frame;
    frame.resize(600, 400);
    frame.showMaximized();
    editors::showDeviceDetailsForm(&frame);
    auto *form = openWindow<frmDeviceInfo>("frmDeviceInfo");
    QVERIFY(form);
    QCOMPARE(caption(form), QStringLiteral("Record: 0")); // no devices: a blank form, no message
    click(form, QStringLiteral("cmdUpdate"));
    QVERIFY(messages().isEmpty());
    click(form, QStringLiteral("cmdClose"));
    QTRY_VERIFY(!openWindow<frmDeviceInfo>("frmDeviceInfo"));
    QVERIFY(!(frame.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)));
}

void tst_RecordForms::loginInfoChoosesTheDeviceByPattern_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("BARR*: the first that begins with barr") << "BARR*"
                                                            << "barr-router";
    QTest::newRow("exact name") << "BARR2"
                                << "BARR2";
    QTest::newRow("apostrophe") << "O'Hare gw"
                                << "O'Hare gw";
    QTest::newRow("nothing matches") << "ZED" << frmLoginInfo::notFoundText(QStringLiteral("ZED"));
    QTest::newRow("no device shown") << "" << frmLoginInfo::notFoundText(QString());
}

void tst_RecordForms::loginInfoChoosesTheDeviceByPattern()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    for (const char *device : {"alpha", "barr-router", "BARR2", "O'Hare gw"})
        QVERIFY(addInventoryRow(
            QStringLiteral("Domain1"),
            {{QStringLiteral("DeviceName"), QString(QLatin1String(device))},
             {QStringLiteral("LoginID"), QString(QLatin1String(device) + QStringLiteral("-admin"))}}));
    QVERIFY(addInventoryRow(QStringLiteral("Domain1"),
                            {{QStringLiteral("LoginID"), QStringLiteral("null-name")}}));
    editors::showLoginInfoForm(nullptr, name);
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QCOMPARE(form->windowTitle(), QStringLiteral("Login Information"));
    QCOMPARE(form->size(), QSize(304, 209));
    QCOMPARE(form->lblLogin->text(), shown);
    QCOMPARE(form->lblLogin->accessibleName(), shown);
    const bool found = !shown.startsWith(QLatin1String("No device"));
    QCOMPARE(form->Text2->isEnabled(), found);
    QCOMPARE(form->Text3->isEnabled(), found);
    QCOMPARE(form->Text2->text(), found ? shown + QStringLiteral("-admin") : QString());
    QVERIFY(messages().isEmpty());
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::loginInfoStaysOnItsDeviceWhenOpenedAgain()
{
    for (const char *device : {"alpha", "beta"})
        QVERIFY(addInventoryRow(QStringLiteral("Domain1"),
                                {{QStringLiteral("DeviceName"), QString(QLatin1String(device))}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("alpha"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    editors::showLoginInfoForm(nullptr, QStringLiteral("beta"));
    QCOMPARE(openWindow<frmLoginInfo>("frmLoginInfo"), form);
    QCOMPARE(form->lblLogin->text(), QStringLiteral("alpha"));
}

void tst_RecordForms::passwordsAreMaskedAndSealedWhenSaved()
{
    // An older file holds a plain password: it still shows, and is sealed when the row is next saved.
    QVERIFY(addInventoryRow(QStringLiteral("Domain1"),
                            {{QStringLiteral("DeviceName"), QStringLiteral("gw")},
                             {QStringLiteral("Password"), QStringLiteral("old-plain")}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QCOMPARE(form->Text3->echoMode(), QLineEdit::Password);
    QCOMPARE(form->Text6->echoMode(), QLineEdit::Password);
    QCOMPARE(form->Text3->text(), QStringLiteral("old-plain"));
    QCOMPARE(form->Text3->accessibleName(), QStringLiteral("Password:"));
    QCOMPARE(form->cmdShowPassword->accessibleName(), QStringLiteral("Show"));
    // Show shows the text while it is pressed in.
    click(form, QStringLiteral("cmdShowPassword"));
    QCOMPARE(form->Text3->echoMode(), QLineEdit::Normal);
    QCOMPARE(form->Text6->echoMode(), QLineEdit::Password);
    click(form, QStringLiteral("cmdShowPassword"));
    QCOMPARE(form->Text3->echoMode(), QLineEdit::Password);

    QTest::keyClicks(form->Text2, QStringLiteral("admin"));
    QTest::keyClicks(form->Text6, QStringLiteral("n3w'pass"));
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));

    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("LoginID")).toString(),
             QStringLiteral("admin"));
    const QString password = storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).toString();
    const QString password2 = storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password2")).toString();
    QVERIFY2(platform::SecretBox::isSealed(password), qPrintable(password));
    QVERIFY2(platform::SecretBox::isSealed(password2), qPrintable(password2));
    QVERIFY(!password2.contains(QStringLiteral("n3w")));

    // Opened again, the sealed values show as typed.
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QCOMPARE(form->Text3->text(), QStringLiteral("old-plain"));
    QCOMPARE(form->Text6->text(), QStringLiteral("n3w'pass"));
    // Emptying a password clears the column.
    form->Text3->clear();
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    QVERIFY(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).isNull());
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::passwordFromAnotherKeyShowsANoteAndIsKept()
{
    QString foreign;
    {
        QTemporaryDir otherMachine;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(otherMachine.path()));
        QVERIFY(platform::SecretBox::seal(QStringLiteral("theirs"), QStringLiteral("Password"), &foreign,
                                          nullptr));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
    }
    QVERIFY(addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("gw")},
                                                        {QStringLiteral("Password"), foreign}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QVERIFY(form->Text3->text().isEmpty());
    QCOMPARE(form->Text3->placeholderText(), editors::unreadablePasswordText());
    QCOMPARE(form->Text3->accessibleDescription(), editors::unreadablePasswordText());
    QVERIFY(form->Text6->placeholderText().isEmpty());
    // Other edits are saved; the value that cannot be read stays as it was.
    QTest::keyClicks(form->Text5, QStringLiteral("console"));
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Identifier")).toString(),
             QStringLiteral("console"));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).toString(), foreign);
    QVERIFY(messages().isEmpty());
}

void tst_RecordForms::passwordIsNeverStoredPlainWhenTheKeyCannotBeRead()
{
    // The key's place is taken by a folder: no key can be read or made.
    QVERIFY(QDir().mkpath(platform::SecretBox::keyPath()));
    QVERIFY(
        addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("gw")}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QTest::keyClicks(form->Text3, QStringLiteral("secret"));
    // The refusal, then the question whether to close all the same: yes.
    platform::Dialogs::queueButton(QMessageBox::Ok);
    platform::Dialogs::queueButton(QMessageBox::Yes);
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    // The data control's own message says why; the password is in no message and not in the file.
    QCOMPARE(messages().size(), 2);
    QVERIFY(!messages().last().contains(QStringLiteral("secret")));
    QVERIFY2(messages().first().contains(platform::SecretBox::keyPath()), qPrintable(messages().first()));
    QVERIFY(!messages().first().contains(QStringLiteral("secret")));
    QVERIFY(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).isNull());
}

void tst_RecordForms::passwordBoxTakesWhatCanBeSealed_data()
{
    // 146 bytes of UTF-8 are the most whose sealed form fits the 255 characters of the column.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("typed"); // key by key; otherwise pasted at once
    QTest::addColumn<QString>("taken");
    const QString plain(146, QLatin1Char('a'));
    const QString accented(73, QChar(0x00e9));
    QString fourByteSigns;
    for (int i = 0; i < 36; ++i)
        fourByteSigns += QString::fromUcs4(U"\U0001F511", 1);
    QTest::newRow("146 letters") << plain << false << plain;
    QTest::newRow("147 letters typed") << plain + QLatin1Char('b') << true << plain;
    QTest::newRow("147 letters pasted") << plain + QLatin1Char('b') << false << QString();
    QTest::newRow("73 accented letters") << accented << false << accented;
    QTest::newRow("74 accented letters") << accented + QChar(0x00e9) << false << QString();
    QTest::newRow("36 signs of four bytes and 2 letters")
        << fourByteSigns + QStringLiteral("ab") << false << fourByteSigns + QStringLiteral("ab");
}

void tst_RecordForms::passwordBoxTakesWhatCanBeSealed()
{
    QFETCH(QString, text);
    QFETCH(bool, typed);
    QFETCH(QString, taken);
    QVERIFY(
        addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("gw")}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    // The box says what it takes.
    QVERIFY2(form->Text3->toolTip().contains(QStringLiteral("At most 146 bytes")),
             qPrintable(form->Text3->toolTip()));
    QCOMPARE(form->Text3->accessibleDescription(), form->Text3->toolTip());
    if (typed)
        QTest::keyClicks(form->Text3, text);
    else
        form->Text3->insert(text);
    QCOMPARE(form->Text3->text(), taken);
    QTest::keyClicks(form->Text2, QStringLiteral("admin"));
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("LoginID")).toString(),
             QStringLiteral("admin"));
    const QVariant stored = storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password"));
    QCOMPARE(stored.isNull(), taken.isEmpty());
    if (!taken.isEmpty()) {
        QVERIFY(platform::SecretBox::isSealed(stored.toString()));
        QString opened;
        QCOMPARE(platform::SecretBox::open(stored.toString(), QStringLiteral("Password"), &opened),
                 platform::SecretBox::Opened::Opened);
        QCOMPARE(opened, taken);
    }
}

void tst_RecordForms::anOverLongOlderPasswordStaysWithoutBlockingTheRow()
{
    // An older file's plain password too long to be sealed: it shows and stays as stored, and the row's
    // other edits are saved without a word.
    const QString old(200, QLatin1Char('x'));
    QVERIFY(addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("gw")},
                                                        {QStringLiteral("Password"), old}}));
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    auto *form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    QCOMPARE(form->Text3->text(), old);
    QVERIFY2(form->Text3->accessibleDescription().contains(QStringLiteral("kept as stored")),
             qPrintable(form->Text3->accessibleDescription()));
    QTest::keyClicks(form->Text2, QStringLiteral("admin"));
    click(form, QStringLiteral("Command1"));
    QTRY_VERIFY(!openWindow<frmLoginInfo>("frmLoginInfo"));
    QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("LoginID")).toString(),
             QStringLiteral("admin"));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).toString(), old);

    // The old value can be shortened key by key; a value still too long is refused at save with the
    // limit, the rest of the row saved.
    editors::showLoginInfoForm(nullptr, QStringLiteral("gw"));
    form = openWindow<frmLoginInfo>("frmLoginInfo");
    QVERIFY(form);
    form->Text3->setFocus();
    form->Text3->end(false);
    QTest::keyClick(form->Text3, Qt::Key_Backspace);
    QCOMPARE(form->Text3->text(), QString(199, QLatin1Char('x')));
    form->Text5->setText(QStringLiteral("console"));
    QVERIFY(!form->Data1->UpdateRecord());
    QCOMPARE(messages().size(), 1);
    QVERIFY2(messages()[0].contains(QStringLiteral("199 bytes")) &&
                 messages()[0].contains(QStringLiteral("At most 146 bytes")),
             qPrintable(messages()[0]));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Identifier")).toString(),
             QStringLiteral("console"));
    QCOMPARE(storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).toString(), old);
    // Shortened to what fits, it is sealed.
    form->Text3->selectAll();
    QTest::keyClicks(form->Text3, QStringLiteral("short"));
    QCOMPARE(form->Text3->text(), QStringLiteral("short"));
    QVERIFY(form->Data1->UpdateRecord());
    QVERIFY(platform::SecretBox::isSealed(
        storedDeviceValue(QStringLiteral("gw"), QStringLiteral("Password")).toString()));
}

void tst_RecordForms::eachFormOpensOnceAndComesToTheFront()
{
    QWidget frame;
    frame.show();
    const std::pair<const char *, std::function<void()>> forms[] = {
        {"frmDomainInfo", [] { editors::showDomainRecordForm(nullptr); }},
        {"frmDevices", [] { editors::showDeviceTypeForm(nullptr); }},
        {"frmDeviceInfo", [&frame] { editors::showDeviceDetailsForm(&frame); }},
        {"frmLoginInfo", [] { editors::showLoginInfoForm(nullptr, QStringLiteral("x")); }},
    };
    for (const auto &[name, open] : forms) {
        open();
        QWidget *first = openWindow<QWidget>(name);
        QVERIFY2(first, name);
        QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));
        QVERIFY(!first->isModal());
        open();
        QCOMPARE(openWindow<QWidget>(name), first);
        int count = 0;
        for (QWidget *w : QApplication::topLevelWidgets())
            count += w->objectName() == QLatin1String(name);
        QCOMPARE(count, 1);
        // Closed, it starts afresh at its next opening.
        first->close();
        QTRY_VERIFY(!openWindow<QWidget>(name));
        open();
        QVERIFY(openWindow<QWidget>(name));
        openWindow<QWidget>(name)->close();
    }
}

void tst_RecordForms::mainWindowAndEditorButtonsOpenTheForms_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("form");
    QTest::newRow("Devices (right-hand column)") << "Command14"
                                                 << "frmDevices";
    QTest::newRow("Domain (right-hand column)") << "Command15"
                                                << "frmDomainInfo";
    QTest::newRow("editor Type Edit") << "cmdEditType"
                                      << "frmDevices";
    QTest::newRow("editor device Edit") << "Command12"
                                        << "frmDevices";
    QTest::newRow("editor domain Edit") << "Command21"
                                        << "frmDomainInfo";
}

void tst_RecordForms::mainWindowAndEditorButtonsOpenTheForms()
{
    QFETCH(QString, button);
    QFETCH(QString, form);
    initQuorvexResources();
    addDomains({QStringLiteral("Main")});
    auto frame = std::make_unique<MDIStart>();
    new frmLogo1(frame.get());
    frame->show();
    // The editor's buttons sit on a panel that need not be shown: click() presses them all the same.
    auto *pressed = frame->findChild<QAbstractButton *>(button);
    QVERIFY(pressed);
    pressed->click();
    QWidget *opened = openWindow<QWidget>(form.toLatin1().constData());
    QVERIFY(opened);
    QVERIFY(!opened->isModal());
    frame.reset();
    QVERIFY(!openWindow<QWidget>(form.toLatin1().constData())); // it went with the main window
}

QTEST_MAIN(tst_RecordForms)
#include "tst_recordforms.moc"
