#include "app/StartOptions.h"
#include "dbtool/DbTool.h"
#include "platform/Dialogs.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QTextStream>
#include <QtTest>

namespace Dialogs = platform::Dialogs;

// The start from the desktop menu: the program works in the user's data folder and makes its
// inventory there the first time. Started from a shell it keeps to the working folder.
class tst_DataFolder : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    static startup::StartOptions parse(const QStringList &words, QString *output)
    {
        QList<QByteArray> bytes{QByteArrayLiteral("quorvex")};
        for (const QString &word : words)
            bytes << word.toLocal8Bit();
        std::vector<char *> argv;
        for (QByteArray &b : bytes)
            argv.push_back(b.data());
        argv.push_back(nullptr);
        QTextStream out(output);
        return startup::parseStartOptions(int(bytes.size()), argv.data(), out);
    }

    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
                   ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                   : QByteArray();
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        Dialogs::resetTestHooks();
        Dialogs::setNonInteractive(true);
        qunsetenv("QUORVEX_HOME");
        qputenv("XDG_DATA_HOME", m_folder->file(QStringLiteral("xdg")).toLocal8Bit());
    }
    void cleanup()
    {
        Dialogs::resetTestHooks();
        m_folder.reset();
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<bool>("dataFolder");
        QTest::addColumn<int>("exitCode"); // -1: the program starts
        QTest::addColumn<QString>("printed");
        QTest::newRow("from a shell") << QStringList{} << false << -1 << QString();
        QTest::newRow("from the menu")
            << QStringList{QStringLiteral("--data-folder")} << true << -1 << QString();
        QTest::newRow("Qt's own options pass")
            << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"),
                           QStringLiteral("--data-folder")}
            << true << -1 << QString();
        QTest::newRow("help wins") << QStringList{QStringLiteral("--data-folder"), QStringLiteral("--help")}
                                   << true << 0 << QStringLiteral("usage: quorvex");
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << false << 0
                                 << QStringLiteral("quorvex 1.03");
    }

    void options()
    {
        QFETCH(QStringList, words);
        QFETCH(bool, dataFolder);
        QFETCH(int, exitCode);
        QFETCH(QString, printed);
        QString output;
        const startup::StartOptions options = parse(words, &output);
        QCOMPARE(options.exitCode.value_or(-1), exitCode);
        if (exitCode < 0)
            QCOMPARE(options.dataFolder, dataFolder);
        QCOMPARE(output.isEmpty(), printed.isEmpty());
        QVERIFY2(output.contains(printed), qPrintable(output));
    }

    void folderFollowsTheEnvironment()
    {
        QCOMPARE(startup::dataFolderPath(), m_folder->file(QStringLiteral("xdg/quorvex")));
        qputenv("QUORVEX_HOME", m_folder->file(QStringLiteral("mine/")).toLocal8Bit());
        QCOMPARE(startup::dataFolderPath(), m_folder->file(QStringLiteral("mine")));
    }

    void firstStartMakesAnEmptyInventoryAndSaysSo()
    {
        const QString home = m_folder->file(QStringLiteral("xdg/quorvex"));
        QVERIFY(startup::enterDataFolder());
        QCOMPARE(QDir::currentPath(), home);
        QVERIFY(dbtool::check(QStringLiteral("quorvex.dat")).isEmpty());
        QCOMPARE(Dialogs::shown().size(), size_t(1));
        const QString text = Dialogs::shown().front().text;
        QVERIFY2(text.contains(home) && text.contains(QStringLiteral("empty inventory")), qPrintable(text));

        // The next start finds it and says nothing; what the user entered stays.
        Dialogs::shown().clear();
        QVERIFY(QDir::setCurrent(m_folder->path()));
        QVERIFY(dbtool::fillDemo(home + QStringLiteral("/quorvex.dat")));
        const QByteArray before = digest(home + QStringLiteral("/quorvex.dat"));
        QVERIFY(startup::enterDataFolder());
        QCOMPARE(QDir::currentPath(), home);
        QVERIFY(Dialogs::shown().empty());
        QCOMPARE(digest(QStringLiteral("quorvex.dat")), before);
    }

    void unusableFolderIsNamedAndTheStartEnds()
    {
        QFile blocker(m_folder->file(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString home = m_folder->file(QStringLiteral("file/quorvex"));
        qputenv("QUORVEX_HOME", home.toLocal8Bit());
        QVERIFY(!startup::enterDataFolder());
        QCOMPARE(QDir::currentPath(), m_folder->path());
        QCOMPARE(Dialogs::shown().size(), size_t(1));
        QVERIFY(Dialogs::shown().front().text.contains(home));
        QVERIFY(!QFileInfo::exists(home));
    }
};

QTEST_MAIN(tst_DataFolder)
#include "tst_datafolder.moc"
