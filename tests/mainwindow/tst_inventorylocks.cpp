// Every path of the program that opens a file the user names, or a file by its name in the working
// folder, leaves the open inventory to SQLite: afterwards the program still holds its locks on
// quorvex.dat and its shared-memory index, and another program that reads the file does not take the
// write-ahead log away. The names are links to the inventory's files, or the files themselves.
#include "DemoInventory.h"
#include "editors/RecordForms.h"
#include "FtpServers.h"
#include "InventoryLocks.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "store/DataControl.h"
#include "TestSupport.h"
#include "tools/frmFTP.h"
#include "tools/frmPortScanner.h"
#include "tools/LocalFileLists.h"
#include "tools/qrvxtel.h"
#include "tools/rFtpSetup.h"

#include <memory>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

using platform::Dialogs::Shown;
using testsupport::FtpServer;

namespace {

void symlink(const QString &target, const QString &link)
{
    QVERIFY2(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) == 0,
             qPrintable(link));
}

quint64 inodeOf(const QString &path)
{
    struct stat status
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? quint64(status.st_ino) : 0;
}

QStringList messages()
{
    QStringList texts;
    for (const Shown &shown : platform::Dialogs::shown())
        if (shown.kind == Shown::Message)
            texts << shown.title + QLatin1Char('|') + shown.text;
    return texts;
}

const QString DeviceOne = QStringLiteral("SELECT DeviceName FROM Domain1 WHERE DeviceID = 1");

} // namespace

class tst_InventoryLocks : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    QTemporaryDir m_served;
    std::unique_ptr<FtpServer> m_server;

    // The program saves an edit, which waits in the write-ahead log, and checks that it holds the file.
    void saveAnEdit(const QString &name)
    {
        w->frEdit->Text1->setText(name);
        QVERIFY(w->frEdit->datEdit->UpdateRecord());
        QCOMPARE(testsupport::outsideSqlite(QStringLiteral("quorvex.dat"), DeviceOne), name);
    }
    // After the action: the locks are there, another program's read leaves the log, and the program's
    // next save reaches the file that other programs read.
    void verifyHeld()
    {
        const QString held = testsupport::inventoryHeld();
        QVERIFY2(held.isEmpty(), qPrintable(held));
        saveAnEdit(QStringLiteral("after-router"));
        m_frame.reset();
        QCOMPARE(testsupport::outsideSqlite(QStringLiteral("quorvex.dat"), DeviceOne),
                 QStringLiteral("after-router"));
        QCOMPARE(testsupport::outsideSqlite(QStringLiteral("quorvex.dat"),
                                            QStringLiteral("PRAGMA integrity_check")),
                 QStringLiteral("ok"));
    }

    frmFTP *connectedClient()
    {
        frmFTP *window = frmFTP::showWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        rFtpSetup *setup = window->setupWindow();
        setup->rHostName->setText(m_server->address());
        setup->Check1->setChecked(false);
        setup->UserName->setText(FtpServer::User);
        setup->UserPassword->setText(FtpServer::Password);
        setup->Text1->setText(m_folder->path() + QLatin1Char('/'));
        QTest::mouseClick(setup->Command1, Qt::LeftButton);
        QTest::mouseClick(window->cmdConnect, Qt::LeftButton);
        if (!QTest::qWaitFor(
                [window] { return window->cmdClose->isEnabled() && !window->Inet1->StillExecuting(); },
                30000))
            return nullptr;
        return window;
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([] {});
        QVERIFY2(QFile::exists(QStringLiteral("/usr/bin/sqlite3")), "the sqlite3 program reads the file");
        m_server = std::make_unique<FtpServer>(FtpServer::Pyftpdlib, m_served.path());
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        m_server.reset();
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
        saveAnEdit(QStringLiteral("before-router"));
    }
    void cleanup()
    {
        // Deleting one window may delete others with it.
        QList<QPointer<QWidget>> tools;
        for (QWidget *window : QApplication::topLevelWidgets()) {
            if (qobject_cast<frmFTP *>(window) || qobject_cast<frmPortScanner *>(window) ||
                qobject_cast<qrvxtel *>(window) || qobject_cast<QTextBrowser *>(window))
                tools << window;
        }
        for (const QPointer<QWidget> &window : std::as_const(tools))
            delete window.data();
        for (const QString &served : QDir(m_served.path()).entryList(QDir::Files))
            QFile::remove(m_served.filePath(served));
        platform::Dialogs::setNonInteractive(true);
        platform::Dialogs::resetTestHooks();
        m_frame.reset();
        w = nullptr;
        m_folder.reset();
    }

    void domainFilesLinkedToTheInventory_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("target");
        for (const char *target : {"quorvex.dat", "quorvex.dat-wal", "quorvex.dat-shm"}) {
            for (const char *action : {"Save Domain", "New Domain", "Save Info"})
                QTest::addRow("%s to %s", action, target)
                    << QString::fromLatin1(action) << QString::fromLatin1(target);
        }
    }
    void domainFilesLinkedToTheInventory()
    {
        // The domain name file and the settings export are named after the domain: "<name>.ini".
        QFETCH(QString, action);
        QFETCH(QString, target);
        const QString name = action == QLatin1String("Save Info") ? w->frEdit->txtDomainName->text()
                                                                  : w->cboFacility->currentText();
        QVERIFY(!name.isEmpty());
        symlink(target, name + QStringLiteral(".ini"));
        const quint64 inode = inodeOf(target);
        if (action == QLatin1String("Save Domain")) {
            w->mnuDMNSave->trigger();
        } else if (action == QLatin1String("New Domain")) {
            platform::Dialogs::queueText(QString(), false);
            w->mnuDMNNew->trigger();
        } else {
            QTest::mouseClick(w->frEdit->cmdSaveSettings, Qt::LeftButton);
        }
        QCOMPARE(inodeOf(target), inode);
        verifyHeld();
        const QStringList shown = messages();
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown[0].contains(name + QStringLiteral(".ini")) &&
                     shown[0].contains(QStringLiteral("Quorvex has open")),
                 qPrintable(shown[0]));
    }

    void helpFileLinkedToTheInventory_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "main window";
        QTest::newRow("port scanner") << "port scanner";
        QTest::newRow("telnet client") << "telnet client";
    }
    void helpFileLinkedToTheInventory()
    {
        QFETCH(QString, window);
        symlink(QStringLiteral("quorvex.dat"), QStringLiteral("quorvex.hlp"));
        if (window == QLatin1String("main window")) {
            w->mnuTopics->trigger();
        } else if (window == QLatin1String("port scanner")) {
            frmPortScanner *scanner = frmPortScanner::showWindow();
            QTest::mouseClick(scanner->Command2, Qt::LeftButton);
        } else {
            qrvxtel *telnet = qrvxtel::showWindow();
            QTest::mouseClick(telnet->pctTool[4], Qt::LeftButton);
        }
        verifyHeld();
        // The built-in help stands in for a help file that is the inventory.
        QTextBrowser *help = platform::HelpViewer::window();
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->source().scheme(), QStringLiteral("qrc"));
    }

    void ftpUploadOfTheInventorySendsAConsistentCopy()
    {
        frmFTP *window = connectedClient();
        QVERIFY(window);
        window->File1->setPath(m_folder->path());
        const QList<QListWidgetItem *> found =
            window->File1->findItems(QStringLiteral("quorvex.dat"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {},
                          window->File1->visualItemRect(found.constFirst()).center());
        const int beeps = platform::beepCount();
        QTest::mouseClick(window->cmdLUpload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(platform::beepCount(), beeps + 1, 30000);
        verifyHeld();
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('\n'))));
        QVERIFY(window->txtCommand->toPlainText().contains(QStringLiteral("PUT ") +
                                                           m_folder->file(QStringLiteral("quorvex.dat")) +
                                                           QStringLiteral(" quorvex.dat")));
        // The server has one self-contained file holding the save that still waits in the log.
        const QString stored = m_served.filePath(QStringLiteral("quorvex.dat"));
        QCOMPARE(testsupport::outsideSqlite(stored, DeviceOne), QStringLiteral("before-router"));
        QCOMPARE(testsupport::outsideSqlite(stored, QStringLiteral("PRAGMA integrity_check")),
                 QStringLiteral("ok"));
    }

    void ftpUploadOfAJournalFileIsRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("write-ahead log") << "quorvex.dat-wal";
        QTest::newRow("shared-memory index") << "quorvex.dat-shm";
    }
    void ftpUploadOfAJournalFileIsRefused()
    {
        QFETCH(QString, name);
        frmFTP *window = connectedClient();
        QVERIFY(window);
        window->File1->setPath(m_folder->path());
        const QList<QListWidgetItem *> found = window->File1->findItems(name, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {},
                          window->File1->visualItemRect(found.constFirst()).center());
        QTest::mouseClick(window->cmdLUpload, Qt::LeftButton);
        QTest::qWait(200);
        verifyHeld();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].startsWith(QStringLiteral("Note:|")) &&
                     messages()[0].contains(QStringLiteral("not uploaded")),
                 qPrintable(messages()[0]));
        QVERIFY(!window->txtCommand->toPlainText().contains(QStringLiteral("PUT ")));
        QVERIFY(!QFile::exists(m_served.filePath(name)));
    }

    void ftpDownloadNeverReplacesTheInventory_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("linkedFolder"); // downloads go to another folder, where the name is a link
        QTest::newRow("the inventory's name") << "quorvex.dat" << false;
        QTest::newRow("the log's name") << "quorvex.dat-wal" << false;
        QTest::newRow("the index's name") << "quorvex.dat-shm" << false;
        QTest::newRow("a link to the inventory in another folder") << "a.txt" << true;
    }
    void ftpDownloadNeverReplacesTheInventory()
    {
        QFETCH(QString, entry);
        QFETCH(bool, linkedFolder);
        {
            QFile served(m_served.filePath(entry));
            QVERIFY(served.open(QIODevice::WriteOnly));
            served.write("not an inventory\n");
        }
        frmFTP *window = connectedClient();
        QVERIFY(window);
        QTemporaryDir other;
        if (linkedFolder) {
            symlink(m_folder->file(QStringLiteral("quorvex.dat")), other.filePath(entry));
            window->DownLoadDir = other.path() + QLatin1Char('/');
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window->lstDir->findItems(entry, Qt::MatchExactly).isEmpty(), 30000);
        window->lstDir->setCurrentItem(window->lstDir->findItems(entry, Qt::MatchExactly).constFirst());
        const quint64 inode = inodeOf(QStringLiteral("quorvex.dat"));
        const QString log = window->txtCommand->toPlainText();
        // Were the overwrite question asked, OK would replace the file.
        platform::Dialogs::queueButton(QMessageBox::Ok);
        QTest::mouseClick(window->cmdDownLoad, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Inet1->StillExecuting(), 30000);
        verifyHeld();
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages()[0].startsWith(QStringLiteral("Note:|")) &&
                     messages()[0].contains(QStringLiteral("not downloaded")),
                 qPrintable(messages()[0]));
        QCOMPARE(window->txtCommand->toPlainText(), log);
        QCOMPARE(inodeOf(QStringLiteral("quorvex.dat")), inode);
    }

    void browseDialogsLeaveTheLocks_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("editor, log file") << "cmdBrowseLog";
        QTest::newRow("domain form, log file") << "Command1";
        QTest::newRow("domain form, database") << "Command2";
    }
    void browseDialogsLeaveTheLocks()
    {
        // The real dialog on the program's folder, which lists quorvex.dat and its journals; it is
        // cancelled once it has worked out their icons and types.
        QFETCH(QString, button);
        QWidget *form = w->frEdit;
        if (button != QLatin1String("cmdBrowseLog")) {
            editors::showDomainRecordForm(nullptr);
            form = nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                if (top->objectName() == QLatin1String("frmDomainInfo") && top->isVisible())
                    form = top;
            QVERIFY(form);
        }
        auto *browse = form->findChild<QPushButton *>(button);
        QVERIFY(browse);
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("quorvex.dat-wal"));
        bool described = false;
        QTimer poll;
        QElapsedTimer since;
        since.start();
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            dialog->selectNameFilter(QStringLiteral("All Files (*)"));
            auto *model = dialog->findChild<QFileSystemModel *>();
            const QModelIndex index = model ? model->index(path) : QModelIndex();
            described = index.isValid() && !model->type(index).isEmpty() && !model->fileIcon(index).isNull();
            if (described || since.elapsed() > 60000)
                dialog->reject();
        });
        poll.start(20);
        platform::Dialogs::setNonInteractive(false);
        browse->click();
        platform::Dialogs::setNonInteractive(true);
        poll.stop();
        QVERIFY(described);
        if (form != w->frEdit)
            delete form;
        verifyHeld();
    }
};

QTEST_MAIN(tst_InventoryLocks)
#include "tst_inventorylocks.moc"
