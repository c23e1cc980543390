#include "DbTool.h"

#include "Channels.h"
#include "DeviceCommands.h"
#include "WatchCommand.h"
#include "store/Backup.h"
#include "store/HistoryStore.h"
#include "store/Like.h"
#include "store/Schema.h"

#include <cstdio>
#include <optional>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QVariant>
#include <sqlite3.h>

namespace dbtool {

namespace {

struct DemoDomain
{
    const char *name, *logDays, *logPath;
    bool logOption;
    const char *comPort, *interval, *pingTo, *pagerName;
    bool pagerOption;
    const char *pagerNumber, *domainDb;
};

const DemoDomain demoDomains[] = {
    {"Headquarters", "30", "logs/headquarters.log", true, "1", "5", "2", "Dana Whitfield", false, "5550142",
     "quorvex.dat"},
    {"North Warehouse", "14", "logs/warehouse.log", true, "2", "10", "2", "Luis Ortega", false, "5550178",
     "quorvex.dat"},
    {"Zolb's Network", "7", "logs/zolb.log", false, "1", "30", "3", "Mira Zolb", false, "5550199",
     "quorvex.dat"},
};

struct DemoType
{
    const char *name, *comments;
};

const DemoType demoTypes[] = {
    {"Routers", "Edge and core routers."},
    {"Servers", "File, mail, database and application servers."},
    {"Printers", "Network printers and print servers."},
    {"Terminal Servers", "Serial console servers for the racks."},
    {"Switches", "Managed switches in the wiring closets."},
    {"Workstations", "Desktop PCs that the help desk watches."},
};

struct DemoDevice
{
    const char *name;
    int host;  // 127.0.0.host
    int pubId; // 99 names no type row
    const char *type, *mfg, *make, *model, *location, *function;
    bool inQueue;
    const char *user, *dept, *title, *jack;
};

const DemoDevice demoDevices[] = {
    {"core-router-1", 1, 1, "Router", "Cisco", "Cisco", "ISR 4331", "Server room, rack 1", "Core router",
     true, "Dana Whitfield", "Information Technology", "Network Administrator", "SR-01"},
    {"edge-router-2", 2, 1, "Router", "Juniper", "Juniper", "SRX300", "Server room, rack 1", "Internet edge",
     true, "Dana Whitfield", "Information Technology", "Network Administrator", "SR-02"},
    {"O'Brien-router", 3, 1, "Router", "MikroTik", "MikroTik", "hEX S", "Branch office", "Branch router",
     true, "Sean O'Brien", "Sales", "Branch Manager", "BR-11"},
    {"mail-server", 10, 2, "Server", "Dell", "PowerEdge", "R650", "Server room, rack 2", "Mail", true,
     "Priya Raman", "Information Technology", "Systems Engineer", "SR-10"},
    {"file-server", 11, 2, "Server", "HPE", "ProLiant", "DL380 Gen10", "Server room, rack 2", "File shares",
     true, "Priya Raman", "Information Technology", "Systems Engineer", "SR-11"},
    {"db-server", 12, 2, "Server", "Dell", "PowerEdge", "R750", "Server room, rack 3", "Database", true,
     "Tom Becker", "Finance", "Database Administrator", "SR-12"},
    {"web-server", 13, 2, "Server", "Supermicro", "SuperServer", "1029P", "Server room, rack 3", "Intranet",
     false, "Tom Becker", "Marketing", "Web Developer", "SR-13"},
    {"backup-server", 14, 2, "Server", "Lenovo", "ThinkSystem", "SR630", "Basement, cage B", "Backups", false,
     "Priya Raman", "Information Technology", "Systems Engineer", "BS-02"},
    {"printer-accounting", 20, 3, "Printer", "HP", "LaserJet", "M507", "2nd floor, accounting", "Printing",
     true, "Helen Park", "Accounting", "Accountant", "2F-14"},
    {"printer-lobby", 21, 3, "Printer", "Brother", "HL", "L6200DW", "Lobby", "Printing", false, "Front Desk",
     "Reception", "Receptionist", "1F-01"},
    {"printer-warehouse", 22, 3, "Printer", "Zebra", "ZT", "ZT411", "North warehouse, dock 3",
     "Label printing", true, "Luis Ortega", "Logistics", "Warehouse Lead", "WH-03"},
    {"plotter-engineering", 23, 3, "Printer", "Canon", "imagePROGRAF", "TM-300", "3rd floor, engineering",
     "Large format", false, "Karl Jensen", "Engineering", "Draftsman", "3F-22"},
    {"termserver-rack1", 30, 4, "Terminal server", "Digi", "PortServer", "TS 16", "Server room, rack 1",
     "Termserver", true, "Dana Whitfield", "Information Technology", "Network Administrator", "SR-03"},
    {"termserver-rack2", 31, 4, "Terminal server", "Lantronix", "SLC", "8000", "Server room, rack 2",
     "Termserver", true, "Dana Whitfield", "Information Technology", "Network Administrator", "SR-04"},
    {"termserver-warehouse", 32, 4, "Terminal server", "Perle", "IOLAN", "SCS16", "North warehouse, office",
     "Termserver", false, "Luis Ortega", "Logistics", "Warehouse Lead", "WH-01"},
    {"switch-floor1", 40, 5, "Switch", "Cisco", "Catalyst", "9200", "1st floor closet", "Access switch", true,
     "Dana Whitfield", "Information Technology", "Network Administrator", "1F-IDF"},
    {"switch-floor2", 41, 5, "Switch", "Aruba", "CX", "6100", "2nd floor closet", "Access switch", true,
     "Dana Whitfield", "Information Technology", "Network Administrator", "2F-IDF"},
    {"switch-warehouse", 42, 5, "Switch", "Netgear", "ProSAFE", "GS724T", "North warehouse, office",
     "Access switch", false, "Luis Ortega", "Logistics", "Warehouse Lead", "WH-02"},
    {"pc-reception", 50, 6, "PC", "Dell", "OptiPlex", "7090", "Lobby", "Reception desk", false, "Front Desk",
     "Reception", "Receptionist", "1F-02"},
    {"pc-payroll", 51, 6, "PC", "Lenovo", "ThinkCentre", "M70q", "2nd floor, accounting", "Payroll", true,
     "Helen Park", "Accounting", "Accountant", "2F-15"},
    {"pc-cad-station", 52, 6, "PC", "HP", "Z2", "G9", "3rd floor, engineering", "CAD", false, "Karl Jensen",
     "Engineering", "Draftsman", "3F-23"},
    {"lab-analyzer", 60, 99, "Analyzer", "Keysight", "InfiniiVision", "DSOX1204G", "3rd floor, lab",
     "Test equipment", false, "Karl Jensen", "Engineering", "Test Engineer", "3F-30"},
};

const char *const pingNames[6] = {"Gateway",      "Mail Server", "File Server",
                                  "Print Server", "Web Server",  "Terminal Server"};
const int pingHosts[6] = {1, 10, 11, 20, 13, 30};

class Connection
{
public:
    explicit Connection(const QString &fileName)
    {
        if (sqlite3_open_v2(fileName.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) !=
            SQLITE_OK)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        store::registerNoCase(m_db);
    }
    ~Connection() { sqlite3_close(m_db); }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    bool exec(const char *sql, const QVariantList &values = {})
    {
        if (!ok())
            return false;
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &statement, nullptr) != SQLITE_OK) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return false;
        }
        for (int i = 0; i < int(values.size()); ++i) {
            const QVariant &v = values[i];
            if (v.isNull())
                sqlite3_bind_null(statement, i + 1);
            else if (v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong ||
                     v.typeId() == QMetaType::Bool)
                sqlite3_bind_int64(statement, i + 1, v.toLongLong());
            else {
                const QByteArray text = v.toString().toUtf8();
                sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
        }
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_DONE && rc != SQLITE_ROW)
            m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(statement);
        return ok();
    }

private:
    sqlite3 *m_db = nullptr;
    QString m_error;
};

QString text(const char *s)
{
    return QString::fromUtf8(s);
}

// The one device type of a new inventory: the editor's Add Device gives a new device type 1, and a
// device of a type that does not exist would be nowhere in the inventory's tree and lists.
bool fillEmpty(const QString &fileName, QString *error)
{
    Connection db(fileName);
    db.exec("INSERT INTO Devices (PubID, DeviceName, Comments) VALUES (1, ?, ?)",
            {QStringLiteral("Unsorted"), QStringLiteral("Devices not sorted into a type yet.")});
    if (!db.ok()) {
        if (error)
            *error = db.error();
        return false;
    }
    return true;
}

// Builds the file beside the target and puts it in place only when it is complete, so a refusal or a
// failure leaves the target as it was.
bool build(const QString &fileName, bool force, bool demo, QString *error)
{
    const QFileInfo info(fileName);
    const QString path = info.absoluteFilePath();
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (info.exists() && !force)
        return fail(QStringLiteral("%1 already exists; add --force to replace it.").arg(fileName));
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("%1 is not a file.").arg(fileName));
    const QString temporary = path + QStringLiteral(".building");
    store::removeWithJournals(temporary);
    store::StoreError storeError;
    if (!store::createSchema(temporary, &storeError, true)) {
        store::removeWithJournals(temporary);
        return fail(QStringLiteral("cannot create %1: %2").arg(fileName, storeError.text));
    }
    QString why;
    if (!demo && !fillEmpty(temporary, &why)) {
        store::removeWithJournals(temporary);
        return fail(QStringLiteral("cannot fill %1: %2").arg(fileName, why));
    }
    if (demo && !fillDemo(temporary, &why)) {
        store::removeWithJournals(temporary);
        return fail(QStringLiteral("cannot fill %1: %2").arg(fileName, why));
    }
    // Journal files beside the target belong to an older file of that name (left by a crash, or by a
    // file deleted without them): SQLite would replay them into the new file and damage it.
    store::removeWithJournals(path);
    if (!QFile::rename(temporary, path)) {
        store::removeWithJournals(temporary);
        return fail(QStringLiteral("cannot write %1.").arg(fileName));
    }
    return true;
}

} // namespace

bool createEmpty(const QString &fileName, bool force, QString *error)
{
    return build(fileName, force, false, error);
}

bool createDemo(const QString &fileName, bool force, QString *error)
{
    return build(fileName, force, true, error);
}

bool fillDemo(const QString &fileName, QString *error)
{
    Connection db(fileName);
    db.exec("BEGIN");
    for (const DemoDomain &d : demoDomains) {
        db.exec("INSERT INTO DomainInfo (DomainName, LogDays, LogPath, LogOption, ComPort, Interval, PingTO, "
                "PagerName, PagerOption, PagerNumber, DomainDB) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {text(d.name), text(d.logDays), text(d.logPath), d.logOption, text(d.comPort),
                 text(d.interval), text(d.pingTo), text(d.pagerName), d.pagerOption, text(d.pagerNumber),
                 text(d.domainDb)});
    }
    for (const DemoType &t : demoTypes)
        db.exec("INSERT INTO Devices (DeviceName, Comments) VALUES (?, ?)", {text(t.name), text(t.comments)});
    int serial = 1000;
    for (const DemoDevice &d : demoDevices) {
        const QString user = text(d.user);
        QString login = user.section(QLatin1Char(' '), 0, 0).toLower();
        login.remove(QLatin1Char('\''));
        db.exec(
            "INSERT INTO Domain1 (DeviceName, DeviceIP, PubID, DeviceType, DeviceMFG, DeviceMake, "
            "DeviceModel, "
            "DeviceSer, DeviceYear, DeviceLocation, Description, Comments, Checked, LastMessage, InTestQue, "
            "DeviceFunction, Status, Message, UserName, UserDept, UserTitle, UserPhone, UserFax, UserEmail, "
            "JackID, LoginID, Identifier, LoginComments, DomainName, RecNum) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
            "?)",
            {text(d.name),
             QStringLiteral("127.0.0.%1").arg(d.host),
             d.pubId,
             text(d.type),
             text(d.mfg),
             text(d.make),
             text(d.model),
             QStringLiteral("SN%1").arg(++serial),
             QStringLiteral("2021"),
             text(d.location),
             QStringLiteral("%1 %2 %3").arg(text(d.mfg), text(d.make), text(d.model)),
             QStringLiteral("Added with the demo inventory."),
             false,
             QVariant(),
             d.inQueue ? QStringLiteral("Yes") : QStringLiteral("No"),
             text(d.function),
             QStringLiteral("Not Tested"),
             QStringLiteral("Not Tested"),
             user,
             text(d.dept),
             text(d.title),
             QStringLiteral("555-01%1").arg(d.host, 2, 10, QLatin1Char('0')),
             QStringLiteral("555-02%1").arg(d.host, 2, 10, QLatin1Char('0')),
             QString(login + QStringLiteral("@example.com")),
             text(d.jack),
             QStringLiteral("admin"),
             login,
             QStringLiteral("Console login through the terminal server."),
             text(demoDomains[0].name),
             serial - 1000});
    }
    QVariantList ping;
    for (int i = 0; i < 6; ++i)
        ping << text(pingNames[i]) << QStringLiteral("127.0.0.%1").arg(pingHosts[i]);
    db.exec(
        "UPDATE Ping SET ServerName1 = ?, ServerIP1 = ?, ServerName2 = ?, ServerIP2 = ?, ServerName3 = ?, "
        "ServerIP3 = ?, ServerName4 = ?, ServerIP4 = ?, ServerName5 = ?, ServerIP5 = ?, ServerName6 = ?, "
        "ServerIP6 = ? WHERE rowid = (SELECT min(rowid) FROM Ping)",
        ping);
    db.exec("COMMIT");
    if (!db.ok()) {
        if (error)
            *error = db.error();
        return false;
    }
    return true;
}

QStringList check(const QString &fileName)
{
    return store::checkSchema(fileName, true);
}

bool backup(const QString &source, const QString &destination, bool force, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo from(source);
    const QFileInfo to(destination);
    if (!from.isFile())
        return fail(QStringLiteral("%1 is not a file.").arg(source));
    if (to.exists() && !force)
        return fail(QStringLiteral("%1 already exists; add --force to replace it.").arg(destination));
    if (to.exists() && !to.isFile())
        return fail(QStringLiteral("%1 is not a file.").arg(destination));
    if (to.absoluteFilePath() == from.absoluteFilePath())
        return fail(QStringLiteral("%1 cannot be its own copy.").arg(source));
    return store::backupInventory(source, destination, error);
}

namespace {

// The history file beside an inventory, when there is one: whether the program can go on writing it.
int checkHistory(const QString &historyFile, QTextStream &out, QTextStream &err)
{
    if (!QFileInfo::exists(historyFile))
        return 0;
    QString why;
    const std::unique_ptr<store::HistoryStore> history = store::HistoryStore::open(historyFile, false, &why);
    const QStringList problems = history ? history->check() : QStringList{why};
    if (problems.isEmpty()) {
        out << QStringLiteral("%1 is a sound history file.").arg(historyFile) << Qt::endl;
        return 0;
    }
    err << QStringLiteral("quorvex-db: the history file %1 is damaged: %2 (Quorvex keeps no history while it "
                          "is; move it away and Quorvex starts a new one)")
               .arg(historyFile, problems.join(QLatin1Char(' ')))
        << Qt::endl;
    return 1;
}

// "30m", "24h", "7d" before `now`, or a local date and time.
std::optional<qint64> parseSince(const QString &text, qint64 now)
{
    static const QRegularExpression relative(QStringLiteral("^(\\d+)([smhd])$"));
    if (const QRegularExpressionMatch m = relative.match(text); m.hasMatch()) {
        const qint64 n = m.captured(1).toLongLong();
        const QChar unit = m.captured(2)[0];
        const qint64 ms = unit == QLatin1Char('s')   ? store::HistoryStore::Second
                          : unit == QLatin1Char('m') ? store::HistoryStore::Minute
                          : unit == QLatin1Char('h') ? store::HistoryStore::Hour
                                                     : store::HistoryStore::Day;
        if (n > 0 && n < 100'000)
            return now - n * ms;
        return std::nullopt;
    }
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        when = QDateTime(QDate::fromString(text, Qt::ISODate), QTime(0, 0));
    if (!when.isValid())
        return std::nullopt;
    return when.toMSecsSinceEpoch();
}

int history(QStringList words, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: quorvex-db history FILE DEVICE [--since WHEN] [--csv]");
    const bool csv = words.removeAll(QStringLiteral("--csv")) > 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 from = now - store::HistoryStore::Day;
    if (const qsizetype at = words.indexOf(QStringLiteral("--since")); at >= 0) {
        const std::optional<qint64> since = parseSince(words.value(at + 1), now);
        if (!since) {
            err << QStringLiteral("quorvex-db: --since takes 30m, 24h, 7d or a date and time such as "
                                  "2026-03-14T09:00, not \"%1\"")
                       .arg(words.value(at + 1))
                << Qt::endl;
            return 2;
        }
        from = *since;
        words.remove(at, 2);
    }
    if (words.size() != 2 || words[0].startsWith(QLatin1Char('-')) || words[1].startsWith(QLatin1Char('-'))) {
        err << usage << Qt::endl;
        return 2;
    }
    QString why;
    std::unique_ptr<store::HistoryStore> history = store::HistoryStore::open(words[0], false, &why);
    if (!history) {
        const QString beside = store::HistoryStore::besideInventory(words[0]);
        if (QFileInfo(beside) != QFileInfo(words[0]))
            history = store::HistoryStore::open(beside, false, &why);
    }
    if (!history) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl;
        return 1;
    }
    bool isNumber = false;
    const qint64 id = words[1].toLongLong(&isNumber);
    std::optional<store::HistoryStore::Device> device =
        isNumber ? history->device(id) : history->findDevice(words[1]);
    if (!device)
        device = history->findDevice(words[1]);
    if (!device) {
        err << QStringLiteral("quorvex-db: %1 holds no history of a device \"%2\"")
                   .arg(history->fileName(), words[1])
            << Qt::endl;
        return 1;
    }
    const qint64 bucket = store::HistoryStore::Minute;
    if (csv) {
        out << history->csv(device->id, from, now, bucket, now) << Qt::flush;
        return 0;
    }
    const auto local = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    out << QStringLiteral("%1 (%2), device %3, from %4 to %5")
               .arg(device->name, device->address)
               .arg(device->id)
               .arg(local(from), local(now))
        << Qt::endl;
    const store::HistoryStore::Figures total = history->summary(device->id, from, now, now);
    if (total.count == 0)
        out << QStringLiteral("No probes in this time.") << Qt::endl;
    else
        out << QStringLiteral("Availability: %1 % (%2 of %3 probes answered)")
                   .arg(100.0 * double(total.answered()) / double(total.count), 0, 'f', 2)
                   .arg(total.answered())
                   .arg(total.count)
            << Qt::endl;
    const std::vector<store::HistoryStore::Outage> outages = history->outages(device->id, from, now);
    out << QStringLiteral("Outages: %1").arg(outages.size()) << Qt::endl;
    for (const store::HistoryStore::Outage &o : outages)
        out << QStringLiteral("  %1 to %2, %3 s%4")
                   .arg(local(o.start), local(o.end))
                   .arg(o.duration() / 1000)
                   .arg(o.ongoing ? QStringLiteral(" (still down)") : QString())
            << Qt::endl;
    out << history->csv(device->id, from, now, bucket, now).replace(QLatin1Char(','), QStringLiteral("  "))
        << Qt::flush;
    return 0;
}

} // namespace

int run(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString usage =
        QStringLiteral("usage: quorvex-db init|demo|check FILE [--force]\n       quorvex-db backup SOURCE "
                       "DESTINATION [--force]\n"
                       "       quorvex-db history FILE DEVICE [--since WHEN] [--csv]\n"
                       "       quorvex-db import FILE --csv CSVFILE [--type NAME] [--map COLUMN=FIELD ...]\n"
                       "       quorvex-db import FILE --nmap XMLFILE [--type NAME]\n"
                       "       quorvex-db export FILE --csv OUT [--type NAME] [--force]\n") +
        watchUsage() + channelsUsage();
    if (arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))) {
        out << usage
            << QStringLiteral(
                   "\n\n"
                   "Makes, checks and copies the inventory file quorvex.dat that Quorvex opens.\n\n"
                   "  init FILE    create a new, empty inventory\n"
                   "  demo FILE    create an inventory to explore (loopback addresses only)\n"
                   "  check FILE   say whether FILE has every table and column Quorvex needs\n"
                   "               and whether SQLite's integrity check finds it sound\n"
                   "               (and the history file beside it, when there is one)\n"
                   "  backup SOURCE DESTINATION\n"
                   "               copy SOURCE consistently, even while Quorvex has it open\n"
                   "  import FILE --csv CSVFILE\n"
                   "               add the devices of a CSV file with a header line; a header\n"
                   "               that names a device column (DeviceName, DeviceIP, ...) fills\n"
                   "               it, --map COLUMN=FIELD sends a column elsewhere (FIELD empty:\n"
                   "               leave it out)\n"
                   "  import FILE --nmap XMLFILE\n"
                   "               add the hosts that an nmap scan (nmap -oX) found up\n"
                   "               Either import adds everything or, when any line is refused\n"
                   "               (shown on standard error), nothing, and exits with 1.\n"
                   "  export FILE --csv OUT\n"
                   "               write the devices as CSV (UTF-8; a cell that a spreadsheet\n"
                   "               would run as a formula starts with an apostrophe)\n"
                   "  --type NAME  import: the device type of every device; export: only that\n"
                   "               type's devices (a type's name or number)\n"
                   "  --force      let init, demo, backup and export replace an existing file\n"
                   "  channels FILE list|add|remove|test\n"
                   "               the notification channels (e-mail, webhook) of FILE; a password\n"
                   "               (with --login), or a webhook's URL on the first line and its\n"
                   "               extra headers on the next ones, is read from standard input\n"
                   "  --events     down,up,unreachable,flapping,maintenance-begun,maintenance-ended\n"
                   "  history FILE DEVICE\n"
                   "               the probe history of a device (its DeviceID, name or address)\n"
                   "               from the history file beside the inventory FILE (or FILE\n"
                   "               itself when it is a history file): availability, outages\n"
                   "               and the probes or figures kept\n"
                   "  --since WHEN from WHEN on: 30m, 24h, 7d (before now) or a date and time\n"
                   "               (2026-03-14T09:00); the last 24 hours when not given\n"
                   "  --csv        the rows as CSV only\n"
                   "  watch FILE DEVICE\n"
                   "               how the monitor watches DEVICE (its name, DeviceID or address):\n"
                   "               alone it prints the settings, options change them\n"
                   "  --parent NAME, --no-parent\n"
                   "               the device DEVICE is reached through; while the parent is\n"
                   "               Dead, DEVICE counts as Unreachable and raises no alarm\n"
                   "  --failures N failed probes in a row before DEVICE is Dead (1 – 1000)\n"
                   "  --mute-until 'YYYY-MM-DD HH:MM', --unmute\n"
                   "               no alarms of DEVICE (and of the devices behind it) until then\n"
                   "  --window 'DAY HH:MM-HH:MM' (repeatable), --no-windows\n"
                   "               weekly quiet times, e.g. 'Sun 02:00-04:00'\n"
                   "  --interval S, --timeout S\n"
                   "               probe every S seconds, wait S seconds for an answer, in the\n"
                   "               parallel schedule (0: the domain's)\n")
            << Qt::flush;
        return 0;
    }
    if (arguments.value(0) == QLatin1String("import"))
        return importDevices(arguments, out, err);
    if (arguments.value(0) == QLatin1String("export"))
        return exportDevices(arguments, out, err);
    if (arguments.value(0) == QLatin1String("channels")) {
        QFile in;
        in.open(stdin, QIODevice::ReadOnly);
        return runChannels(arguments.mid(1), in, out, err);
    }
    if (arguments.value(0) == QLatin1String("history"))
        return history(arguments.mid(1), out, err);
    if (arguments.value(0) == QLatin1String("watch"))
        return watchDevice(arguments.mid(1), out, err);
    QStringList words = arguments;
    const bool force = words.removeAll(QStringLiteral("--force")) > 0;
    const bool copying = words.value(0) == QLatin1String("backup");
    if (words.size() != (copying ? 3 : 2) || words[1].startsWith(QLatin1Char('-')) ||
        (copying && words[2].startsWith(QLatin1Char('-')))) {
        err << usage << Qt::endl;
        return 2;
    }
    const QString command = words[0];
    const QString file = words[1];
    if (copying) {
        QString error;
        if (!backup(file, words[2], force, &error)) {
            err << QStringLiteral("quorvex-db: ") << error << Qt::endl;
            return 1;
        }
        out << QStringLiteral("Copied %1 to %2.").arg(file, words[2]) << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("init") || command == QLatin1String("demo")) {
        QString error;
        const bool demo = command == QLatin1String("demo");
        const bool stale = !QFileInfo::exists(file) && (QFileInfo::exists(file + QStringLiteral("-wal")) ||
                                                        QFileInfo::exists(file + QStringLiteral("-shm")));
        if (!(demo ? createDemo(file, force, &error) : createEmpty(file, force, &error))) {
            err << QStringLiteral("quorvex-db: ") << error << Qt::endl;
            return 1;
        }
        out << (demo ? QStringLiteral("Created the demo inventory %1.")
                     : QStringLiteral("Created the empty inventory %1."))
                   .arg(file)
            << Qt::endl;
        if (stale)
            out << QStringLiteral(
                       "Removed the journal files %1-wal and %1-shm that an earlier %1 left behind.")
                       .arg(file)
                << Qt::endl;
        return 0;
    }
    if (command == QLatin1String("check")) {
        const QFileInfo info(file);
        if (!info.exists()) {
            err << QStringLiteral("quorvex-db: %1 does not exist.").arg(file) << Qt::endl;
            return 1;
        }
        const QStringList problems = check(file);
        if (problems.isEmpty()) {
            out << QStringLiteral("%1 is a complete inventory: every table and column the program needs is "
                                  "there, and SQLite's integrity check found no damage.")
                       .arg(file)
                << Qt::endl;
            return checkHistory(store::HistoryStore::besideInventory(file), out, err);
        }
        err << QStringLiteral("quorvex-db: %1 cannot serve as an inventory: %2")
                   .arg(file, problems.join(QLatin1Char(' ')))
            << Qt::endl;
        return 1;
    }
    err << usage << Qt::endl;
    return 2;
}

} // namespace dbtool
