#include "FtpServers.h"
#include "platform/Dialogs.h"
#include "platform/FtpControl.h"
#include "platform/Launcher.h"
#include "TestSupport.h"
#include "tools/frmFTP.h"
#include "tools/frmText.h"
#include "tools/LocalFileLists.h"
#include "tools/rFtpSetup.h"
#include "tools/ToolWindows.h"

#include <memory>
#include <QAccessible>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>

using platform::Dialogs::Shown;
using testsupport::FtpServer;

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    for (int row = 0; row < list->count(); ++row)
        texts << list->item(row)->text();
    return texts;
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QList<Shown> messages()
{
    QList<Shown> list;
    for (const Shown &shown : platform::Dialogs::shown())
        if (shown.kind == Shown::Message)
            list << shown;
    return list;
}

} // namespace

class TestFrmFtp : public QObject
{
    Q_OBJECT

    QTemporaryDir m_served;
    std::unique_ptr<FtpServer> m_pyftpdlib;
    std::unique_ptr<FtpServer> m_vsftpd;
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    QString serverOf(const QString &kind) const
    {
        return kind == QLatin1String("vsftpd") ? m_vsftpd->address() : m_pyftpdlib->address();
    }

    frmFTP *openClient()
    {
        frmFTP *window = frmFTP::showWindow();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    // Fills in the setup window and presses its Ok.
    void setUp(frmFTP *window, const QString &server, const QString &user = {}, const QString &password = {})
    {
        rFtpSetup *setup = window->setupWindow();
        setup->rHostName->setText(server);
        setup->Check1->setChecked(user.isEmpty());
        setup->UserName->setText(user);
        setup->UserPassword->setText(password);
        setup->Text1->setText(downloadFolder());
        QTest::mouseClick(setup->Command1, Qt::LeftButton);
    }

    // The download folder of the test, as the setup window hands it over.
    QString downloadFolder() const { return m_folder->path() + QLatin1Char('/'); }

    // Presses Connect and waits until the login sequence has ended.
    bool connectTo(frmFTP *window, const QString &server, const QString &user = {},
                   const QString &password = {})
    {
        setUp(window, server, user, password);
        QTest::mouseClick(window->cmdConnect, Qt::LeftButton);
        return QTest::qWaitFor(
            [window] { return window->cmdClose->isEnabled() && !window->Inet1->StillExecuting(); }, 30000);
    }

    bool select(frmFTP *window, const QString &entry)
    {
        const QList<QListWidgetItem *> found = window->lstDir->findItems(entry, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        window->lstDir->setCurrentItem(found.constFirst());
        return true;
    }

    bool doubleClick(frmFTP *window, const QString &entry)
    {
        const QList<QListWidgetItem *> found = window->lstDir->findItems(entry, Qt::MatchExactly);
        if (found.isEmpty())
            return false;
        const QPoint centre = window->lstDir->visualItemRect(found.constFirst()).center();
        QTest::mouseClick(window->lstDir->viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(window->lstDir->viewport(), Qt::LeftButton, {}, centre);
        return true;
    }

    // Changes into the selected entry by ChgDir and waits until the buttons are back.
    bool changeTo(frmFTP *window, const QString &entry)
    {
        if (!select(window, entry))
            return false;
        QTest::mouseClick(window->cmdDirectory, Qt::LeftButton);
        return QTest::qWaitFor(
            [window] { return window->cmdDirectory->isEnabled() && !window->Inet1->StillExecuting(); },
            30000);
    }

    QStringList logLines(frmFTP *window) const
    {
        return window->txtCommand->toPlainText().split(QLatin1Char('\n'));
    }
    // The log lines that the window writes itself (the server's replies start with a code).
    QStringList ownLogLines(frmFTP *window) const
    {
        static const QStringList texts = {QString(),
                                          QStringLiteral("Sending User ID"),
                                          QStringLiteral("PWD"),
                                          QStringLiteral("LS"),
                                          QStringLiteral("CANCEL"),
                                          QStringLiteral("CLOSE"),
                                          QStringLiteral("Remote Cancelled")};
        QStringList own;
        for (const QString &line : logLines(window))
            if (texts.contains(line) || line.startsWith(QLatin1String("CD ")))
                own << line;
        return own;
    }

private slots:
    void initTestCase()
    {
        // Served: a few files and folders, and a folder of 2,000 files. vsftpd wants a root that the ftp
        // user may read but not write.
        const QString root = m_served.path();
        QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                        QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                        QFile::ExeOther);
        writeFile(root + QStringLiteral("/a.txt"), "alpha\r\n");
        writeFile(root + QStringLiteral("/name with spaces.txt"), "spaces\r\n");
        writeFile(root + QStringLiteral("/docs/readme.txt"), "read me\r\n");
        writeFile(root + QStringLiteral("/docs/inner/deep.bin"), "deep");
        // 50 MB that no two blocks of are alike, so that a lost or repeated block changes the checksum.
        {
            QFile big(root + QStringLiteral("/big.bin"));
            QVERIFY(big.open(QIODevice::WriteOnly));
            QByteArray block(1024 * 1024, Qt::Uninitialized);
            for (int n = 0; n < 50; ++n) {
                for (int i = 0; i < block.size(); i += 4)
                    qToLittleEndian<quint32>(quint32(n * 2654435761u + i * 40503u), block.data() + i);
                big.write(block);
            }
        }
        for (int n = 0; n < 2000; ++n)
            writeFile(root + QStringLiteral("/many/file%1.dat").arg(n, 4, 10, QLatin1Char('0')), "x");
        QString error;
        m_pyftpdlib = std::make_unique<FtpServer>(FtpServer::Pyftpdlib, root);
        QVERIFY2(m_pyftpdlib->start(&error), qPrintable(error));
        m_vsftpd = std::make_unique<FtpServer>(FtpServer::Vsftpd, root);
        QVERIFY2(m_vsftpd->start(&error), qPrintable(error));
    }

    void cleanupTestCase()
    {
        m_pyftpdlib.reset();
        m_vsftpd.reset();
    }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }

    void cleanup()
    {
        if (frmFTP *window = frmFTP::instance()) {
            window->close();
            delete window;
        }
        platform::Dialogs::resetTestHooks();
        m_folder.reset();
    }

    void opensWithItsStartStateAndRaisesTheOpenWindow()
    {
        tools::showFtp(nullptr);
        frmFTP *window = frmFTP::instance();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QCOMPARE(window->windowTitle(), QStringLiteral("Quorvex FTP Client"));
        tools::showFtp(nullptr);
        QCOMPARE(frmFTP::instance(), window);

        QCOMPARE(window->cmdDirectory->text(), QStringLiteral("ChgDir"));
        QCOMPARE(window->cmdReadText->text(), QStringLiteral("View"));
        QCOMPARE(window->cmdDownLoad->text(), QStringLiteral("Download File"));
        QCOMPARE(window->cmdLUpload->text(), QStringLiteral("Upload"));
        QCOMPARE(window->cmdConnect->text(), QStringLiteral("&Connect"));
        QCOMPARE(window->cmdClose->text(), QStringLiteral("C&lose "));
        QCOMPARE(window->cmdQuit->text(), QStringLiteral("E&xit"));
        QCOMPARE(window->cmdSetup->text(), QStringLiteral("Setup"));
        for (QWidget *enabled :
             {static_cast<QWidget *>(window->cmdConnect), static_cast<QWidget *>(window->cmdSetup),
              static_cast<QWidget *>(window->cmdQuit)})
            QVERIFY(enabled->isEnabled());
        for (QWidget *disabled : {window->cmdDirectory, window->cmdReadText, window->cmdDownLoad,
                                  window->cmdLUpload, window->cmdClose})
            QVERIFY2(!disabled->isEnabled(), qPrintable(disabled->objectName()));
        QVERIFY(window->txtServer->isReadOnly());
        QVERIFY(window->txtDirectory->isReadOnly());
        QVERIFY(window->txtCommand->isReadOnly());
        QVERIFY(window->txtCommand->toPlainText().isEmpty());
        QCOMPARE(window->lblWhat->textFormat(), Qt::PlainText);
        QCOMPARE(window->iAction, qint16(0));

        // Screen readers: lists and boxes are named by the frame that holds them, buttons by their word.
        QCOMPARE(window->lstDir->accessibleName(), QStringLiteral("Remote Files"));
        QCOMPARE(window->txtDirectory->accessibleName(), QStringLiteral("Remote Directory"));
        QCOMPARE(window->txtServer->accessibleName(), QStringLiteral("Remote System"));
        QCOMPARE(window->txtCommand->accessibleName(), QStringLiteral("Connectivity Information"));
        QCOMPARE(window->lblWhat->accessibleName(), QStringLiteral("Message"));
        QCOMPARE(window->cmdClose->accessibleName(), QStringLiteral("Close"));
        QCOMPARE(window->setupWindow()->UserPassword->accessibleName(), QStringLiteral("Password"));

        QTest::mouseClick(window->cmdQuit, Qt::LeftButton);
        QTRY_VERIFY(!frmFTP::instance());
    }

    void setupChecksTheServerNameAndMasksThePassword()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QTest::mouseClick(window->cmdSetup, Qt::LeftButton);
        rFtpSetup *setup = window->setupWindow();
        QTRY_VERIFY(setup->isVisible());
        QCOMPARE(setup->windowTitle(), QStringLiteral("FTP Setup"));
        QVERIFY(setup->Check1->isChecked());
        QCOMPARE(setup->UserPassword->echoMode(), QLineEdit::Password);

        QTest::mouseClick(setup->Command1, Qt::LeftButton);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Note:"));
        QCOMPARE(messages()[0].text, QStringLiteral("Must enter server name"));
        QVERIFY(setup->isVisible());

        // A folder chosen in the list ends with "/"; Ok hands the folder and the server to the client.
        const QString sub = m_folder->file(QStringLiteral("dl"));
        QDir().mkpath(sub);
        setup->Dir1->setPath(m_folder->path());
        const QList<QListWidgetItem *> found =
            setup->Dir1->findItems(QStringLiteral("    dl/"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        emit setup->Dir1->itemActivated(found.constFirst());
        QCOMPARE(setup->Text1->text(), QFileInfo(sub).absoluteFilePath() + QLatin1Char('/'));
        setup->rHostName->setText(QStringLiteral("files.lan:2121"));
        setup->Check1->setChecked(false);
        setup->UserName->setText(QStringLiteral("bob"));
        setup->UserPassword->setText(QStringLiteral("pw"));
        QTest::mouseClick(setup->Command1, Qt::LeftButton);
        QVERIFY(!setup->isVisible());
        QCOMPARE(window->txtServer->text(), QStringLiteral("files.lan:2121"));
        QCOMPARE(window->sServer, QStringLiteral("files.lan:2121"));
        QCOMPARE(window->rUser, QStringLiteral("bob"));
        QCOMPARE(window->rPass, QStringLiteral("pw"));
        QCOMPARE(window->DownLoadDir, setup->Text1->text());
        QCOMPARE(window->Text1->text(), QStringLiteral("Downdload Path :") + setup->Text1->text());
        QVERIFY(!window->txtCommand->toPlainText().contains(QStringLiteral("pw")));
    }

    void logsInAnonymouslyAndListsTheRoot_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pyftpdlib (MLSD)") << "pyftpdlib";
        QTest::newRow("vsftpd (LIST)") << "vsftpd";
    }
    void logsInAnonymouslyAndListsTheRoot()
    {
        QFETCH(QString, kind);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, serverOf(kind)));
        QVERIFY(messages().isEmpty());

        QCOMPARE(ownLogLines(window), (QStringList{QString(), "Sending User ID", "PWD", "LS"}));
        const QStringList log = logLines(window);
        // The replies come between the window's lines, in the order the server sent them.
        const auto first = [&log](const char *start) {
            for (qsizetype n = 0; n < log.size(); ++n)
                if (log[n].startsWith(QLatin1String(start)))
                    return n;
            return qsizetype(-1);
        };
        QVERIFY(first("220: ") > log.indexOf(QStringLiteral("PWD")));
        QVERIFY(first("230: ") > first("220: "));
        QVERIFY(first("257: \"/\"") > first("230: "));
        QVERIFY(first("257: \"/\"") < log.indexOf(QStringLiteral("LS")));
        QVERIFY(first("226") > log.indexOf(QStringLiteral("LS")));

        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/"));
        QCOMPARE(sorted(entries(window->lstDir)),
                 (QStringList{"a.txt", "big.bin", "docs/", "many/", "name with spaces.txt"}));
        QCOMPARE(window->lblWhat->text(), QStringLiteral("Directory Done"));
        for (QWidget *enabled :
             {window->cmdDirectory, window->cmdReadText, window->cmdDownLoad, window->cmdClose})
            QVERIFY(enabled->isEnabled());
        QVERIFY(!window->cmdConnect->isEnabled());
        QVERIFY(!window->cmdLUpload->isEnabled());
    }

    void movesThroughFolders_data() { logsInAnonymouslyAndListsTheRoot_data(); }
    void movesThroughFolders()
    {
        QFETCH(QString, kind);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, serverOf(kind)));

        QVERIFY(changeTo(window, QStringLiteral("docs/")));
        QVERIFY(logLines(window).contains(QStringLiteral("CD /docs/")));
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/docs"));
        QCOMPARE(entries(window->lstDir).constFirst(), QStringLiteral(".."));
        QCOMPARE(sorted(entries(window->lstDir)), (QStringList{"..", "inner/", "readme.txt"}));

        QVERIFY(changeTo(window, QStringLiteral("inner/")));
        QVERIFY(logLines(window).contains(QStringLiteral("CD /docs/inner/")));
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/docs/inner"));
        QCOMPARE(entries(window->lstDir), (QStringList{"..", "deep.bin"}));

        // Double-clicking a file or ".." does nothing; ChgDir on ".." goes up one level.
        const QString before = window->txtCommand->toPlainText();
        for (const QString &entry : {QStringLiteral("deep.bin"), QStringLiteral("..")})
            QVERIFY(doubleClick(window, entry));
        QTest::qWait(100);
        QCOMPARE(window->txtCommand->toPlainText(), before);

        QVERIFY(select(window, QStringLiteral("..")));
        QTest::mouseClick(window->cmdDirectory, Qt::LeftButton);
        QCOMPARE(window->lblWhat->text(), QStringLiteral("Moving to the root directory"));
        QVERIFY(!window->cmdDirectory->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window->cmdDirectory->isEnabled() && !window->Inet1->StillExecuting(),
                                 30000);
        QCOMPARE(ownLogLines(window).mid(ownLogLines(window).size() - 3),
                 (QStringList{"CD ..", "PWD", "LS"}));
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/docs"));
        QCOMPARE(entries(window->lstDir).constFirst(), QStringLiteral(".."));

        // A double-click on a folder changes into it.
        QVERIFY(doubleClick(window, QStringLiteral("inner/")));
        QTRY_COMPARE_WITH_TIMEOUT(window->txtDirectory->text(), QStringLiteral("/docs/inner"), 30000);
        QVERIFY(messages().isEmpty());
    }

    void listsAFolderOfTwoThousandFiles()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_vsftpd->address()));
        QVERIFY(changeTo(window, QStringLiteral("many/")));
        QCOMPARE(window->lstDir->count(), 2001);
        QCOMPARE(window->lstDir->item(0)->text(), QStringLiteral(".."));
        QCOMPARE(window->lstDir->item(2000)->text(), QStringLiteral("file1999.dat"));
    }

    void folderChangeRefusals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message");
        QTest::newRow("nothing selected") << ""
                                          << "No directory selected.";
        QTest::newRow("a file") << "a.txt"
                                << "File selected.";
    }
    void folderChangeRefusals()
    {
        QFETCH(QString, entry);
        QFETCH(QString, message);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address()));
        window->lstDir->clearSelection();
        if (!entry.isEmpty())
            QVERIFY(select(window, entry));
        const QString before = window->txtCommand->toPlainText();
        QTest::mouseClick(window->cmdDirectory, Qt::LeftButton);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Note:"));
        QCOMPARE(messages()[0].text, message);
        QCOMPARE(window->txtCommand->toPlainText(), before);
        QVERIFY(window->cmdDirectory->isEnabled());
    }

    void aFolderThatWentAwayIsReportedByTheServer()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address()));
        window->lstDir->addItem(QStringLiteral("gone/"));
        QVERIFY(changeTo(window, QStringLiteral("gone/")));
        QVERIFY(!messages().isEmpty());
        QCOMPARE(messages()[0].title, QStringLiteral("Error Response Received"));
        QVERIFY2(messages()[0].text.startsWith(QStringLiteral("Error Code 550\n")),
                 qPrintable(messages()[0].text));
        // The connection is kept: the folder is still the root.
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/"));
    }

    void logsInWithAPasswordThatNeverShows()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address(), FtpServer::User, FtpServer::Password));
        QVERIFY(messages().isEmpty());
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/"));
        QVERIFY(window->txtCommand->toPlainText().contains(QStringLiteral("\n230 ")) ||
                window->txtCommand->toPlainText().contains(QStringLiteral("\n230: ")));
        QVERIFY(!window->txtCommand->toPlainText().contains(FtpServer::Password));

        // The login with a password stays through a folder change: one connection, one login.
        QVERIFY(changeTo(window, QStringLiteral("docs/")));
        QCOMPARE(window->txtCommand->toPlainText().count(QStringLiteral("230")), 1);
        QCOMPARE(window->txtDirectory->text(), QStringLiteral("/docs"));
        QCOMPARE(window->lstDir->count(), 3);
    }

    void aWrongPasswordIsReportedByTheServer()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address(), FtpServer::User, QStringLiteral("wrong")));
        // Both requests of the login meet the refusal; the sequence still ends.
        QCOMPARE(messages().size(), 2);
        for (const Shown &shown : messages()) {
            QCOMPARE(shown.title, QStringLiteral("Error Response Received"));
            QVERIFY2(shown.text.startsWith(QStringLiteral("Error Code 530\n")), qPrintable(shown.text));
            QVERIFY(!shown.text.contains(QStringLiteral("wrong")));
        }
        QVERIFY(window->txtDirectory->text().isEmpty());
        QCOMPARE(window->lstDir->count(), 0);
        QVERIFY(!window->txtCommand->toPlainText().contains(QStringLiteral("wrong")));
    }

    void anUnresolvableServerNameShowsNothing()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        // A name with an empty label cannot be resolved, and asks no name server.
        QVERIFY(connectTo(window, QStringLiteral("no..such..host")));
        QVERIFY(messages().isEmpty());
        QCOMPARE(ownLogLines(window), (QStringList{QString(), "Sending User ID", "PWD", "LS"}));
        QVERIFY(!window->cmdConnect->isEnabled());
        QCOMPARE(window->Inet1->ResponseCode(), platform::FtpControl::NameNotResolved);
    }

    void connectWithoutSetupIsAConnectError()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QTest::mouseClick(window->cmdConnect, Qt::LeftButton);
        QTRY_COMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Connect Error"));
        QCOMPARE(messages()[0].text, QStringLiteral("35752 URL is malformed"));
        QVERIFY(window->cmdConnect->isEnabled());
        QVERIFY(!window->cmdClose->isEnabled());
    }

    void aServerThatNeverAnswersEndsTheRequest()
    {
        testsupport::ScriptedFtpServer server;
        server.silent = true;
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        window->Inet1->setTimeout(std::chrono::milliseconds(1500));
        QVERIFY(connectTo(window, server.address()));
        QCOMPARE(messages().size(), 2);
        QCOMPARE(messages()[0].title, QStringLiteral("Error Response Received"));
        QCOMPARE(messages()[0].text, QStringLiteral("Error Code 35761\nRequest timed out"));
        QVERIFY(window->txtDirectory->text().isEmpty());
    }

    void listingFormsOfOtherServers_data()
    {
        QTest::addColumn<bool>("knowsEpsv");
        QTest::addColumn<bool>("knowsMlsd");
        QTest::addColumn<bool>("knowsList");
        QTest::addColumn<QByteArray>("listing");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("listCommand");
        QTest::newRow("PASV, DOS lines without a final line break")
            << false << false << true
            << QByteArray("01-31-24  09:15PM       <DIR>          Program Files\r\n"
                          "01-31-24  09:15PM                  12 last.txt")
            << QStringList{"Program Files/", "last.txt"} << "LIST";
        QTest::newRow("MLSD") << true << true << true << QByteArray("type=dir; d\r\ntype=file; f\r\n")
                              << QStringList{"d/", "f"} << "MLSD";
        QTest::newRow("names only") << true << false << false << QByteArray("x\r\ny") << QStringList{"x", "y"}
                                    << "NLST";
    }
    void listingFormsOfOtherServers()
    {
        QFETCH(bool, knowsEpsv);
        QFETCH(bool, knowsMlsd);
        QFETCH(bool, knowsList);
        QFETCH(QByteArray, listing);
        QFETCH(QStringList, shown);
        QFETCH(QString, listCommand);
        testsupport::ScriptedFtpServer server;
        server.knowsEpsv = knowsEpsv;
        server.knowsMlsd = knowsMlsd;
        server.knowsList = knowsList;
        server.listing = listing;
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, server.address()));
        QVERIFY(messages().isEmpty());
        QCOMPARE(entries(window->lstDir), shown);
        QVERIFY(server.received.contains(listCommand));
        QCOMPARE(server.received.contains(QStringLiteral("PASV")), !knowsEpsv);
        QCOMPARE(server.received.count(QStringLiteral("USER anonymous")), 1); // one kept connection
    }

    void closeEndsTheConnection_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("never connected") << false;
    }
    void closeEndsTheConnection()
    {
        QFETCH(bool, connected);
        testsupport::ScriptedFtpServer server;
        server.listing = "-rw-r--r-- 1 u g 1 Dec 13 01:00 f\r\n";
        QVERIFY(server.listen());
        frmFTP *window = openClient();
        QVERIFY(window);
        if (connected) {
            QVERIFY(connectTo(window, server.address()));
            QCOMPARE(window->lstDir->count(), 1);
        } else {
            // Close is enabled only once connected; a person reaches it through the keyboard as well.
            window->cmdClose->setEnabled(true);
        }
        QTest::mouseClick(window->cmdClose, Qt::LeftButton);
        QCOMPARE(ownLogLines(window).mid(ownLogLines(window).size() - 3),
                 (QStringList{"CANCEL", "CLOSE", "Remote Cancelled"}));
        QVERIFY(messages().isEmpty());
        QVERIFY(window->txtDirectory->text().isEmpty());
        QCOMPARE(window->lstDir->count(), 0);
        QVERIFY(window->cmdConnect->isEnabled());
        for (QWidget *disabled :
             {window->cmdDirectory, window->cmdReadText, window->cmdDownLoad, window->cmdClose})
            QVERIFY(!disabled->isEnabled());
        QVERIFY(!window->Inet1->StillExecuting());
        if (connected)
            QTRY_VERIFY(server.received.contains(QStringLiteral("QUIT")));
    }

    // Starts a download of `entry` and waits until it has ended.
    bool download(frmFTP *window, const QString &entry)
    {
        if (!select(window, entry))
            return false;
        QTest::mouseClick(window->cmdDownLoad, Qt::LeftButton);
        return QTest::qWaitFor(
            [window] { return window->cmdDownLoad->isEnabled() && !window->Inet1->StillExecuting(); }, 60000);
    }

    void downloadsIntoTheDownloadFolder_data() { logsInAnonymouslyAndListsTheRoot_data(); }
    void downloadsIntoTheDownloadFolder()
    {
        QFETCH(QString, kind);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, serverOf(kind)));
        const int beeps = platform::beepCount();
        QVERIFY(download(window, QStringLiteral("name with spaces.txt")));
        QVERIFY(messages().isEmpty());
        const QString local = downloadFolder() + QStringLiteral("name with spaces.txt");
        const QStringList log = logLines(window);
        const qsizetype get = log.indexOf(QStringLiteral("GET /name with spaces.txt ") + local);
        QVERIFY2(get > 0, qPrintable(log.join(QLatin1Char('|'))));
        QCOMPARE(log.lastIndexOf(QStringLiteral("LS")) > get, true);
        QCOMPARE(testsupport::readLatin1(local), QStringLiteral("spaces\r\n"));
        QCOMPARE(platform::beepCount(), beeps + 1);
        QVERIFY(window->cmdDirectory->isEnabled());
        // The listing asked for afterwards comes without a wait, and is shown as iAction says.
        QTRY_VERIFY_WITH_TIMEOUT(!window->Inet1->StillExecuting(), 30000);
        QCOMPARE(window->lstDir->count(), 5);
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{"name with spaces.txt"});
        // For the documentation: the window after a download.
        if (const QString shots = qEnvironmentVariable("QUORVEX_SCREENSHOT_DIR"); !shots.isEmpty())
            window->grab().save(shots + QStringLiteral("/ftp-") + kind + QStringLiteral(".png"));
    }

    void overwriteAsksFirst_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void overwriteAsksFirst()
    {
        QFETCH(bool, ok);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address()));
        writeFile(m_folder->file(QStringLiteral("a.txt")), "old");
        const QString before = window->txtCommand->toPlainText();
        platform::Dialogs::queueButton(ok ? QMessageBox::Ok : QMessageBox::Cancel);
        QVERIFY(download(window, QStringLiteral("a.txt")));
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Warning!"));
        QCOMPARE(messages()[0].text,
                 QStringLiteral("a.txtalready in ") + downloadFolder() + QStringLiteral("\nOverWrite?"));
        QCOMPARE(testsupport::readLatin1(m_folder->file(QStringLiteral("a.txt"))),
                 ok ? QStringLiteral("alpha\r\n") : QStringLiteral("old"));
        if (!ok)
            QCOMPARE(window->txtCommand->toPlainText(), before);
    }

    void aFailedDownloadKeepsTheOldFile()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_vsftpd->address()));
        writeFile(m_folder->file(QStringLiteral("gone.txt")), "old");
        window->lstDir->addItem(QStringLiteral("gone.txt"));
        platform::Dialogs::queueButton(QMessageBox::Ok);
        QVERIFY(download(window, QStringLiteral("gone.txt")));
        QCOMPARE(messages().size(), 2);
        QCOMPARE(messages()[1].title, QStringLiteral("Error Response Received"));
        QVERIFY2(messages()[1].text.startsWith(QStringLiteral("Error Code 550\n")),
                 qPrintable(messages()[1].text));
        QCOMPARE(testsupport::readLatin1(m_folder->file(QStringLiteral("gone.txt"))), QStringLiteral("old"));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"gone.txt"});
    }

    void namesThatAreNoPlainFileNamesAreRefused_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("parent path") << "../qvx-escape.txt";
        QTest::newRow("parent") << "..";
        QTest::newRow("inner folder") << "docs/readme.txt";
        QTest::newRow("NUL") << QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    }
    void namesThatAreNoPlainFileNamesAreRefused()
    {
        QFETCH(QString, entry);
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address()));
        window->lstDir->addItem(entry);
        const QString before = window->txtCommand->toPlainText();
        QVERIFY(download(window, entry));
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Note:"));
        QVERIFY(messages()[0].text.contains(QStringLiteral("not a plain file name")));
        QCOMPARE(window->txtCommand->toPlainText(), before);
        QVERIFY(QDir(m_folder->path()).entryList(QDir::Files).isEmpty());
        QVERIFY(!QFile::exists(m_folder->path() + QStringLiteral("/../qvx-escape.txt")));
    }

    void downloadSelectionMessages()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address()));
        window->lstDir->clearSelection();
        QTest::mouseClick(window->cmdDownLoad, Qt::LeftButton);
        QVERIFY(select(window, QStringLiteral("docs/")));
        QTest::mouseClick(window->cmdDownLoad, Qt::LeftButton);
        QTest::mouseClick(window->cmdLUpload, Qt::LeftButton); // disabled: no file clicked yet
        window->lstDir->clearSelection();
        QTest::mouseClick(window->cmdReadText, Qt::LeftButton);
        QVERIFY(select(window, QStringLiteral("big.bin")));
        QTest::mouseClick(window->cmdReadText, Qt::LeftButton);
        QStringList texts;
        for (const Shown &shown : messages())
            texts << shown.title + shown.text;
        QCOMPARE(texts, (QStringList{"Note:No file selected.", "Note:Directory selected.",
                                     "Note:No file selected.", "Note:File is not a text file!"}));
    }

    void uploadsTheClickedFile()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address(), FtpServer::User, FtpServer::Password));
        QVERIFY(changeTo(window, QStringLiteral("docs/")));
        writeFile(m_folder->file(QStringLiteral("up load.txt")), "uploaded\r\n");
        window->Dir1->setPath(m_folder->path());
        emit window->Dir1->pathChanged(m_folder->path());
        const QList<QListWidgetItem *> found =
            window->File1->findItems(QStringLiteral("up load.txt"), Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {},
                          window->File1->visualItemRect(found.constFirst()).center());
        const QString full = m_folder->path() + QStringLiteral("/up load.txt");
        QCOMPARE(window->UpFullName, full);
        QCOMPARE(logLines(window).mid(logLines(window).size() - 3),
                 (QStringList{m_folder->path(), "up load.txt", full}));
        QVERIFY(window->cmdLUpload->isEnabled());

        const int beeps = platform::beepCount();
        QTest::mouseClick(window->cmdLUpload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(platform::beepCount(), beeps + 1, 30000);
        QVERIFY2(messages().isEmpty(), qPrintable(messages().value(0).text));
        QVERIFY(logLines(window).contains(QStringLiteral("PUT ") + full + QStringLiteral(" up load.txt")));
        const QString stored = m_served.filePath(QStringLiteral("docs/up load.txt"));
        QCOMPARE(testsupport::readLatin1(stored), QStringLiteral("uploaded\r\n"));
        QTRY_VERIFY_WITH_TIMEOUT(
            window->lstDir->findItems(QStringLiteral("up load.txt"), Qt::MatchExactly).size() == 1, 30000);
        QFile::remove(stored);
    }

    void anUploadRefusedByTheServerIsReported()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_pyftpdlib->address())); // anonymous may not write
        writeFile(m_folder->file(QStringLiteral("refused.txt")), "no");
        window->File1->setPath(m_folder->path());
        QTest::mouseClick(window->File1->viewport(), Qt::LeftButton, {},
                          window->File1->visualItemRect(window->File1->item(0)).center());
        const int beeps = platform::beepCount();
        QTest::mouseClick(window->cmdLUpload, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(platform::beepCount(), beeps + 1, 30000);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QStringLiteral("Error Response Received"));
        QVERIFY2(messages()[0].text.startsWith(QStringLiteral("Error Code 550\n")),
                 qPrintable(messages()[0].text));
        QVERIFY(!QFile::exists(m_served.filePath(QStringLiteral("refused.txt"))));
    }

    void viewsATextFile()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_vsftpd->address()));
        QVERIFY(changeTo(window, QStringLiteral("docs/")));
        QVERIFY(select(window, QStringLiteral("readme.txt")));
        QTest::mouseClick(window->cmdReadText, Qt::LeftButton);
        frmText *viewer = window->textWindow();
        QTRY_VERIFY_WITH_TIMEOUT(viewer->isVisible(), 30000);
        QVERIFY(messages().isEmpty());
        QVERIFY(logLines(window).contains(m_vsftpd->address() + QStringLiteral("//docs/readme.txt")));
        QCOMPARE(viewer->windowTitle(), QStringLiteral("View Text File"));
        QCOMPARE(viewer->txtData->toPlainText().trimmed(), QStringLiteral("read me"));
        QVERIFY(viewer->txtData->isReadOnly());
        QCOMPARE(window->iAction, qint16(2));
        QVERIFY(window->lblWhat->text().isEmpty());
        QVERIFY(window->cmdReadText->isEnabled());
        // The viewer's width follows the window; Done puts it away.
        viewer->resize(500, viewer->height());
        QCOMPARE(viewer->txtData->width(), 500 - 8);
        QTest::mouseClick(viewer->cmdDone, Qt::LeftButton);
        QVERIFY(!viewer->isVisible());

        // Upper case is no text file to the viewer.
        window->lstDir->addItem(QStringLiteral("README.TXT"));
        QVERIFY(select(window, QStringLiteral("README.TXT")));
        QTest::mouseClick(window->cmdReadText, Qt::LeftButton);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].text, QStringLiteral("File is not a text file!"));
    }

    void downloadsFiftyMegabytesWhole()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        QVERIFY(connectTo(window, m_vsftpd->address()));
        QVERIFY(download(window, QStringLiteral("big.bin")));
        QVERIFY(messages().isEmpty());
        const auto checksum = [](const QString &path) {
            QFile file(path);
            QCryptographicHash hash(QCryptographicHash::Sha256);
            return file.open(QIODevice::ReadOnly) && hash.addData(&file) ? hash.result() : QByteArray();
        };
        QCOMPARE(checksum(m_folder->file(QStringLiteral("big.bin"))),
                 checksum(m_served.filePath(QStringLiteral("big.bin"))));
        QCOMPARE(window->prgTransfer->value(), 100);
        QVERIFY(window->prgTransfer->text().contains(QStringLiteral("50.0 MB of 50.0 MB")));
    }

    void anEntryChosenThroughAssistiveTechnologyBecomesCurrent()
    {
        frmFTP *window = openClient();
        QVERIFY(window);
        window->lstDir->addItems({QStringLiteral("one"), QStringLiteral("two/")});
        QAccessibleInterface *list = QAccessible::queryAccessibleInterface(window->lstDir);
        QVERIFY(list);
        QAccessibleInterface *cell = nullptr;
        for (int n = 0; n < list->childCount(); ++n)
            if (list->child(n)->text(QAccessible::Name) == QLatin1String("two/"))
                cell = list->child(n);
        QVERIFY(cell);
        QVERIFY(cell->actionInterface());
        QVERIFY(cell->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
        cell->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QCOMPARE(window->lstDir->currentRow(), 1);
    }
};

QTEST_MAIN(TestFrmFtp)
#include "tst_frmftp.moc"
