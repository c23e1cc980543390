#include "dbtool/DbTool.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <QtTest>

using namespace store;

// Every statement of the program over the demo inventory, with friendly and hostile input: typed text
// is a value, never part of the statement.
class tst_Statements : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    QStringList names(const Statement &statement, const QString &column = QStringLiteral("DeviceName"))
    {
        StoreError error;
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), statement, &error);
        if (!rs)
            return {QStringLiteral("<failed %1: %2>").arg(error.number).arg(error.text)};
        QStringList list;
        for (; !rs->EOF(); rs->MoveNext())
            list << rs->Fields(column).toString();
        return list;
    }

    int deviceCount()
    {
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        return rs ? rs->RecordCount() : -1;
    }

    void addDevice(const QVariant &name, const QString &address)
    {
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(rs);
        QVERIFY(rs->AddNew());
        rs->setField(QStringLiteral("DeviceName"), name);
        rs->setField(QStringLiteral("DeviceIP"), address);
        QVERIFY2(rs->Update(), qPrintable(rs->lastError().text));
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QString error;
        QVERIFY2(dbtool::createDemo(QStringLiteral("quorvex.dat"), false, &error), qPrintable(error));
    }
    void cleanup() { m_folder.reset(); }

    void typedTextIsBoundNeverPasted_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("apostrophe") << QStringLiteral("O'Brien*");
        QTest::newRow("drop table") << QStringLiteral("'; DROP TABLE Domain1; --");
        QTest::newRow("or true") << QStringLiteral("x' OR '1'='1");
        QTest::newRow("percent") << QStringLiteral("100%");
        QTest::newRow("quote bracket") << QStringLiteral("\"]) --");
    }

    void typedTextIsBoundNeverPasted()
    {
        QFETCH(QString, typed);
        const QList<Statement> statements = {
            Statements::devicesNamed(typed),    Statements::loginInfoDevice(typed),
            Statements::deviceAtAddress(typed), Statements::domainsNamed(typed),
            Statements::domainDetail(typed),
        };
        for (const Statement &s : statements) {
            QVERIFY2(!s.sql().contains(typed), qPrintable(s.sql()));
            QVERIFY(s.values.contains(typed));
            StoreError error;
            auto rs = Recordset::open(QStringLiteral("quorvex.dat"), s, &error);
            QVERIFY2(rs, qPrintable(error.text));
        }
        // The inventory is whole afterwards.
        QCOMPARE(deviceCount(), 22);
        QCOMPARE(names(Statements::allDomains(), QStringLiteral("DomainName")).size(), 3);
    }

    void apostrophesFindTheirRows()
    {
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("O'Brien*"))),
                 QStringList{QStringLiteral("O'Brien-router")});
        QCOMPARE(names(Statements::loginInfoDevice(QStringLiteral("O'Brien-router"))),
                 QStringList{QStringLiteral("O'Brien-router")});
        // With binding, the typed apostrophe is not doubled any more.
        QCOMPARE(names(Statements::domainsNamed(QStringLiteral("Zolb's*")), QStringLiteral("DomainName")),
                 QStringList{QStringLiteral("Zolb's Network")});
        QCOMPARE(names(Statements::domainsNamed(QStringLiteral("Zolb''s*")), QStringLiteral("DomainName")),
                 QStringList{});
        QCOMPARE(
            names(Statements::domainDetail(QStringLiteral("zolb's network")), QStringLiteral("DomainName")),
            QStringList{QStringLiteral("Zolb's Network")});
    }

    void hostileTextSelectsNothingAndChangesNothing()
    {
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("'; DROP TABLE Domain1; --"))), QStringList{});
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("x' OR '1'='1"))), QStringList{});
        QCOMPARE(deviceCount(), 22);
        // A table name is checked against the inventory's own tables.
        StoreError error;
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"),
                                  Statements::table(QStringLiteral("Ping; DROP TABLE Domain1")), &error);
        QVERIFY(!rs);
        QCOMPARE(error.number, int(Err::TableNotFound));
        QCOMPARE(deviceCount(), 22);
    }

    void percentAndUnderscoreAreLiteral()
    {
        addDevice(QStringLiteral("lab_pc"), QStringLiteral("127.0.0.70"));
        addDevice(QStringLiteral("labxpc"), QStringLiteral("127.0.0.71"));
        addDevice(QStringLiteral("100% uptime"), QStringLiteral("127.0.0.72"));
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("lab_pc"))),
                 QStringList{QStringLiteral("lab_pc")});
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("100%*"))),
                 QStringList{QStringLiteral("100% uptime")});
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("%"))), QStringList{});
    }

    void shapesKeepTableFilterAndOrder()
    {
        addDevice(QVariant(), QStringLiteral("127.0.0.80")); // a nameless row matches no name pattern
        const QStringList all = names(Statements::allDevices());
        QCOMPARE(all.size(), 23);
        const QStringList monitor = names(Statements::monitorDevices());
        QCOMPARE(monitor.size(), 22);
        QCOMPARE(monitor.first(), QStringLiteral("core-router-1")); // the order the rows were added in
        QStringList sorted = monitor;
        std::sort(sorted.begin(), sorted.end(),
                  [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        QCOMPARE(names(Statements::monitorDevicesOrdered()), sorted);
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("*"))), sorted);
        QCOMPARE(names(Statements::devicesNamed(QStringLiteral("PRINTER-*"))),
                 (QStringList{QStringLiteral("printer-accounting"), QStringLiteral("printer-lobby"),
                              QStringLiteral("printer-warehouse")}));
        // 127.0.0.1 is not 127.0.0.10: the dots are no wildcards.
        QCOMPARE(names(Statements::deviceAtAddress(QStringLiteral("127.0.0.1"))),
                 QStringList{QStringLiteral("core-router-1")});
        QCOMPARE(names(Statements::treeDevicesOfType(99)), QStringList{QStringLiteral("lab-analyzer")});
        QCOMPARE(names(Statements::listDevicesOfType(4)).size(), 3);
        QCOMPARE(names(Statements::typeDetail(3)), QStringList{QStringLiteral("Printers")});
        QCOMPARE(names(Statements::domainsNamed(QStringLiteral("*")), QStringLiteral("DomainName")),
                 (QStringList{QStringLiteral("Headquarters"), QStringLiteral("North Warehouse"),
                              QStringLiteral("Zolb's Network")}));

        auto detail = Recordset::open(QStringLiteral("quorvex.dat"),
                                      Statements::domainDetail(QStringLiteral("Headquarters")));
        QVERIFY(detail);
        QCOMPARE(detail->fieldNames().size(), 11);
        QCOMPARE(detail->fieldNames().first(), QStringLiteral("DomainName"));
        QVERIFY(!detail->hasField(QStringLiteral("rowid")));
        auto type = Recordset::open(QStringLiteral("quorvex.dat"), Statements::typeDetail(3));
        QCOMPARE(type->fieldNames(), (QStringList{QStringLiteral("DeviceName"), QStringLiteral("Comments")}));
    }

    void wholeTableSourcesByName()
    {
        for (const QString &table : {QStringLiteral("Domain1"), QStringLiteral("domaininfo"),
                                     QStringLiteral("Devices"), QStringLiteral("Ping")}) {
            StoreError error;
            auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::table(table), &error);
            QVERIFY2(rs, qPrintable(error.text));
            QVERIFY(rs->RecordCount() > 0);
        }
        auto ping = Recordset::open(QStringLiteral("quorvex.dat"), Statements::table(QStringLiteral("Ping")));
        QCOMPARE(ping->Fields(QStringLiteral("ServerIP1")).toString(), QStringLiteral("127.0.0.1"));
    }
};

QTEST_GUILESS_MAIN(tst_Statements)
#include "tst_statements.moc"
