#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QtTest>
#include <sqlite3.h>

using namespace store;

// The quorvex-db command as a person runs it.
class tst_DbTool : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    static QByteArray digest(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    static void execute(const QString &path, const char *sql)
    {
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }

    static int rows(const QString &table)
    {
        auto rs = Recordset::open(QStringLiteral("inv.dat"), Statements::table(table));
        return rs ? rs->RecordCount() : -1;
    }

private slots:
    void init() { m_folder = std::make_unique<testsupport::WorkingFolder>(); }
    void cleanup() { m_folder.reset(); }

    void initMakesAnEmptyInventory()
    {
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("init"), QStringLiteral("inv.dat")}, &output), 0);
        QCOMPARE(rows(QStringLiteral("Domain1")), 0);
        QCOMPARE(rows(QStringLiteral("DomainInfo")), 0);
        QCOMPARE(rows(QStringLiteral("Ping")), 1);
        // One device type, number 1: the one the editor's Add Device gives a new device.
        auto types = Recordset::open(QStringLiteral("inv.dat"), Statements::table(QStringLiteral("Devices")));
        QVERIFY(types);
        QCOMPARE(types->RecordCount(), 1);
        QCOMPARE(types->Fields(QStringLiteral("PubID")).toLongLong(), 1);
        QCOMPARE(types->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("Unsorted"));
        types.reset();
        QVERIFY(store::checkSchema(QStringLiteral("inv.dat")).isEmpty());
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("inv.dat")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("complete inventory")), qPrintable(output));
        // One file, no companions left behind.
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("inv.dat")});
    }

    void demoIsReadyToExplore()
    {
        QCOMPARE(testsupport::runDbTool({QStringLiteral("demo"), QStringLiteral("inv.dat")}), 0);
        QVERIFY(rows(QStringLiteral("DomainInfo")) >= 2);
        QVERIFY(rows(QStringLiteral("Devices")) >= 5);
        auto devices = Recordset::open(QStringLiteral("inv.dat"), Statements::allDevices());
        QVERIFY(devices->RecordCount() >= 20);
        QSet<qint64> types;
        auto typeRows =
            Recordset::open(QStringLiteral("inv.dat"), Statements::table(QStringLiteral("Devices")));
        for (; !typeRows->EOF(); typeRows->MoveNext())
            types.insert(typeRows->Fields(QStringLiteral("PubID")).toLongLong());
        int queued = 0, notQueued = 0, orphans = 0;
        for (; !devices->EOF(); devices->MoveNext()) {
            const QString address = devices->Fields(QStringLiteral("DeviceIP")).toString();
            QVERIFY2(address.startsWith(QStringLiteral("127.0.0.")), qPrintable(address));
            const QString queue = devices->Fields(QStringLiteral("InTestQue")).toString();
            queued += queue == QLatin1String("Yes");
            notQueued += queue == QLatin1String("No");
            orphans += !types.contains(devices->Fields(QStringLiteral("PubID")).toLongLong());
        }
        QVERIFY(queued > 0 && notQueued > 0);
        QCOMPARE(orphans, 1);
        auto ping = Recordset::open(QStringLiteral("inv.dat"), Statements::table(QStringLiteral("Ping")));
        for (int i = 1; i <= 6; ++i) {
            QVERIFY(!ping->Fields(QStringLiteral("ServerName%1").arg(i)).toString().isEmpty());
            QVERIFY(ping->Fields(QStringLiteral("ServerIP%1").arg(i))
                        .toString()
                        .startsWith(QStringLiteral("127.0.0.")));
        }
    }

    void neverOverwritesWithoutForce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("init") << QStringLiteral("init");
        QTest::newRow("demo") << QStringLiteral("demo");
    }

    void neverOverwritesWithoutForce()
    {
        QFETCH(QString, command);
        QCOMPARE(testsupport::runDbTool({QStringLiteral("demo"), QStringLiteral("inv.dat")}), 0);
        const QByteArray before = digest(QStringLiteral("inv.dat"));
        QString output;
        QVERIFY(testsupport::runDbTool({command, QStringLiteral("inv.dat")}, &output) != 0);
        QCOMPARE(output.trimmed().count(QLatin1Char('\n')), 0);
        QVERIFY2(output.contains(QStringLiteral("--force")), qPrintable(output));
        QCOMPARE(digest(QStringLiteral("inv.dat")), before);
        QCOMPARE(testsupport::runDbTool({command, QStringLiteral("inv.dat"), QStringLiteral("--force")}), 0);
        QCOMPARE(rows(QStringLiteral("Domain1")), command == QLatin1String("init") ? 0 : 22);
    }

    void refusesWhatIsNoInventory_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("missing file") << QStringLiteral("missing") << QStringLiteral("does not exist");
        QTest::newRow("text file") << QStringLiteral("text") << QStringLiteral("is not a database");
        QTest::newRow("table missing") << QStringLiteral("table") << QStringLiteral("Ping");
        QTest::newRow("column missing") << QStringLiteral("column") << QStringLiteral("InTestQue");
    }

    void refusesWhatIsNoInventory()
    {
        QFETCH(QString, kind);
        QFETCH(QString, said);
        const QString path = m_folder->file(QStringLiteral("inv.dat"));
        if (kind == QLatin1String("text")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("DomainName=Headquarters\r\nLogDays=30\r\n");
        } else if (kind == QLatin1String("table")) {
            QCOMPARE(testsupport::runDbTool({QStringLiteral("init"), path}), 0);
            execute(path, "DROP TABLE Ping");
        } else if (kind == QLatin1String("column")) {
            QCOMPARE(testsupport::runDbTool({QStringLiteral("init"), path}), 0);
            execute(path, "ALTER TABLE Domain1 DROP COLUMN InTestQue");
        }
        const QByteArray before = digest(path);
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), path}, &output), 1);
        QVERIFY2(output.contains(said), qPrintable(output));
        QCOMPARE(output.trimmed().count(QLatin1Char('\n')), 0);
        QCOMPARE(digest(path), before);
        QCOMPARE(QFile::exists(path), kind != QLatin1String("missing"));
    }

    void startingOverIgnoresAnOldJournal_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("init") << QStringLiteral("init");
        QTest::newRow("demo") << QStringLiteral("demo");
    }

    void startingOverIgnoresAnOldJournal()
    {
        // A program that crashed leaves its write-ahead log and index beside the file; the person deletes
        // only inv.dat and makes a new one.
        QFETCH(QString, command);
        QCOMPARE(testsupport::runDbTool({QStringLiteral("demo"), QStringLiteral("inv.dat")}), 0);
        QProcess crashed;
        crashed.start(
            QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sqlite3, os\n"
                            "c = sqlite3.connect('inv.dat', isolation_level=None)\n"
                            "c.execute('PRAGMA wal_autocheckpoint = 0')\n"
                            "for i in range(300):\n"
                            "    c.execute(\"UPDATE Domain1 SET Comments = ? \", ('x' * (i % 50 + 100),))\n"
                            "os._exit(0)\n")});
        QVERIFY(crashed.waitForFinished(30000));
        QVERIFY(QFileInfo(QStringLiteral("inv.dat-wal")).size() > 0);
        QVERIFY(QFile::remove(QStringLiteral("inv.dat")));

        QString output;
        QCOMPARE(testsupport::runDbTool({command, QStringLiteral("inv.dat")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("Removed the journal files")), qPrintable(output));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), QStringList{QStringLiteral("inv.dat")});
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("inv.dat")}, &output), 0);
        QVERIFY2(output.contains(QStringLiteral("integrity check found no damage")), qPrintable(output));
        QCOMPARE(rows(QStringLiteral("Domain1")), command == QLatin1String("init") ? 0 : 22);
    }

    void checkRunsTheIntegrityCheck()
    {
        // An index that no longer matches its table: every table and column is there, but the file is
        // damaged.
        QCOMPARE(testsupport::runDbTool({QStringLiteral("demo"), QStringLiteral("inv.dat")}), 0);
        execute(QStringLiteral("inv.dat"),
                "PRAGMA writable_schema = ON; "
                "UPDATE sqlite_schema SET sql = replace(sql, '(DeviceIP)', '(DeviceIP DESC)') "
                "WHERE name = 'Domain1_DeviceIP';");
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("inv.dat")}, &output), 1);
        QVERIFY2(output.contains(QStringLiteral("integrity check found damage")), qPrintable(output));
    }

    void backupCopiesWhatTheLogHolds()
    {
        // A program holds the file open with saves still in the write-ahead log.
        QCOMPARE(testsupport::runDbTool({QStringLiteral("demo"), QStringLiteral("inv.dat")}), 0);
        {
            auto rs =
                Recordset::open(QStringLiteral("inv.dat"), Statements::table(QStringLiteral("Domain1")));
            QVERIFY(rs && rs->Edit());
            QVERIFY(rs->setField(QStringLiteral("DeviceName"), QStringLiteral("Zürich-router")));
            QVERIFY(rs->Update());
            QVERIFY(QFileInfo(QStringLiteral("inv.dat-wal")).size() > 0);

            QString output;
            QCOMPARE(testsupport::runDbTool(
                         {QStringLiteral("backup"), QStringLiteral("inv.dat"), QStringLiteral("copy.dat")},
                         &output),
                     0);
            QVERIFY2(output.contains(QStringLiteral("Copied")), qPrintable(output));
            QVERIFY(!QFile::exists(QStringLiteral("copy.dat-wal")));
            auto copy =
                Recordset::open(QStringLiteral("copy.dat"), Statements::table(QStringLiteral("Domain1")));
            QVERIFY(copy);
            QCOMPARE(copy->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("Zürich-router"));
            QCOMPARE(copy->RecordCount(), 22);
            QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("copy.dat")}), 0);

            // An existing copy is kept unless --force.
            const QByteArray before = digest(QStringLiteral("copy.dat"));
            QCOMPARE(testsupport::runDbTool(
                         {QStringLiteral("backup"), QStringLiteral("inv.dat"), QStringLiteral("copy.dat")},
                         &output),
                     1);
            QVERIFY2(output.contains(QStringLiteral("--force")), qPrintable(output));
            QCOMPARE(digest(QStringLiteral("copy.dat")), before);
        }
        QString output;
        QCOMPARE(testsupport::runDbTool(
                     {QStringLiteral("backup"), QStringLiteral("missing.dat"), QStringLiteral("other.dat")},
                     &output),
                 1);
        QVERIFY(!QFile::exists(QStringLiteral("other.dat")));
    }

    void wrongUsage()
    {
        QString output;
        QCOMPARE(testsupport::runDbTool({}, &output), 2);
        QVERIFY(output.contains(QStringLiteral("usage")));
        QCOMPARE(testsupport::runDbTool({QStringLiteral("erase"), QStringLiteral("inv.dat")}), 2);
        QCOMPARE(testsupport::runDbTool({QStringLiteral("init")}), 2);
        QVERIFY(!QFile::exists(QStringLiteral("inv.dat")));
    }
};

QTEST_GUILESS_MAIN(tst_DbTool)
#include "tst_dbtool.moc"
