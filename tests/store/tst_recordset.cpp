#include "dbtool/DbTool.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <QtTest>
#include <sqlite3.h>

using namespace store;

// The cursor rules that every window relies on, checked on a real inventory file.
class tst_Recordset : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    // A small inventory with the named devices, in this order.
    void makeInventory(const QStringList &names)
    {
        QString error;
        QVERIFY2(dbtool::createEmpty(QStringLiteral("quorvex.dat"), true, &error), qPrintable(error));
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(rs);
        for (int i = 0; i < names.size(); ++i) {
            QVERIFY(rs->AddNew());
            QVERIFY(rs->setField(QStringLiteral("DeviceName"), names[i]));
            QVERIFY(rs->setField(QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.%1").arg(i + 1)));
            QVERIFY(rs->setField(QStringLiteral("PubID"), 1));
            QVERIFY2(rs->Update(), qPrintable(rs->lastError().text));
        }
    }

private slots:
    void init() { m_folder = std::make_unique<testsupport::WorkingFolder>(); }
    void cleanup() { m_folder.reset(); }

    void missingFileFailsWith3024()
    {
        StoreError error;
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices(), &error);
        QVERIFY(!rs);
        QCOMPARE(error.number, 3024);
        QVERIFY(error.text.contains(QStringLiteral("quorvex.dat")));
        QVERIFY(!QFile::exists(QStringLiteral("quorvex.dat")));
    }

    void stepsPastTheEndLeaveEOFThenFail()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b")});
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::monitorDevices());
        QVERIFY(rs);
        QCOMPARE(rs->RecordCount(), 2);
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("a"));
        QVERIFY(rs->MoveNext());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));
        QVERIFY(rs->MoveNext());
        QVERIFY(rs->EOF());
        QVERIFY(!rs->lastError());
        QVERIFY(!rs->MoveNext());
        QCOMPARE(rs->lastError().number, 3021);
        QVERIFY(rs->MovePrevious());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));
        QVERIFY(rs->MoveFirst());
        QVERIFY(rs->MovePrevious());
        QVERIFY(rs->BOF());
        QVERIFY(!rs->MovePrevious());
        QCOMPARE(rs->lastError().number, 3021);
    }
};

QTEST_MAIN(tst_Recordset)
#include "tst_recordset.moc"
