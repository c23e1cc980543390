// What the program says at start about an inventory file it cannot use.
#include "dbtool/DbTool.h"
#include "mainwindow/StartCheck.h"
#include "platform/Dialogs.h"
#include "TestSupport.h"

#include <memory>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

namespace {

const QString Python = QStringLiteral("/usr/bin/python3");

bool python(const QString &script)
{
    QProcess process;
    process.start(Python, {QStringLiteral("-c"), script, QStringLiteral("quorvex.dat")});
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

bool writeFile(const QByteArray &bytes)
{
    QFile file(QStringLiteral("quorvex.dat"));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_StartCheck : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }

    void oneMessageNamesTheCause_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QStringList>("says");
        const QString check = QStringLiteral("quorvex-db check quorvex.dat");
        QTest::newRow("missing") << "missing"
                                 << QStringList{QStringLiteral("cannot find"),
                                                QStringLiteral("quorvex-db init quorvex.dat")};
        QTest::newRow("garbage") << "garbage" << QStringList{QStringLiteral("is not a database"), check};
        QTest::newRow("empty file") << "empty" << QStringList{QStringLiteral("is empty"), check};
        QTest::newRow("only the header") << "header" << QStringList{check};
        QTest::newRow("last page missing") << "cut" << QStringList{QStringLiteral("is damaged"), check};
        QTest::newRow("another database") << "other"
                                          << QStringList{QStringLiteral("The table DomainInfo is missing."),
                                                         QStringLiteral("The table Ping is missing."), check};
        QTest::newRow("a column missing")
            << "column"
            << QStringList{QStringLiteral("The table Domain1 lacks the column InTestQue."), check};
        QTest::newRow("a folder") << "folder"
                                  << QStringList{QStringLiteral("is a folder"),
                                                 QStringLiteral("Rename or remove the folder")};
        QTest::newRow("held by another program")
            << "locked" << QStringList{QStringLiteral("locked by another program"), check};
        QTest::newRow("read-only folder")
            << "readonly" << QStringList{QStringLiteral("cannot be created"), QStringLiteral("read-only")};
    }

    void oneMessageNamesTheCause()
    {
        QFETCH(QString, fixture);
        QFETCH(QStringList, says);
        testsupport::WorkingFolder folder;
        QProcess holder;
        if (fixture == QLatin1String("garbage")) {
            QVERIFY(writeFile(QByteArray("These are not the rows you are looking for.\n").repeated(200)));
        } else if (fixture == QLatin1String("empty")) {
            QVERIFY(writeFile({}));
        } else if (fixture == QLatin1String("header") || fixture == QLatin1String("cut")) {
            QVERIFY(dbtool::createDemo(QStringLiteral("quorvex.dat"), false));
            QFile file(QStringLiteral("quorvex.dat"));
            const qint64 size = fixture == QLatin1String("header") ? 1000 : file.size() - 4096;
            QVERIFY(file.resize(size));
        } else if (fixture == QLatin1String("other")) {
            QVERIFY(python(QStringLiteral("import sqlite3, sys\n"
                                          "c = sqlite3.connect(sys.argv[1])\n"
                                          "c.execute('CREATE TABLE songs (title TEXT)')\n"
                                          "c.commit()\n")));
        } else if (fixture == QLatin1String("column")) {
            QVERIFY(dbtool::createDemo(QStringLiteral("quorvex.dat"), false));
            QVERIFY(python(QStringLiteral("import sqlite3, sys\n"
                                          "c = sqlite3.connect(sys.argv[1])\n"
                                          "c.execute('ALTER TABLE Domain1 DROP COLUMN InTestQue')\n"
                                          "c.commit()\n")));
        } else if (fixture == QLatin1String("folder")) {
            QVERIFY(QDir().mkdir(QStringLiteral("quorvex.dat")));
        } else if (fixture == QLatin1String("locked")) {
            QVERIFY(dbtool::createDemo(QStringLiteral("quorvex.dat"), false));
            holder.start(Python, {QStringLiteral("-c"),
                                  QStringLiteral("import sqlite3, sys\n"
                                                 "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
                                                 "c.execute('PRAGMA locking_mode = EXCLUSIVE')\n"
                                                 "c.execute('BEGIN EXCLUSIVE')\n"
                                                 "print('holding', flush=True)\n"
                                                 "sys.stdin.readline()\n"),
                                  QStringLiteral("quorvex.dat")});
            QVERIFY(holder.waitForReadyRead(30000));
        } else if (fixture == QLatin1String("readonly")) {
            if (::geteuid() == 0)
                QSKIP("the superuser writes into read-only folders");
            QVERIFY(dbtool::createDemo(QStringLiteral("quorvex.dat"), false));
            QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner));
        }

        QVERIFY(!mainwindow::inventoryReadyAtStart());
        auto &shown = platform::Dialogs::shown();
        QCOMPARE(int(shown.size()), 1);
        const QString text = shown.front().text;
        for (const QString &part : says)
            QVERIFY2(text.contains(part), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("Unrecognized")), qPrintable(text));

        if (holder.state() != QProcess::NotRunning) {
            holder.write("\n");
            QVERIFY(holder.waitForFinished(30000));
        }
        QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void aSoundInventoryOpensQuietly()
    {
        testsupport::WorkingFolder folder;
        QVERIFY(dbtool::createEmpty(QStringLiteral("quorvex.dat"), false));
        QVERIFY(mainwindow::inventoryReadyAtStart());
        QVERIFY(platform::Dialogs::shown().empty());
    }
};

QTEST_MAIN(tst_StartCheck)
#include "tst_startcheck.moc"
