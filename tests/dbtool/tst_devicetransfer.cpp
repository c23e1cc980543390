#include "dbtool/DbTool.h"
#include "store/DeviceTransfer.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QProcess>
#include <QtTest>
#include <sqlite3.h>

using namespace store;

namespace {

// An inventory opened as quorvex-db opens it, closed at the end of the scope.
struct Inventory
{
    explicit Inventory(const QString &path) : db(transfer::openInventory(path, &error)) {}
    ~Inventory() { sqlite3_close(db); }
    Inventory(const Inventory &) = delete;
    Inventory &operator=(const Inventory &) = delete;
    QString error;
    sqlite3 *db;
};

// Every device row as the export's columns give it, in the store's order ("<null>" for Null).
QList<QStringList> deviceRows(const QString &path, const QString &where = {})
{
    sqlite3 *db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    const QString sql = QStringLiteral("SELECT %1 FROM Domain1 %2 ORDER BY DeviceID")
                            .arg(transfer::deviceColumns().join(QStringLiteral(", ")), where);
    sqlite3_stmt *statement = nullptr;
    QList<QStringList> rows;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            QStringList row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i)
                row << (sqlite3_column_type(statement, i) == SQLITE_NULL
                            ? QStringLiteral("<null>")
                            : QString::fromUtf8(
                                  reinterpret_cast<const char *>(sqlite3_column_text(statement, i))));
            rows << row;
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList reportLines(const transfer::Report &report)
{
    QStringList lines;
    for (const transfer::Refusal &r : report.refused)
        lines << QStringLiteral("%1: %2").arg(r.line).arg(r.why);
    return lines;
}

struct Run
{
    int status = -1;
    QString out, err;
};

Run dbTool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVEX_DB_TOOL), arguments);
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

transfer::Report importCsvText(const QString &inventory, const QByteArray &text,
                               std::optional<qint64> pubId = std::nullopt)
{
    Inventory db(inventory);
    const transfer::CsvSource source = transfer::readCsv(text);
    QString why;
    const std::vector<int> mapping = transfer::csvMapping(source.header, {}, &why);
    if (!why.isEmpty()) {
        transfer::Report failed;
        failed.error = why;
        return failed;
    }
    return transfer::importCsv(db.db, source, mapping, pubId);
}

} // namespace

// Devices in and out of an inventory: the CSV reader and writer, the checks of an import, nmap's XML,
// and the quorvex-db commands that run them.
class tst_DeviceTransfer : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    // An empty inventory with one device at 127.0.0.1 and two types.
    void makeInventory()
    {
        QString error;
        QVERIFY2(dbtool::createEmpty(QStringLiteral("inv.dat"), false, &error), qPrintable(error));
        sqlite3 *db = nullptr;
        sqlite3_open("inv.dat", &db);
        QCOMPARE(
            sqlite3_exec(db,
                         // A new inventory has one type, "Unsorted": it becomes the routers.
                         "UPDATE Devices SET DeviceName = 'Routers' WHERE PubID = 1;"
                         "INSERT INTO Devices (DeviceName) VALUES ('Printers');"
                         "INSERT INTO Domain1 (DeviceName, DeviceIP, PubID) VALUES ('core', '127.0.0.1', 1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        makeInventory();
    }
    void cleanup() { m_folder.reset(); }

    void readsRecords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records"); // "line|cell|cell..." or "line!problem"
        QTest::newRow("plain, LF") << "a,b\nc,d\n" << QStringList{"1|a|b", "2|c|d"};
        QTest::newRow("CR LF, no end") << "a,b\r\nc,d" << QStringList{"1|a|b", "2|c|d"};
        QTest::newRow("empty cells") << ",,\n" << QStringList{"1|||"};
        QTest::newRow("blank lines skipped") << "a\n\n\r\nb\n" << QStringList{"1|a", "4|b"};
        QTest::newRow("quoted delimiter and quote") << "\"x, \"\"y\"\"\",z\n" << QStringList{"1|x, \"y\"|z"};
        QTest::newRow("line end inside quotes keeps the count") << "\"two\r\nlines\",a\nb,c\n"
                                                                << QStringList{"1|two\r\nlines|a", "3|b|c"};
        QTest::newRow("quote never closed")
            << "a\n\"open,b\nc\n"
            << QStringList{"1|a", "2!a quote opened on this line is never closed"};
        QTest::newRow("text after closing quote")
            << "\"a\"b,c\nd\n"
            << QStringList{"1!text follows the closing quote of cell 1", "2|d"};
    }
    void readsRecords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        csv::Reader reader(text, QLatin1Char(','));
        csv::Record record;
        QStringList got;
        while (reader.next(&record))
            got << (record.problem.isEmpty()
                        ? QString::number(record.line) + QLatin1Char('|') +
                              record.cells.join(QLatin1Char('|'))
                        : QString::number(record.line) + QLatin1Char('!') + record.problem);
        QCOMPARE(got, records);
    }

    void guessesDelimiterAndEncoding()
    {
        QCOMPARE(csv::guessDelimiter(u"Name;IP;\"a,b,c\"\nx,y,z,w"), QLatin1Char(';'));
        QCOMPARE(csv::guessDelimiter(u"Name\tIP\n"), QLatin1Char('\t'));
        QCOMPARE(csv::guessDelimiter(u"Name"), QLatin1Char(','));
        // UTF-8 with its byte-order mark, and Latin-1 from an older spreadsheet.
        QCOMPARE(csv::decode(QByteArray("\xEF\xBB\xBFZ\xC3\xBCrich")), QStringLiteral("Zürich"));
        QCOMPARE(csv::decode(QByteArray("Z\xFCrich")), QStringLiteral("Zürich"));
    }

    void neutralisesFormulaCells_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("plain") << "router"
                               << "router";
        QTest::newRow("equals") << "=cmd|' /C calc'!A0"
                                << "'=cmd|' /C calc'!A0";
        QTest::newRow("plus") << "+1+1"
                              << "'+1+1";
        QTest::newRow("minus") << "-2"
                               << "'-2";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "\"'\r=1\"";
        QTest::newRow("formula with comma, quoted") << "=HYPERLINK(\"http://x\",\"y\")"
                                                    << "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\"";
        QTest::newRow("apostrophe already there") << "'=x"
                                                  << "''=x";
        QTest::newRow("apostrophe, no formula") << "'quoted"
                                                << "'quoted";
        QTest::newRow("minus inside") << "a-b"
                                      << "a-b";
        QTest::newRow("empty") << ""
                               << "";
    }
    void neutralisesFormulaCells()
    {
        QFETCH(QString, value);
        QFETCH(QString, written);
        QCOMPARE(csv::writeCell(value), written);
        // Read back as an import reads it, the value is what it was.
        const QString line = written + QStringLiteral(",end\r\n");
        csv::Reader reader(line, QLatin1Char(','));
        csv::Record record;
        QVERIFY(reader.next(&record));
        QCOMPARE(csv::restoreCell(record.cells.value(0)), value);
    }

    void refusesBadLines_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("report");
        const QByteArray good = "ok,10.0.0.1,Lab,2,Yes\n";
        QTest::newRow("too long for its column")
            << good + "long,10.0.0.2," + QByteArray(51, 'x') + ",2,No\n"
            << QStringList{"3: DeviceLocation is 51 characters long, more than the 50 it holds"};
        QTest::newRow("width counts characters, not bytes")
            << good + "wide,10.0.0.2," + QString(50, QChar(0x00FC)).toUtf8() + ",2,No\n"
            << QStringList{};
        QTest::newRow("bad addresses")
            << good + "a,300.1.1.1,,,\nb,10.0.0,,,\nc,010.0.0.3,,,\nd,router.example,,,\ne,,,,\n"
            << QStringList{
                   "3: \"300.1.1.1\" is not an IPv4 address (four numbers 0 to 255 with dots, such as "
                   "10.1.2.3)",
                   "4: \"10.0.0\" is not an IPv4 address (four numbers 0 to 255 with dots, such as 10.1.2.3)",
                   "5: \"010.0.0.3\" is not an IPv4 address (four numbers 0 to 255 with dots, such as "
                   "10.1.2.3)",
                   "6: \"router.example\" is not an IPv4 address (four numbers 0 to 255 with dots, such as "
                   "10.1.2.3)",
                   "7: it has no address (DeviceIP is empty)"};
        QTest::newRow("already in the inventory")
            << good + "again, 127.0.0.1 ,,,\n"
            << QStringList{"3: 127.0.0.1 is already in the inventory (device \"core\")"};
        QTest::newRow("twice in the file") << good + "twin,10.0.0.1,,,\n"
                                           << QStringList{"3: 10.0.0.1 is already on line 2"};
        QTest::newRow("cells missing or extra") << good + "short,10.0.0.5\nlong,10.0.0.6,,,,\n"
                                                << QStringList{"3: it has 2 cells where the header has 5",
                                                               "4: it has 6 cells where the header has 5"};
        QTest::newRow("number and yes/no columns")
            << good + "n,10.0.0.7,,two,\ny,10.0.0.8,,,maybe\nbig,10.0.0.9,,9999999999,\n"
            << QStringList{"3: PubID takes a whole number, not \"two\"",
                           "4: Checked takes Yes or No, not \"maybe\"",
                           "5: PubID takes a whole number, not \"9999999999\""};
        QTest::newRow("several faults of one line")
            << good + QByteArray(256, 'n') + ",10.0.0.2,,x,\n"
            << QStringList{
                   "3: DeviceName is 256 characters long, more than the 255 it holds; PubID takes a whole "
                   "number, not \"x\""};
        QTest::newRow("quote never closed") << good + "\"open,10.0.0.3,,,\n"
                                            << QStringList{"3: a quote opened on this line is never closed"};
        QTest::newRow("all good, blank lines and empty records skipped")
            << good + "\n,,,,\nsecond,10.0.0.2,,,no\n"
            << QStringList{};
    }
    void refusesBadLines()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, report);
        const transfer::Report result = importCsvText(
            QStringLiteral("inv.dat"), "DeviceName,DeviceIP,DeviceLocation,PubID,Checked\n" + body);
        QVERIFY2(result.error.isEmpty(), qPrintable(result.error));
        QCOMPARE(reportLines(result), report);
        const int added = int(deviceRows(QStringLiteral("inv.dat")).size()) - 1;
        if (report.isEmpty()) {
            QCOMPARE(result.imported, added);
            QVERIFY(added > 0);
        } else {
            // Nothing half-imported: not even the good first line.
            QCOMPARE(result.imported, 0);
            QCOMPARE(added, 0);
        }
    }

    void newDevicesTakeTheEditorsValues()
    {
        // Headers by their captions; a column no device field matches is left out.
        const transfer::Report report =
            importCsvText(QStringLiteral("inv.dat"),
                          "Name,IP Address,Ser#,Colour\nfirst,10.0.0.1,S1,red\n,10.0.0.2,,blue\n", 2);
        QVERIFY2(report.ok(), qPrintable(reportLines(report).join('\n') + report.error));
        QCOMPARE(report.imported, 2);
        const QList<QStringList> rows =
            deviceRows(QStringLiteral("inv.dat"), QStringLiteral("WHERE DeviceID > 1"));
        const QStringList &columns = transfer::deviceColumns();
        auto at = [&](int row, const char *column) {
            return rows[row][columns.indexOf(QLatin1String(column))];
        };
        QCOMPARE(at(0, "DeviceName"), QStringLiteral("first"));
        QCOMPARE(at(0, "DeviceSer"), QStringLiteral("S1"));
        QCOMPARE(at(0, "PubID"), QStringLiteral("2"));
        QCOMPARE(at(0, "DeviceType"), QStringLiteral("2"));
        QCOMPARE(at(0, "DeviceMake"), QStringLiteral("N/A"));
        QCOMPARE(at(0, "InTestQue"), QStringLiteral("No"));
        QCOMPARE(at(0, "Status"), QStringLiteral("Not Tested"));
        QCOMPARE(at(0, "Message"), QStringLiteral("Not Tested"));
        // An empty name becomes the address, so that every name statement finds the device.
        QCOMPARE(at(1, "DeviceName"), QStringLiteral("10.0.0.2"));
        // A mapped but empty cell is Null.
        QCOMPARE(at(1, "DeviceSer"), QStringLiteral("<null>"));
    }

    void mapsColumns_data()
    {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<QStringList>("overrides"); // "header=column"
        QTest::addColumn<QStringList>("mapped");    // the column each header goes to, "" for none
        QTest::addColumn<QString>("error");
        QTest::newRow("by name and caption")
            << QStringList{"deviceip", "Device Name", "Vendor", "x"} << QStringList{}
            << QStringList{"DeviceIP", "DeviceName", "DeviceMFG", ""} << QString();
        QTest::newRow("first of two names counts")
            << QStringList{"IP", "Address"} << QStringList{} << QStringList{"DeviceIP", ""} << QString();
        QTest::newRow("override wins over a header")
            << QStringList{"host", "addr", "IP"} << QStringList{"addr=DeviceIP", "IP=Description"}
            << QStringList{"DeviceName", "DeviceIP", "Description"} << QString();
        QTest::newRow("left out") << QStringList{"IP", "Name"} << QStringList{"name="}
                                  << QStringList{"DeviceIP", ""} << QString();
        QTest::newRow("no address") << QStringList{"Name"} << QStringList{} << QStringList{"DeviceName"}
                                    << "no column goes to DeviceIP, the device's address";
        QTest::newRow("unknown header") << QStringList{"IP"} << QStringList{"Nom=DeviceName"} << QStringList{}
                                        << "the file has no column \"Nom\"; its columns are: IP";
        QTest::newRow("password") << QStringList{"IP", "pw"} << QStringList{"pw=Password"} << QStringList{}
                                  << "Password cannot be imported";
        QTest::newRow("two to one") << QStringList{"a", "b"} << QStringList{"a=DeviceIP", "b=deviceip"}
                                    << QStringList{"DeviceIP", "DeviceIP"}
                                    << "the columns \"a\" and \"b\" both go to DeviceIP";
    }
    void mapsColumns()
    {
        QFETCH(QStringList, header);
        QFETCH(QStringList, overrides);
        QFETCH(QStringList, mapped);
        QFETCH(QString, error);
        QList<std::pair<QString, QString>> pairs;
        for (const QString &o : overrides)
            pairs.append({o.section('=', 0, 0), o.section('=', 1)});
        QString why;
        const std::vector<int> mapping = transfer::csvMapping(header, pairs, &why);
        QCOMPARE(why, error);
        QStringList got;
        for (int m : mapping)
            got << (m < 0 ? QString() : transfer::deviceColumns()[m]);
        QCOMPARE(got, mapped);
    }

    void exportAndImportGiveTheSameRows()
    {
        QString error;
        QVERIFY(dbtool::createDemo(QStringLiteral("demo.dat"), false, &error));
        // Values a spreadsheet would run, quotes, commas, line ends and non-Latin text survive the trip.
        sqlite3 *db = nullptr;
        sqlite3_open("demo.dat", &db);
        QCOMPARE(sqlite3_exec(db,
                              "UPDATE Domain1 SET Description = '=HYPERLINK(\"http://x.test\",\"go\")', "
                              "DeviceName = '-rtr, \"main\"', Comments = 'two' || char(13,10) || 'lines', "
                              "UserName = '@someone', JackID = 'Zürich ☎', Checked = 1 WHERE DeviceID = 2;"
                              "UPDATE Domain1 SET Status = NULL, Message = '' WHERE DeviceID = 3",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);
        QByteArray csvBytes;
        {
            Inventory demo(QStringLiteral("demo.dat"));
            QBuffer buffer(&csvBytes);
            buffer.open(QIODevice::WriteOnly);
            QCOMPARE(transfer::exportCsv(demo.db, std::nullopt, &buffer, &error), 22);
        }
        QVERIFY(csvBytes.contains("\"'=HYPERLINK(\"\"http://x.test\"\",\"\"go\"\")\""));
        QVERIFY(csvBytes.contains("\"'-rtr, \"\"main\"\"\""));
        QVERIFY(csvBytes.contains(",'@someone,"));
        QVERIFY(csvBytes.contains("Zürich ☎"));
        QVERIFY(csvBytes.startsWith("DeviceName,DeviceIP,PubID,"));
        QVERIFY(csvBytes.endsWith("\r\n"));

        QVERIFY(dbtool::createEmpty(QStringLiteral("copy.dat"), false, &error));
        const transfer::Report report = importCsvText(QStringLiteral("copy.dat"), csvBytes);
        QVERIFY2(report.ok(), qPrintable(reportLines(report).join('\n') + report.error));
        QCOMPARE(report.imported, 22);
        QList<QStringList> before = deviceRows(QStringLiteral("demo.dat"));
        // An empty text and Null both leave an empty cell: the copy holds Null.
        before[2][transfer::deviceColumns().indexOf(QStringLiteral("Message"))] = QStringLiteral("<null>");
        QCOMPARE(deviceRows(QStringLiteral("copy.dat")), before);

        // One type only.
        QByteArray printers;
        Inventory demo(QStringLiteral("demo.dat"));
        QBuffer buffer(&printers);
        buffer.open(QIODevice::WriteOnly);
        QCOMPARE(transfer::exportCsv(demo.db, 3, &buffer, &error), 4);
        QCOMPARE(printers.count("\r\n"), 5);
    }

    void findsDeviceTypes()
    {
        Inventory db(QStringLiteral("inv.dat"));
        QString error;
        QCOMPARE(transfer::findDeviceType(db.db, QStringLiteral("printers"), &error),
                 std::optional<qint64>(2));
        QCOMPARE(transfer::findDeviceType(db.db, QStringLiteral("1"), &error), std::optional<qint64>(1));
        QCOMPARE(transfer::findDeviceType(db.db, QStringLiteral("Scanners"), &error), std::nullopt);
        QCOMPARE(
            error,
            QStringLiteral("there is no device type \"Scanners\"; the types are: Routers (1), Printers (2)"));
        sqlite3_exec(db.db, "INSERT INTO Devices (DeviceName) VALUES ('ROUTERS')", nullptr, nullptr, nullptr);
        QCOMPARE(transfer::findDeviceType(db.db, QStringLiteral("Routers"), &error), std::nullopt);
        QVERIFY2(error.contains(QStringLiteral("numbers 1, 3")), qPrintable(error));
    }

    void readsNmapHosts()
    {
        QFile file(QStringLiteral(QUORVEX_FIXTURES_DIR "/nmap-ports.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const nmap::Scan scan = nmap::read(&file);
        QVERIFY2(scan.error.isEmpty(), qPrintable(scan.error));
        QCOMPARE(scan.hosts.size(), size_t(5)); // the hint before the first host is not one
        const nmap::Host &gateway = scan.hosts[0];
        QCOMPARE(gateway.line, 15);
        QVERIFY(gateway.up);
        QCOMPARE(gateway.ipv4, QStringLiteral("192.0.2.1"));
        QCOMPARE(gateway.name, QStringLiteral("gw.example.test"));
        QCOMPARE(gateway.vendor, QStringLiteral("Intel Corporate"));
        QCOMPARE(gateway.openPorts, (QStringList{"22/tcp ssh", "80/tcp http"}));
        QCOMPARE(scan.hosts[1].openPorts, QStringList{"9100/tcp"});
        QVERIFY(!scan.hosts[2].up);

        Inventory db(QStringLiteral("inv.dat"));
        const transfer::Report report = transfer::importNmap(db.db, scan, 1);
        QCOMPARE(reportLines(report),
                 (QStringList{"39: the host has no IPv4 address (only 2001:db8::7)",
                              "45: DeviceName is 292 characters long, more than the 255 it holds"}));
        QCOMPARE(report.imported, 0);
        QCOMPARE(deviceRows(QStringLiteral("inv.dat")).size(), 1);
    }

    void importsNmapVendorAndPorts()
    {
        // The fixture without its two faulty hosts.
        QFile file(QStringLiteral(QUORVEX_FIXTURES_DIR "/nmap-ports.xml"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        nmap::Scan scan = nmap::read(&file);
        scan.hosts.erase(scan.hosts.begin() + 3, scan.hosts.end());
        Inventory db(QStringLiteral("inv.dat"));
        const transfer::Report report = transfer::importNmap(db.db, scan, 2);
        QVERIFY(report.ok());
        QCOMPARE(report.imported, 2);
        QCOMPARE(report.skipped, 1);
        const QList<QStringList> rows =
            deviceRows(QStringLiteral("inv.dat"), QStringLiteral("WHERE DeviceID > 1"));
        const QStringList &c = transfer::deviceColumns();
        QCOMPARE(rows[0][c.indexOf("DeviceName")], QStringLiteral("gw.example.test"));
        QCOMPARE(rows[0][c.indexOf("DeviceMFG")], QStringLiteral("Intel Corporate"));
        QCOMPARE(rows[0][c.indexOf("Comments")], QStringLiteral("Open ports: 22/tcp ssh, 80/tcp http"));
        QCOMPARE(rows[0][c.indexOf("PubID")], QStringLiteral("2"));
        QCOMPARE(rows[1][c.indexOf("DeviceName")], QStringLiteral("192.0.2.2"));
        QCOMPARE(rows[1][c.indexOf("DeviceMFG")], QStringLiteral("Hewlett Packard"));
        QCOMPARE(rows[1][c.indexOf("Comments")], QStringLiteral("Open ports: 9100/tcp"));
    }

    void refusesWhatIsNotNmap_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        QTest::newRow("CSV") << QByteArray("DeviceIP\n10.0.0.1\n") << "it is not XML";
        QTest::newRow("empty") << QByteArray() << "the file is empty";
        QTest::newRow("other XML") << QByteArray("<?xml version=\"1.0\"?><html><body/></html>")
                                   << "it is XML, but its root element is <html>, not nmap's <nmaprun>";
        QTest::newRow("cut off") << QByteArray(
                                        "<nmaprun><host><status state=\"up\"/><address addr=\"192.0.2.1\" "
                                        "addrtype=\"ipv4\"/>")
                                 << "the XML is damaged";
    }
    void refusesWhatIsNotNmap()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        const nmap::Scan scan = nmap::read(&buffer);
        QVERIFY2(scan.error.startsWith(error), qPrintable(scan.error));
        QVERIFY(scan.hosts.empty());
    }

    // A real `nmap -sn` in a network namespace of the test's own: three addresses answer, the rest of
    // the /28 lies behind a link where nobody answers; the names come from a hosts file of the test.
    void importsARealPingScan()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("nmap")).isEmpty())
            QFAIL("nmap is not installed (scripts/install-deps installs it)");
        writeFile(QStringLiteral("hosts"),
                  "127.0.0.1 localhost\n192.0.2.1 gw.test\n192.0.2.5 printer.test\n");
        const QString script = QStringLiteral(
            "mount --bind hosts /etc/hosts && ip link set lo up && "
            "ip link add q0 type veth peer name q1 && ip link set q0 up && ip link set q1 up && "
            "ip addr add 192.0.2.254/24 dev q0 && "
            "for a in 1 5 9; do ip addr add 192.0.2.$a/32 dev lo; done && "
            "nmap -v -sn --system-dns -oX scan.xml 192.0.2.0/28 >/dev/null");
        QProcess process;
        process.start(QStringLiteral("unshare"),
                      {QStringLiteral("-rnm"), QStringLiteral("sh"), QStringLiteral("-c"), script});
        QVERIFY(process.waitForFinished(50000));
        if (process.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("cannot run nmap in a network namespace of the test: ") +
                             QString::fromLocal8Bit(process.readAllStandardError())));
        const Run run =
            dbTool({QStringLiteral("import"), QStringLiteral("inv.dat"), QStringLiteral("--nmap"),
                    QStringLiteral("scan.xml"), QStringLiteral("--type"), QStringLiteral("Printers")});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("Imported 3 devices from scan.xml into inv.dat.\n"
                                         "Left out 13 hosts that nmap found down.\n"));
        const QList<QStringList> rows =
            deviceRows(QStringLiteral("inv.dat"), QStringLiteral("WHERE DeviceID > 1"));
        const QStringList &c = transfer::deviceColumns();
        QStringList found;
        for (const QStringList &row : rows)
            found << row[c.indexOf("DeviceIP")] + QLatin1Char(' ') + row[c.indexOf("DeviceName")] +
                         QLatin1Char(' ') + row[c.indexOf("PubID")];
        QCOMPARE(found,
                 (QStringList{"192.0.2.1 gw.test 2", "192.0.2.5 printer.test 2", "192.0.2.9 192.0.2.9 2"}));
    }

    void commandReportsAndExitStatus()
    {
        writeFile(QStringLiteral("bad.csv"), "Name,IP\nx,10.0.0.1\ny,10.0.0.256\nz,10.0.0.1\n");
        Run run = dbTool({"import", "inv.dat", "--csv", "bad.csv"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.out, QString());
        QCOMPARE(run.err,
                 QStringLiteral("bad.csv:3: \"10.0.0.256\" is not an IPv4 address (four numbers 0 to 255 "
                                "with dots, such as 10.1.2.3)\n"
                                "bad.csv:4: 10.0.0.1 is already on line 2\n"
                                "quorvex-db: refused 2 lines of bad.csv; nothing was imported.\n"));
        QCOMPARE(deviceRows(QStringLiteral("inv.dat")).size(), 1);

        // --map takes several pairs; a mapped-away column is left out and said so.
        writeFile(QStringLiteral("good.csv"), "Nom,Adresse,Lieu\nx,10.0.0.1,Lab\n");
        run = dbTool({"import", "inv.dat", "--csv", "good.csv", "--type", "routers", "--map",
                      "Nom=DeviceName", "Adresse=DeviceIP"});
        QCOMPARE(run.status, 0);
        QCOMPARE(
            run.out,
            QStringLiteral("Imported 1 device from good.csv into inv.dat.\nLeft out the columns: Lieu.\n"));
        QCOMPARE(deviceRows(QStringLiteral("inv.dat")).size(), 2);

        run = dbTool({"export", "inv.dat", "--csv", "out.csv", "--type", "Routers"});
        QCOMPARE(run.status, 0);
        QCOMPARE(run.out, QStringLiteral("Exported 2 devices to out.csv.\n"));
        run = dbTool({"export", "inv.dat", "--csv", "out.csv"});
        QCOMPARE(run.status, 1);
        QCOMPARE(run.err, QStringLiteral("quorvex-db: out.csv already exists; add --force to replace it.\n"));
        QCOMPARE(dbTool({"export", "inv.dat", "--csv", "out.csv", "--force"}).status, 0);
    }

    void commandRefusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error"); // the first line of standard error
        QTest::newRow("no source") << QStringList{"import", "inv.dat"} << 2
                                   << "quorvex-db: import needs either --csv CSVFILE or --nmap XMLFILE";
        QTest::newRow("both sources") << QStringList{"import", "inv.dat", "--csv", "a", "--nmap", "b"} << 2
                                      << "quorvex-db: import needs either --csv CSVFILE or --nmap XMLFILE";
        QTest::newRow("map without pair") << QStringList{"import", "inv.dat", "--csv", "a.csv", "--map"} << 2
                                          << "quorvex-db: --map needs COLUMN=FIELD";
        QTest::newRow("export without out")
            << QStringList{"export", "inv.dat"} << 2 << "quorvex-db: export needs --csv OUT";
        QTest::newRow("missing file") << QStringList{"import", "inv.dat", "--csv", "none.csv"} << 1
                                      << "quorvex-db: cannot read none.csv: no such file";
        QTest::newRow("the inventory as source")
            << QStringList{"import", "inv.dat", "--csv", "inv.dat"} << 1
            << "quorvex-db: inv.dat is the inventory itself, not a file to import.";
        QTest::newRow("its journal as target")
            << QStringList{"export", "inv.dat", "--csv", "inv.dat-wal"} << 1
            << "quorvex-db: inv.dat-wal is the inventory itself; choose another "
               "file for the export.";
        QTest::newRow("not an inventory")
            << QStringList{"import", "a.csv", "--csv", "a.csv"} << 1
            << "quorvex-db: a.csv is the inventory itself, not a file to import.";
        QTest::newRow("no inventory") << QStringList{"import", "none.dat", "--csv", "a.csv"} << 1
                                      << "quorvex-db: none.dat cannot serve as an inventory: The file";
        QTest::newRow("unknown type")
            << QStringList{"import", "inv.dat", "--csv", "a.csv", "--type", "Scanners"} << 1
            << "quorvex-db: there is no device type \"Scanners\"; the types are: Routers "
               "(1), Printers (2).";
        QTest::newRow("not nmap")
            << QStringList{"import", "inv.dat", "--nmap", "a.csv"} << 1
            << "quorvex-db: cannot import a.csv: it is not an nmap XML file: it is not XML";
        QTest::newRow("no address column")
            << QStringList{"import", "inv.dat", "--csv", "a.csv", "--map", "IP="} << 1
            << "quorvex-db: cannot import a.csv: no column goes to DeviceIP, the "
               "device's address.";
    }
    void commandRefusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, error);
        writeFile(QStringLiteral("a.csv"), "Name,IP\nx,10.0.0.1\n");
        const QList<QStringList> before = deviceRows(QStringLiteral("inv.dat"));
        const Run run = dbTool(arguments);
        QCOMPARE(run.status, status);
        QVERIFY2(run.err.startsWith(error), qPrintable(run.err));
        QCOMPARE(run.out, QString());
        QCOMPARE(deviceRows(QStringLiteral("inv.dat")), before);
    }
};

QTEST_GUILESS_MAIN(tst_DeviceTransfer)
#include "tst_devicetransfer.moc"
