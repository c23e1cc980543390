// The main window and the inventory file on disk: other processes that open the file while the program
// runs, the file dialogs, copies of the file taken while it runs.
#include "DemoInventory.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "store/DataControl.h"
#include "store/Recordset.h"
#include "TestSupport.h"

#include <memory>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Debian's Python with its sqlite3 module stands in for any other program that opens the file.
const QString Python = QStringLiteral("/usr/bin/python3");

// Runs a Python snippet with the file name as argv[1]; returns what it printed.
QString outside(const QString &script, const QString &file = QStringLiteral("quorvex.dat"))
{
    QProcess process;
    process.start(Python, {QStringLiteral("-c"), script, file});
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

const QString ReadBoth = QStringLiteral(
    "import sqlite3, sys\n"
    "c = sqlite3.connect(sys.argv[1])\n"
    "print(c.execute(\"SELECT PagerName FROM DomainInfo WHERE DomainName = 'Headquarters'\").fetchone()[0],"
    " c.execute('SELECT DeviceName FROM Domain1 WHERE DeviceID = 1').fetchone()[0], sep='|')\n"
    "c.close()\n");

} // namespace

class tst_InventoryFile : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;

    QVariant stored(const QString &table, const QString &column)
    {
        auto rs = store::Recordset::open(QStringLiteral("quorvex.dat"), store::Statements::table(table));
        return rs ? rs->Fields(column) : QVariant(QStringLiteral("<no file>"));
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([] {});
        QVERIFY2(QFile::exists(Python), "Debian's python3 runs the other program");
    }
    void cleanupTestCase()
    {
        frmLogo1::setEndProgramHookForTest(nullptr);
        platform::Launcher::setForTest(nullptr);
    }
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::copyDemoInventory(m_folder->path()));
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        m_frame->show();
    }
    void cleanup()
    {
        platform::Dialogs::setNonInteractive(true);
        m_frame.reset();
        w = nullptr;
        m_folder.reset();
    }

    void theFileDialogLeavesTheLockAlone()
    {
        // File > Open shows the real dialog on the program's folder, which lists quorvex.dat; it is
        // cancelled once the dialog has worked out the file's icon and type.
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("quorvex.dat"));
        bool described = false;
        QTimer poll;
        QElapsedTimer since;
        since.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            auto *model = dialog->findChild<QFileSystemModel *>();
            const QModelIndex index = model ? model->index(path) : QModelIndex();
            described = index.isValid() && !model->type(index).isEmpty() && !model->fileIcon(index).isNull();
            if (described || since.elapsed() > 60000)
                dialog->reject();
        });
        poll.start(20);
        platform::Dialogs::setNonInteractive(false);
        w->mnuOpen->trigger();
        platform::Dialogs::setNonInteractive(true);
        poll.stop();
        QVERIFY(described);
        QCOMPARE(w->frEdit->txtLogPath->text(), QStringLiteral("logs/headquarters.log"));

        // Another program writes and closes the file. Were the program's lock gone, that program would
        // take the write-ahead log away with it, and what the program saves next would vanish.
        QCOMPARE(outside(QStringLiteral("import sqlite3, sys\n"
                                        "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                        "c.execute(\"UPDATE DomainInfo SET PagerName = 'Outside' WHERE "
                                        "DomainName = 'Headquarters'\")\n"
                                        "c.close()\n"
                                        "print('done')\n")),
                 QStringLiteral("done"));
        QVERIFY(QFile::exists(QStringLiteral("quorvex.dat-wal")));
        QVERIFY(w->datDomainInfo->Refresh()); // a cursor looks for other programs' commits as it moves
        QCOMPARE(w->frEdit->txtPagerName->text(), QStringLiteral("Outside"));
        w->frEdit->Text1->setText(QStringLiteral("renamed-router"));
        QVERIFY(w->frEdit->datEdit->UpdateRecord());
        QCOMPARE(outside(ReadBoth), QStringLiteral("Outside|renamed-router"));
        // And after the program has let the file go.
        m_frame.reset();
        QCOMPARE(outside(ReadBoth), QStringLiteral("Outside|renamed-router"));
        QCOMPARE(outside(QStringLiteral("import sqlite3, sys\n"
                                        "print(sqlite3.connect(sys.argv[1]).execute('PRAGMA "
                                        "integrity_check').fetchone()[0])\n")),
                 QStringLiteral("ok"));
    }

    void aHeldFileKeepsTheEditAndSaysSoOnce()
    {
        // Another program holds the file's write lock until told to let go.
        QProcess holder;
        holder.start(Python, {QStringLiteral("-c"),
                              QStringLiteral("import sqlite3, sys\n"
                                             "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                             "c.execute('BEGIN IMMEDIATE')\n"
                                             "print('holding', flush=True)\n"
                                             "sys.stdin.readline()\n"
                                             "c.execute('COMMIT')\n"
                                             "c.close()\n"),
                              QStringLiteral("quorvex.dat")});
        QVERIFY(holder.waitForReadyRead(30000));
        QCOMPARE(holder.readLine().trimmed(), QByteArray("holding"));

        QTest::mouseClick(w->findChild<QWidget *>(QStringLiteral("Command3")), Qt::LeftButton);
        w->frEdit->txtPagerName->setText(QStringLiteral("Held"));
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        // The domain stays current with the edit on screen; the message came once.
        QCOMPARE(w->lblDomainName->text(), QStringLiteral("Headquarters"));
        QCOMPARE(w->frEdit->txtPagerName->text(), QStringLiteral("Held"));
        auto &shown = platform::Dialogs::shown();
        QCOMPARE(int(shown.size()), 1);
        QVERIFY2(shown.front().text.contains(QStringLiteral("Another program is holding")),
                 qPrintable(shown.front().text));
        QCOMPARE(stored(QStringLiteral("DomainInfo"), QStringLiteral("PagerName")).toString(),
                 QStringLiteral("Dana Whitfield"));

        // Once the other program lets go, the edit is saved from the event loop, without another word.
        holder.write("\n");
        QVERIFY(holder.waitForFinished(30000));
        QTRY_COMPARE_WITH_TIMEOUT(
            stored(QStringLiteral("DomainInfo"), QStringLiteral("PagerName")).toString(),
            QStringLiteral("Held"), 20000);
        QCOMPARE(int(shown.size()), 1);
        shown.clear();
        QVERIFY(!w->datDomainInfo->hasChanges());
        QTest::mouseClick(w->Command6, Qt::LeftButton);
        QCOMPARE(w->lblDomainName->text(), QStringLiteral("North Warehouse"));
        QVERIFY(shown.empty());
    }

    void aCopyTakenWhileRunningHasTheSavedEdits()
    {
        w->frEdit->Text1->setText(QStringLiteral("copied-router"));
        QVERIFY(w->frEdit->datEdit->UpdateRecord());
        // Copy the file alone, as a plain file copy or backup would, a moment after the save.
        QTemporaryDir elsewhere;
        const QString copy = elsewhere.filePath(QStringLiteral("copy.dat"));
        auto copied = [&] {
            QFile::remove(copy);
            QFile::copy(QStringLiteral("quorvex.dat"), copy);
            return outside(ReadBoth, copy);
        };
        QTRY_COMPARE_WITH_TIMEOUT(copied(), QStringLiteral("Dana Whitfield|copied-router"), 20000);
    }
};

QTEST_MAIN(tst_InventoryFile)
#include "tst_inventoryfile.moc"
