#include "dbtool/DbTool.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Schema.h"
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

    void addNewMakesLastModifiedTheNewRow()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b")});
        auto rs =
            Recordset::open(QStringLiteral("quorvex.dat"), Statements::table(QStringLiteral("Domain1")));
        QVERIFY(rs->MoveNext()); // on "b"
        QVERIFY(rs->AddNew());
        QVERIFY(rs->setField(QStringLiteral("DeviceName"), QStringLiteral("New")));
        QVERIFY(rs->setField(QStringLiteral("PubID"), 1));
        QVERIFY(rs->setField(QStringLiteral("InTestQue"), QStringLiteral("No")));
        QVERIFY(rs->Update());
        // The row current before AddNew is current again; the new row is reached by its bookmark.
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));
        QCOMPARE(rs->RecordCount(), 3);
        const Bookmark added = rs->LastModified();
        QVERIFY(added != 0);
        QVERIFY(rs->setBookmark(added));
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("New"));
        QCOMPARE(rs->Fields(QStringLiteral("DeviceID")).toLongLong(), added);
        QCOMPARE(rs->Fields(QStringLiteral("PubID")).toLongLong(), 1);
        QVERIFY(rs->Fields(QStringLiteral("DeviceIP")).isNull());
        QVERIFY(rs->MoveFirst());
        QVERIFY(rs->Move(0, added));
        QCOMPARE(rs->AbsolutePosition(), 2);
        QVERIFY(!rs->setBookmark(123456));
        QCOMPARE(rs->lastError().number, int(Err::InvalidBookmark));

        // Edit then Update saves the current row.
        QVERIFY(rs->Edit());
        QVERIFY(rs->setField(QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.9")));
        QVERIFY(rs->Update());
        QCOMPARE(rs->LastModified(), added);
        auto other = Recordset::open(QStringLiteral("quorvex.dat"),
                                     Statements::deviceAtAddress(QStringLiteral("127.0.0.9")));
        QCOMPARE(other->RecordCount(), 1);

        // Saving without Edit or AddNew is refused.
        QVERIFY(!rs->setField(QStringLiteral("DeviceIP"), QStringLiteral("x")));
        QCOMPARE(rs->lastError().number, int(Err::UpdateWithoutEdit));
        QVERIFY(!rs->Update());
        QCOMPARE(rs->lastError().number, int(Err::UpdateWithoutEdit));
    }

    void deleteLeavesNoCurrentRowUntilTheNextMove()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::monitorDevices());
        QVERIFY(rs->MoveNext());
        QVERIFY(rs->Delete());
        QCOMPARE(rs->AbsolutePosition(), -1);
        QVERIFY(rs->Fields(QStringLiteral("DeviceName")).isNull());
        QCOMPARE(rs->lastError().number, int(Err::NoCurrentRecord));
        QVERIFY(!rs->Delete());
        QCOMPARE(rs->RecordCount(), 2);
        QVERIFY(rs->MoveNext());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c"));
        QVERIFY(rs->Delete());
        QVERIFY(rs->MovePrevious());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("a"));
        QVERIFY(rs->Delete());
        QVERIFY(rs->MoveNext());
        QVERIFY(rs->EOF());
        QVERIFY(rs->BOF());
        QCOMPARE(rs->RecordCount(), 0);
        QVERIFY(!rs->MoveFirst());
        QCOMPARE(rs->lastError().number, int(Err::NoCurrentRecord));
    }

    void findFirstUsesTheCriteria()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        auto rs =
            Recordset::open(QStringLiteral("quorvex.dat"), Statements::table(QStringLiteral("Domain1")));
        QVERIFY(rs->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.3"))));
        QVERIFY(!rs->NoMatch());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c"));
        QCOMPARE(rs->AbsolutePosition(), 2);
        // No match leaves the current row where it was.
        QVERIFY(rs->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.99"))));
        QVERIFY(rs->NoMatch());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c"));
        // A pattern is no pattern here, and hostile text is just a value.
        QVERIFY(rs->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.*"))));
        QVERIFY(rs->NoMatch());
        QVERIFY(rs->FindFirst(Statements::findDeviceIP(QStringLiteral("' OR ''='"))));
        QVERIFY(rs->NoMatch());
        const qint64 idOfB = [&] {
            rs->MoveFirst();
            rs->MoveNext();
            return rs->Fields(QStringLiteral("DeviceID")).toLongLong();
        }();
        rs->MoveLast();
        QVERIFY(rs->FindFirst(Statements::findDeviceID(idOfB)));
        QVERIFY(!rs->NoMatch());
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));

        // The first in the cursor's own order, among several rows at one address, only its own rows.
        auto other = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        other->MoveLast();
        other->Edit();
        other->setField(QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.2"));
        QVERIFY(other->Update());
        auto ordered =
            Recordset::open(QStringLiteral("quorvex.dat"), Statements::devicesNamed(QStringLiteral("[!b]*")));
        QCOMPARE(ordered->RecordCount(), 3);
        QVERIFY(ordered->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.2"))));
        QCOMPARE(ordered->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("d"));
        QVERIFY(!rs->FindFirst(Criteria{QStringLiteral("NoSuchColumn"), 1}));
        QCOMPARE(rs->lastError().number, int(Err::ItemNotFound));
    }

    void positions()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::monitorDevices());
        QCOMPARE(rs->AbsolutePosition(), 0);
        QCOMPARE(rs->PercentPosition(), 25.0);
        QVERIFY(rs->setAbsolutePosition(2));
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c"));
        QVERIFY(rs->MoveLast());
        QCOMPARE(rs->AbsolutePosition(), 3);
        QCOMPARE(rs->PercentPosition(), 100.0);
        QVERIFY(rs->setPercentPosition(50));
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));
        QVERIFY(rs->Move(2));
        QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("d"));
        QVERIFY(rs->Move(5));
        QVERIFY(rs->EOF());
        QCOMPARE(rs->AbsolutePosition(), -1);
        QCOMPARE(rs->PercentPosition(), 0.0);
        QVERIFY(!rs->setAbsolutePosition(4));
        QCOMPARE(rs->lastError().number, int(Err::InvalidArgument));
    }

    void otherCursorsEditsAreSeenInsertsOnlyAfterRequery()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b")});
        auto monitor = Recordset::open(QStringLiteral("quorvex.dat"), Statements::monitorDevices());
        auto editor =
            Recordset::open(QStringLiteral("quorvex.dat"), Statements::devicesNamed(QStringLiteral("*")));
        QVERIFY(monitor && editor);
        QCOMPARE(monitor->database(), editor->database()); // one connection per file
        QCOMPARE(monitor->Fields(QStringLiteral("Status")), QVariant());

        QVERIFY(editor->Edit());
        QVERIFY(editor->setField(QStringLiteral("Status"), QStringLiteral("Dead")));
        QVERIFY(editor->Update());
        QCOMPARE(monitor->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));

        QVERIFY(editor->AddNew());
        editor->setField(QStringLiteral("DeviceName"), QStringLiteral("c"));
        QVERIFY(editor->Update());
        QCOMPARE(monitor->RecordCount(), 2);
        QVERIFY(monitor->Requery());
        QCOMPARE(monitor->RecordCount(), 3);

        // A row that another cursor deleted reads as deleted, without harm.
        QVERIFY(monitor->MoveLast());
        QVERIFY(editor->setBookmark(editor->LastModified()));
        QVERIFY(editor->Delete());
        QVERIFY(monitor->Fields(QStringLiteral("DeviceName")).isNull());
        QCOMPARE(monitor->lastError().number, int(Err::RecordDeleted));
        QVERIFY(!monitor->Edit());
        QCOMPARE(monitor->lastError().number, int(Err::RecordDeleted));
        QVERIFY(monitor->MoveFirst());
        QCOMPARE(monitor->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("a"));
    }

    void rowsReadWithTheKeysOrAFindStayCurrent()
    {
        // A statement that names its columns, and a find, read rows before anyone asks for them; what
        // is saved afterwards, by this program or another, must still be what the cursor shows.
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")});
        auto list = Recordset::open(QStringLiteral("quorvex.dat"), Statements::listDevicesOfType(1));
        auto all = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        auto editor = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(list && all && editor);
        QCOMPARE(list->fieldNames(), (QStringList{"DeviceName", "DeviceIP", "Status"}));

        QVERIFY(editor->Move(1));
        QVERIFY(editor->Edit());
        QVERIFY(editor->setField(QStringLiteral("Status"), QStringLiteral("Dead")));
        QVERIFY(editor->Update());
        QVERIFY(list->MoveNext());
        QCOMPARE(list->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));

        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open("quorvex.dat", &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "UPDATE Domain1 SET DeviceName = 'c2' WHERE DeviceIP = '127.0.0.3'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        QVERIFY(list->MoveNext());
        QCOMPARE(list->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c2"));

        QCOMPARE(all->Fields(QStringLiteral("Status")), QVariant());
        QVERIFY(all->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.4"))));
        QCOMPARE(all->AbsolutePosition(), 3);
        QCOMPARE(all->Fields(QStringLiteral("Status")), QVariant());
        QCOMPARE(sqlite3_exec(other, "UPDATE Domain1 SET Status = 'Alive' WHERE DeviceIP = '127.0.0.4'", nullptr,
                              nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(other);
        QVERIFY(all->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.4"))));
        QCOMPARE(all->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Alive"));
        QVERIFY(all->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.2"))));
        QVERIFY(editor->Edit());
        QVERIFY(editor->setField(QStringLiteral("DeviceName"), QStringLiteral("b2")));
        QVERIFY(editor->Update());
        QCOMPARE(all->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b2"));
        QCOMPARE(all->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));
        // From the row a find landed on, the walk goes on both ways.
        QVERIFY(all->MovePrevious());
        QCOMPARE(all->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("a"));
        QVERIFY(all->Move(2));
        QCOMPARE(all->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("c2"));
    }

    void manySelectionsShareTheConnection()
    {
        // More different statements than the connection keeps prepared: the oldest cursors go on.
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        std::vector<std::unique_ptr<Recordset>> cursors;
        for (int i = 0; i < 300; ++i) {
            Statement s = Statements::allDevices();
            s.filter = QStringLiteral("DeviceID > ? - %1").arg(i);
            s.values = {i};
            auto rs = Recordset::open(QStringLiteral("quorvex.dat"), s);
            QVERIFY(rs);
            QCOMPARE(rs->RecordCount(), 3);
            QCOMPARE(rs->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("a"));
            cursors.push_back(std::move(rs));
        }
        Recordset &first = *cursors.front();
        QVERIFY(first.MoveLast());
        QCOMPARE(first.Fields(QStringLiteral("DeviceIP")).toString(), QStringLiteral("127.0.0.3"));
        QVERIFY(first.FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.2"))));
        QCOMPARE(first.Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("b"));
        QVERIFY(first.Requery());
        QCOMPARE(first.RecordCount(), 3);
    }

    void heldWritesAreSavedOnTheNextTurn()
    {
        // A burst of saves held in one transaction: another program sees them once the event loop has
        // turned, before anyone begins a transaction of their own, and when the file is closed.
        makeInventory({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open("quorvex.dat", &other), SQLITE_OK);
        auto statusSeenByOther = [other](const char *address) {
            sqlite3_stmt *q = nullptr;
            sqlite3_prepare_v2(other, "SELECT ifnull(Status, '') FROM Domain1 WHERE DeviceIP = ?", -1, &q, nullptr);
            sqlite3_bind_text(q, 1, address, -1, SQLITE_STATIC);
            QString status;
            if (sqlite3_step(q) == SQLITE_ROW)
                status = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(q, 0)));
            sqlite3_finalize(q);
            return status;
        };
        auto setStatus = [](Recordset &rs, int row, const QString &status) {
            QVERIFY(rs.MoveFirst() && rs.Move(row));
            QVERIFY(rs.Edit() && rs.setField(QStringLiteral("Status"), status) && rs.Update());
        };
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(rs);
        auto db = rs->database();

        // Held until the next turn.
        db->holdWrites();
        setStatus(*rs, 0, QStringLiteral("Alive"));
        setStatus(*rs, 1, QStringLiteral("Dead"));
        QCOMPARE(rs->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));
        QCOMPARE(statusSeenByOther("127.0.0.1"), QString());
        QTRY_COMPARE(statusSeenByOther("127.0.0.2"), QStringLiteral("Dead"));
        QCOMPARE(statusSeenByOther("127.0.0.1"), QStringLiteral("Alive"));
        QVERIFY(sqlite3_get_autocommit(db->handle()));

        // Committed first by whoever begins a transaction of their own.
        db->holdWrites();
        setStatus(*rs, 2, QStringLiteral("Dying"));
        QVERIFY(db->commitHeldWrites());
        QCOMPARE(sqlite3_exec(db->handle(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(db->handle(), "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        QCOMPARE(statusSeenByOther("127.0.0.3"), QStringLiteral("Dying"));

        // Saves the engine rolled back by itself are reported, not taken for saved.
        QStringList failures;
        db->holdWrites([&failures](const StoreError &error) { failures << error.text; });
        setStatus(*rs, 2, QStringLiteral("Alive"));
        QCOMPARE(sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!db->commitHeldWrites());
        QCOMPARE(failures.size(), 1);
        QVERIFY2(failures.front().contains(QStringLiteral("rolled back")), qPrintable(failures.front()));
        QCOMPARE(statusSeenByOther("127.0.0.3"), QStringLiteral("Dying"));

        // Saved when the last cursor lets the file go, without a turn of the event loop.
        db->holdWrites();
        setStatus(*rs, 0, QStringLiteral("Dead"));
        rs.reset();
        QCOMPARE(db.use_count(), 1L);
        db.reset();
        QCOMPARE(statusSeenByOther("127.0.0.1"), QStringLiteral("Dead"));
        sqlite3_close(other);
    }

    void editsWalkThroughManyRows()
    {
        // More rows than one read-ahead window, edited behind the walking cursor's back.
        QString error;
        QVERIFY(dbtool::createEmpty(QStringLiteral("quorvex.dat"), true, &error));
        auto writer = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        for (int i = 0; i < 300; ++i) {
            writer->AddNew();
            writer->setField(QStringLiteral("DeviceName"),
                             QStringLiteral("d%1").arg(i, 3, 10, QLatin1Char('0')));
            QVERIFY(writer->Update());
        }
        auto walker = Recordset::open(QStringLiteral("quorvex.dat"), Statements::monitorDevicesOrdered());
        QVERIFY(writer->Requery());
        int seen = 0;
        for (; !walker->EOF(); walker->MoveNext(), writer->MoveNext()) {
            QCOMPARE(walker->Fields(QStringLiteral("DeviceName")).toString(),
                     QStringLiteral("d%1").arg(seen, 3, 10, QLatin1Char('0')));
            if (seen + 1 < 300) {
                // The next row changes before the walker gets there.
                writer->MoveNext();
                writer->Edit();
                writer->setField(QStringLiteral("Status"), QStringLiteral("Alive"));
                QVERIFY(writer->Update());
                writer->MovePrevious();
            }
            if (seen > 0)
                QCOMPARE(walker->Fields(QStringLiteral("Status")).toString(), QStringLiteral("Alive"));
            ++seen;
        }
        QCOMPARE(seen, 300);
        for (int i = 0; i < 150; ++i)
            QVERIFY(walker->MovePrevious());
        QCOMPARE(walker->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("d150"));
    }

    void refusedValues_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("number");
        QTest::newRow("too long name") << QStringLiteral("DeviceIP")
                                       << QVariant(QString(21, QLatin1Char('1'))) << int(Err::FieldTooSmall);
        QTest::newRow("too long status")
            << QStringLiteral("InTestQue") << QVariant(QStringLiteral("Yes, please!"))
            << int(Err::FieldTooSmall);
        QTest::newRow("not a number")
            << QStringLiteral("PubID") << QVariant(QStringLiteral("twelve")) << int(Err::TypeConversion);
        QTest::newRow("beyond long integer")
            << QStringLiteral("PubID") << QVariant(qlonglong(1) << 40) << int(Err::TypeConversion);
    }

    void refusedValues()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, value);
        QFETCH(int, number);
        makeInventory({QStringLiteral("a")});
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        const QVariant before = rs->Fields(column);
        QVERIFY(rs->Edit());
        QVERIFY(rs->setField(column, value));
        QVERIFY(!rs->Update());
        QCOMPARE(rs->lastError().number, number);
        QVERIFY(rs->lastError().text.contains(column));
        QVERIFY(rs->CancelUpdate());
        QVERIFY(rs->Requery());
        QCOMPARE(rs->Fields(column), before);
    }

    void valuesTheProgramWritesFit()
    {
        makeInventory({QStringLiteral("a")});
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(rs->Edit());
        // The longest failure text the monitor composes: a full address and a 12-hour time suffix.
        const QString message = QStringLiteral("Device Error -> 255.255.255.255 11:59:59 PM12/31/2026");
        QVERIFY(message.size() > 50);
        rs->setField(QStringLiteral("Message"), message);
        rs->setField(QStringLiteral("Status"), QStringLiteral("Skipped.."));
        rs->setField(QStringLiteral("PubID"), QStringLiteral("12"));
        rs->setField(QStringLiteral("Checked"), true);
        QVERIFY2(rs->Update(), qPrintable(rs->lastError().text));
        QCOMPARE(rs->Fields(QStringLiteral("Message")).toString(), message);
        QCOMPARE(rs->Fields(QStringLiteral("PubID")), QVariant(qlonglong(12)));
        QCOMPARE(rs->Fields(QStringLiteral("Checked")), QVariant(true));
    }

    void notAnInventory()
    {
        QFile file(QStringLiteral("quorvex.dat"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just some text\nnot a database at all\n");
        file.close();
        StoreError error;
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices(), &error);
        QVERIFY(!rs);
        QCOMPARE(error.number, int(Err::UnrecognizedFormat));
        QCOMPARE(testsupport::readLatin1(QStringLiteral("quorvex.dat")),
                 QStringLiteral("just some text\nnot a database at all\n"));
    }

    void aReplacedFileIsOpenedAfresh()
    {
        makeInventory({QStringLiteral("old")});
        auto before = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QString error;
        QVERIFY2(dbtool::createDemo(QStringLiteral("quorvex.dat"), true, &error), qPrintable(error));
        auto after = Recordset::open(QStringLiteral("quorvex.dat"), Statements::allDevices());
        QVERIFY(after->database() != before->database());
        QCOMPARE(after->RecordCount(), 22);
        QCOMPARE(before->RecordCount(), 1);
    }

    void descriptionAndHooks()
    {
        makeInventory({QStringLiteral("a"), QStringLiteral("b")});
        auto rs =
            Recordset::open(QStringLiteral("quorvex.dat"), Statements::table(QStringLiteral("Domain1")));
        QCOMPARE(rs->Name(), QStringLiteral("Domain1"));
        QVERIFY(rs->DateCreated().isValid());
        QVERIFY(rs->LastUpdated().isValid());
        QVERIFY(rs->LockEdits());
        QStringList calls;
        bool allow = true;
        rs->setHooks({[&](int action) {
                          calls << QStringLiteral("before %1").arg(action);
                          return allow;
                      },
                      [&] {
                          calls << QStringLiteral("after ") +
                                       rs->Fields(QStringLiteral("DeviceName")).toString();
                      }});
        rs->MoveNext();
        rs->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.1")));
        allow = false;
        QVERIFY(!rs->MoveFirst());
        QCOMPARE(calls, (QStringList{QStringLiteral("before 3"), QStringLiteral("after b"),
                                     QStringLiteral("before 8"), QStringLiteral("after a"),
                                     QStringLiteral("before 1")}));
    }

    void letterCaseIsIgnoredInEveryScript()
    {
        // A file written before the store's NOCASE knew more than A-Z: its name index is in SQLite's own
        // NOCASE order, and it still says user_version 1.
        QVERIFY(dbtool::createEmpty(QStringLiteral("old.dat"), false));
        {
            sqlite3 *db = nullptr;
            QCOMPARE(sqlite3_open("old.dat", &db), SQLITE_OK);
            QCOMPARE(
                sqlite3_exec(db,
                             "INSERT INTO DomainInfo (DomainName) VALUES ('ZÜRICH west'), ('Zürich east'), "
                             "('Zug'), ('Ärger'); PRAGMA user_version = 1;",
                             nullptr, nullptr, nullptr),
                SQLITE_OK);
            sqlite3_close(db);
        }
        auto names = [](const Statement &statement) {
            QStringList found;
            auto rs = Recordset::open(QStringLiteral("old.dat"), statement);
            for (; rs && !rs->EOF(); rs->MoveNext())
                found << rs->Fields(QStringLiteral("DomainName")).toString();
            return found;
        };
        QCOMPARE(names(Statements::domainsNamed(QStringLiteral("*"))),
                 (QStringList{QStringLiteral("Zug"), QStringLiteral("Zürich east"),
                              QStringLiteral("ZÜRICH west"), QStringLiteral("Ärger")}));
        // Equality through the (rebuilt) index.
        QCOMPARE(names(Statements::domainDetail(QStringLiteral("zürich WEST"))),
                 QStringList{QStringLiteral("ZÜRICH west")});
        QCOMPARE(names(Statements::domainDetail(QStringLiteral("ärger"))),
                 QStringList{QStringLiteral("Ärger")});
        auto rs = Recordset::open(QStringLiteral("old.dat"), Statements::table(QStringLiteral("DomainInfo")));
        QVERIFY(rs->FindFirst({QStringLiteral("DomainName"), QStringLiteral("ZÜRICH EAST")}));
        QVERIFY(!rs->NoMatch());
        QCOMPARE(rs->Fields(QStringLiteral("DomainName")).toString(), QStringLiteral("Zürich east"));
        rs.reset();

        // The file stays an ordinary SQLite file that any tool reads; the index was rebuilt once.
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open("old.dat", &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "SELECT (SELECT count(*) FROM DomainInfo), (SELECT user_version FROM "
                                    "pragma_user_version)",
                                    -1, &statement, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(statement), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(statement, 0), 4);
        QCOMPARE(sqlite3_column_int(statement, 1), store::SchemaVersion);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

QTEST_MAIN(tst_Recordset)
#include "tst_recordset.moc"
