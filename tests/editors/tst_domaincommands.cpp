#include "editors/DomainCommands.h"
#include "editors/frEdit.h"
#include "InventoryRows.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "TestSupport.h"

#include <memory>
#include <QComboBox>
#include <QDir>
#include <QTest>

using namespace testsupport;
using Shown = platform::Dialogs::Shown;

namespace {

// The main window's side: the domain cursor, the details cursor Data1 with the hidden domain-name
// box bound to it, the title line, the editor panel and the domain commands, built as the main window
// builds them.
struct DomainWindow
{
    QWidget window;
    store::DataControl *datDomainInfo;
    store::DataControl *Data1;
    QComboBox *cboFacility;
    QLabel *lblDomainName;
    frEdit *editor;
    DomainCommands *commands;

    DomainWindow()
    {
        datDomainInfo = new store::DataControl(&window);
        datDomainInfo->setObjectName(QStringLiteral("datDomainInfo"));
        datDomainInfo->setRecordSource(QStringLiteral("DomainInfo"));
        datDomainInfo->setNavigatorVisible(false);
        Data1 = new store::DataControl(&window);
        Data1->setObjectName(QStringLiteral("Data1"));
        Data1->setRecordSource(QStringLiteral("Domain1"));
        cboFacility = new QComboBox(&window);
        cboFacility->setObjectName(QStringLiteral("cboFacility"));
        cboFacility->setEditable(true);
        cboFacility->hide();
        Data1->bind(cboFacility, QStringLiteral("DomainName"));
        lblDomainName = new QLabel(&window);
        datDomainInfo->bind(lblDomainName, QStringLiteral("DomainName"));
        editor = new frEdit(datDomainInfo, &window);
        commands = new DomainCommands(datDomainInfo, Data1, cboFacility, editor, &window);
        window.resize(600, 480);
        window.show();
        datDomainInfo->recordset();
        Data1->recordset();
    }

    store::Recordset *domains() const { return datDomainInfo->recordset(); }
    QString title() const { return lblDomainName->text(); }
};

QStringList domainNamesInFile()
{
    QStringList names;
    for (const QVariantMap &row : inventoryRows(QStringLiteral("DomainInfo"), {QStringLiteral("DomainName")}))
        names << row.value(QStringLiteral("DomainName")).toString();
    return names;
}

int count(Shown::Kind kind)
{
    int n = 0;
    for (const Shown &shown : platform::Dialogs::shown())
        n += shown.kind == kind;
    return n;
}

void addDomains(const QStringList &names)
{
    for (const QString &name : names)
        addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), name}});
}

} // namespace

class tst_DomainCommands : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nextWrapsThroughNoCurrentDomainToTheFirst();
    void previousFromTheFirstLeavesNoneThenReturns();
    void searchDomainsFindsApostrophes();
    void cancelledSearchBlanksTheTitleUntilRefresh();
    void newDomainAddsTheTrimmedName();
    void newDomainWithBlankAnswerInsertsNothing_data();
    void newDomainWithBlankAnswerInsertsNothing();
    void newDomainRefusesANameFileOutsideTheFolder();
    void saveDomainKeepsAnExistingNameFile();
    void deleteDomainKeepsTheTitleThenNextMovesOn();
    void openPutsThePathIntoTheLogPathBox();

private:
    std::unique_ptr<WorkingFolder> m_folder;
};

void tst_DomainCommands::init()
{
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    m_folder = std::make_unique<WorkingFolder>();
    QVERIFY(createInventory());
}

void tst_DomainCommands::cleanup()
{
    m_folder.reset();
    platform::Dialogs::resetTestHooks();
}

void tst_DomainCommands::nextWrapsThroughNoCurrentDomainToTheFirst()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Annex")});
    // A domain without a name is reached while the cursor holds the whole table.
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("LogDays"), QStringLiteral("7")}});
    DomainWindow w;
    QCOMPARE(w.title(), QStringLiteral("Main"));
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("Annex"));
    QCOMPARE(w.editor->txtDomainName->text(), QStringLiteral("Annex"));
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QString());
    QCOMPARE(w.editor->txtLogDays->text(), QStringLiteral("7"));
    w.commands->Command6_Click();
    QVERIFY(w.domains()->EOF());
    QCOMPARE(w.title(), QString());
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("Main"));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::previousFromTheFirstLeavesNoneThenReturns()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Annex")});
    DomainWindow w;
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("Annex"));
    w.commands->Command5_Click();
    QCOMPARE(w.title(), QStringLiteral("Main"));
    w.commands->Command5_Click();
    QVERIFY(w.domains()->BOF());
    QCOMPARE(w.title(), QString());
    w.commands->Command5_Click();
    QCOMPARE(w.title(), QStringLiteral("Main"));

    // With no domains at all both buttons do nothing, quietly.
    platform::Dialogs::queueText(QStringLiteral("none*"));
    w.commands->mnuDMNSearch_Click();
    w.commands->Command5_Click();
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QString());
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::searchDomainsFindsApostrophes()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Zolb's Network"), QStringLiteral("Zolbs Lab"),
                QStringLiteral("zolb's annex")});
    DomainWindow w;
    platform::Dialogs::queueText(QStringLiteral("Zolb's*"));
    w.commands->mnuDMNSearch_Click();
    QCOMPARE(platform::Dialogs::shown().back().kind, Shown::Input);
    QCOMPARE(platform::Dialogs::shown().back().text,
             QStringLiteral("Enter Domain Name, i.e. Zolb's Network or wild cards Zolb's*."));
    QCOMPARE(w.domains()->RecordCount(), 2);
    QCOMPARE(w.title(), QStringLiteral("zolb's annex"));
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("Zolb's Network"));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::cancelledSearchBlanksTheTitleUntilRefresh()
{
    addDomains({QStringLiteral("Main"), QStringLiteral("Annex")});
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("LogDays"), QStringLiteral("7")}});
    DomainWindow w;
    platform::Dialogs::queueText(QString(), false);
    w.commands->mnuDMNSearch_Click();
    QCOMPARE(w.domains()->RecordCount(), 0);
    QCOMPARE(w.title(), QString());
    QCOMPARE(w.editor->txtDomainName->text(), QString());

    w.commands->mnuRefreshDomains_Click();
    // Every domain with a name, by name.
    QCOMPARE(w.domains()->RecordCount(), 2);
    QCOMPARE(w.title(), QStringLiteral("Annex"));
}

void tst_DomainCommands::newDomainAddsTheTrimmedName()
{
    addDomains({QStringLiteral("Main")});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("host")},
                                                {QStringLiteral("DomainName"), QStringLiteral("Main")}});
    DomainWindow w;
    QCOMPARE(w.cboFacility->currentText(), QStringLiteral("Main"));

    platform::Dialogs::queueText(QStringLiteral("  Branch Office  "));
    w.commands->mnuDMNNew_Click();
    QCOMPARE(platform::Dialogs::shown().back().text, QStringLiteral("Enter your new Domain name:"));
    QCOMPARE(readLatin1(QStringLiteral("Main.ini")), QStringLiteral("Main\r\n"));
    QCOMPARE(domainNamesInFile(), (QStringList{QStringLiteral("Main"), QStringLiteral("Branch Office")}));
    const QVariantMap added = inventoryRows(QStringLiteral("DomainInfo"),
                                            {QStringLiteral("LogDays"), QStringLiteral("Interval")})[1];
    QVERIFY(added[QStringLiteral("LogDays")].isNull());
    QVERIFY(added[QStringLiteral("Interval")].isNull());
    QCOMPARE(w.cboFacility->currentText(), QStringLiteral("Branch Office"));

    // The domain cursor sees it only after a refresh; the current domain stays.
    QCOMPARE(w.title(), QStringLiteral("Main"));
    QCOMPARE(w.domains()->RecordCount(), 1);
    w.commands->mnuRefreshDomains_Click();
    QCOMPARE(w.domains()->RecordCount(), 2);

    // The name typed into the hidden box goes into the device row when Data1 saves.
    QVERIFY(w.Data1->UpdateRecord());
    QCOMPARE(inventoryRows(QStringLiteral("Domain1"),
                           {QStringLiteral("DomainName")})[0][QStringLiteral("DomainName")]
                 .toString(),
             QStringLiteral("Branch Office"));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::newDomainWithBlankAnswerInsertsNothing_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("blanks") << QStringLiteral("   ") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("cancel") << QString() << false;
}

void tst_DomainCommands::newDomainWithBlankAnswerInsertsNothing()
{
    QFETCH(QString, answer);
    QFETCH(bool, accepted);
    addDomains({QStringLiteral("Main")});
    addInventoryRow(QStringLiteral("Domain1"), {{QStringLiteral("DeviceName"), QStringLiteral("host")},
                                                {QStringLiteral("DomainName"), QStringLiteral("Main")}});
    DomainWindow w;
    platform::Dialogs::queueText(answer, accepted);
    w.commands->mnuDMNNew_Click();
    QCOMPARE(domainNamesInFile(), QStringList{QStringLiteral("Main")});
    QCOMPARE(readLatin1(QStringLiteral("Main.ini")), QStringLiteral("Main\r\n"));
    QCOMPARE(w.cboFacility->currentText(), QString());

    // With the box empty, the name file is called ".ini".
    platform::Dialogs::queueText(QStringLiteral("Second"));
    w.commands->mnuDMNNew_Click();
    QCOMPARE(readLatin1(QStringLiteral(".ini")), QStringLiteral("\r\n"));
    QCOMPARE(domainNamesInFile(), (QStringList{QStringLiteral("Main"), QStringLiteral("Second")}));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::newDomainRefusesANameFileOutsideTheFolder()
{
    addDomains({QStringLiteral("Main")});
    DomainWindow w;
    w.cboFacility->setEditText(QStringLiteral("../evil"));
    w.commands->mnuDMNNew_Click();
    QCOMPARE(count(Shown::Message), 1);
    QCOMPARE(count(Shown::Input), 0);
    QVERIFY(!QFile::exists(QStringLiteral("../evil.ini")));
    QCOMPARE(domainNamesInFile(), QStringList{QStringLiteral("Main")});

    w.cboFacility->setEditText(QStringLiteral("a/b"));
    w.commands->mnuDMNSave_Click();
    QCOMPARE(count(Shown::Message), 2);
    QCOMPARE(QDir().entryList({QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden), QStringList());

    // A name file that cannot be written stops New Domain before it asks.
    QVERIFY(QDir().mkdir(QStringLiteral("Blocked.ini")));
    w.cboFacility->setEditText(QStringLiteral("Blocked"));
    w.commands->mnuDMNNew_Click();
    QCOMPARE(count(Shown::Message), 3);
    QCOMPARE(count(Shown::Input), 0);
    QCOMPARE(domainNamesInFile(), QStringList{QStringLiteral("Main")});
}

void tst_DomainCommands::saveDomainKeepsAnExistingNameFile()
{
    DomainWindow w;
    w.cboFacility->setEditText(QStringLiteral("Main"));
    w.commands->mnuDMNSave_Click();
    QCOMPARE(readLatin1(QStringLiteral("Main.ini")), QStringLiteral("Main\r\n"));

    QVERIFY(platform::writeTextFile(QStringLiteral("Main.ini"), {QStringLiteral("Domain Name:Main")}));
    w.commands->mnuDMNSave_Click();
    QCOMPARE(readLatin1(QStringLiteral("Main.ini")), QStringLiteral("Domain Name:Main\r\n"));

    // A file without a first field is written anew.
    QVERIFY(platform::writeTextFile(QStringLiteral("Main.ini"), {}));
    w.commands->mnuDMNSave_Click();
    QCOMPARE(readLatin1(QStringLiteral("Main.ini")), QStringLiteral("Main\r\n"));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::deleteDomainKeepsTheTitleThenNextMovesOn()
{
    addDomains({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    DomainWindow w;
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("B"));
    // The question names the domain and defaults to No.
    w.commands->mnuDMNDel_Click();
    QCOMPARE(count(Shown::Message), 1);
    QCOMPARE(platform::Dialogs::shown().back().text,
             QStringLiteral("Delete the domain \"B\"? It is removed from the inventory at once and cannot be "
                            "brought back."));
    QCOMPARE(domainNamesInFile(),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    platform::Dialogs::queueButton(QMessageBox::No);
    w.commands->mnuDMNDel_Click();
    QCOMPARE(domainNamesInFile(),
             (QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}));
    platform::Dialogs::queueButton(QMessageBox::Yes);
    w.commands->mnuDMNDel_Click();
    QCOMPARE(domainNamesInFile(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    QCOMPARE(w.title(), QStringLiteral("B"));
    w.commands->Command6_Click();
    QCOMPARE(w.title(), QStringLiteral("C"));

    // With no current domain, Delete does nothing and asks nothing.
    w.commands->Command6_Click();
    QVERIFY(w.domains()->EOF());
    platform::Dialogs::shown().clear();
    w.commands->mnuDMNDel_Click();
    QCOMPARE(domainNamesInFile(), (QStringList{QStringLiteral("A"), QStringLiteral("C")}));
    QCOMPARE(count(Shown::Message), 0);
}

void tst_DomainCommands::openPutsThePathIntoTheLogPathBox()
{
    addInventoryRow(QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("Main")},
                                                   {QStringLiteral("LogPath"), QStringLiteral("old.log")}});
    DomainWindow w;
    platform::Dialogs::queueText(QString(), false);
    w.commands->mnuOpen_Click();
    QCOMPARE(w.editor->txtLogPath->text(), QStringLiteral("old.log"));
    const Shown &shown = platform::Dialogs::shown().back();
    QCOMPARE(shown.kind, Shown::OpenFile);
    QCOMPARE(shown.filter, QStringLiteral("All Files (*);;Quorvex (*.dat);;Batch Files (*.bat)"));
    QCOMPARE(shown.selectedFilter, QStringLiteral("Quorvex (*.dat)"));

    platform::Dialogs::queueText(m_folder->file(QStringLiteral("other.dat")));
    w.commands->mnuOpen_Click();
    QCOMPARE(w.editor->txtLogPath->text(), m_folder->file(QStringLiteral("other.dat")));

    // A path longer than the column is refused, not cut.
    platform::Dialogs::queueText(QStringLiteral("/") + QString(80, QLatin1Char('x')));
    w.commands->mnuOpen_Click();
    QCOMPARE(w.editor->txtLogPath->text(), m_folder->file(QStringLiteral("other.dat")));
    QVERIFY(platform::Dialogs::shown().back().text.contains(QStringLiteral("at most 80 characters")));
}

QTEST_MAIN(tst_DomainCommands)
#include "tst_domaincommands.moc"
