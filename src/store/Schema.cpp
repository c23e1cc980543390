#include "Schema.h"

#include "DeviceWatch.h"

#include "Like.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <sqlite3.h>
#include <unistd.h>

namespace store {

namespace {

using Kind = ColumnSpec::Kind;

struct Column
{
    const char *name;
    Kind kind;
    int width = 0; // Text only
};

struct Table
{
    const char *name;
    std::vector<Column> columns;
};

const std::vector<Table> &tables()
{
    // Widths left open for some columns are chosen to hold everything the program writes. Message is
    // 255, not 50: the monitor's "Device Error -> " texts with an address and a long time suffix do not
    // fit in 50.
    static const std::vector<Table> list = {
        {"DomainInfo",
         {{"DomainName", Kind::Text, 50},
          {"LogDays", Kind::Text, 5},
          {"LogPath", Kind::Text, 80},
          {"LogOption", Kind::YesNo},
          {"ComPort", Kind::Text, 5},
          {"Interval", Kind::Text, 5},
          {"PingTO", Kind::Text, 5},
          {"PagerName", Kind::Text, 50},
          {"PagerOption", Kind::YesNo},
          {"PagerNumber", Kind::Text, 20},
          {"DomainDB", Kind::Text, 50}}},
        {"Domain1", {{"DeviceID", Kind::AutoNumber},     {"DeviceName", Kind::Text, 255},
                     {"DeviceIP", Kind::Text, 20},       {"PubID", Kind::LongInteger},
                     {"DeviceType", Kind::Text, 50},     {"DeviceMFG", Kind::Text, 50},
                     {"DeviceMake", Kind::Text, 50},     {"DeviceModel", Kind::Text, 50},
                     {"DeviceSer", Kind::Text, 50},      {"DeviceYear", Kind::Text, 50},
                     {"DeviceLocation", Kind::Text, 50}, {"Description", Kind::Text, 50},
                     {"Comments", Kind::LongText},       {"Checked", Kind::YesNo},
                     {"LastMessage", Kind::Text, 50},    {"InTestQue", Kind::Text, 10},
                     {"DeviceFunction", Kind::Text, 50}, {"Status", Kind::Text, 20},
                     {"Message", Kind::Text, 255},       {"UserName", Kind::Text, 50},
                     {"UserDept", Kind::Text, 50},       {"UserTitle", Kind::Text, 50},
                     {"UserPhone", Kind::Text, 50},      {"UserFax", Kind::Text, 50},
                     {"UserEmail", Kind::Text, 50},      {"JackID", Kind::Text, 50},
                     {"LoginID", Kind::Text, 255},       {"Password", Kind::Text, 255},
                     {"Identifier", Kind::Text, 255},    {"Password2", Kind::Text, 255},
                     {"LoginComments", Kind::Text, 255}, {"DomainName", Kind::Text, 50},
                     {"RecNum", Kind::LongInteger}}},
        {"Devices",
         {{"PubID", Kind::AutoNumber}, {"DeviceName", Kind::Text, 50}, {"Comments", Kind::LongText}}},
        {"Ping",
         {{"ServerName1", Kind::Text, 50},
          {"ServerIP1", Kind::Text, 50},
          {"ServerName2", Kind::Text, 50},
          {"ServerIP2", Kind::Text, 50},
          {"ServerName3", Kind::Text, 50},
          {"ServerIP3", Kind::Text, 50},
          {"ServerName4", Kind::Text, 50},
          {"ServerIP4", Kind::Text, 50},
          {"ServerName5", Kind::Text, 50},
          {"ServerIP5", Kind::Text, 50},
          {"ServerName6", Kind::Text, 50},
          {"ServerIP6", Kind::Text, 50}}},
    };
    return list;
}

QString columnDefinition(const Column &c)
{
    const QString name = QString::fromLatin1(c.name);
    switch (c.kind) {
    case Kind::AutoNumber:
        return name + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    case Kind::Text:
        return QStringLiteral("%1 TEXT COLLATE NOCASE CONSTRAINT width_%1 CHECK (length(%1) <= %2)")
            .arg(name)
            .arg(c.width);
    case Kind::LongText:
        return name + QStringLiteral(" TEXT COLLATE NOCASE");
    case Kind::YesNo:
        return QStringLiteral("%1 BOOLEAN CONSTRAINT number_%1 CHECK (typeof(%1) IN ('integer', 'null'))")
            .arg(name);
    case Kind::LongInteger:
        return QStringLiteral("%1 INTEGER CONSTRAINT number_%1 CHECK (typeof(%1) IN ('integer', 'null') AND "
                              "(%1 IS NULL OR %1 BETWEEN -2147483648 AND 2147483647))")
            .arg(name);
    }
    return name;
}

// The notification channels and their outbox (version 3). Secrets (a channel's password, a webhook's
// address and extra headers) are stored sealed; see monitor/NotifyChannels.
const char NotificationTables[] =
    "CREATE TABLE IF NOT EXISTS NotifyChannel (\n"
    "  ChannelID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  ChannelName TEXT COLLATE NOCASE NOT NULL UNIQUE CHECK (length(ChannelName) BETWEEN 1 AND 50),\n"
    "  Kind TEXT NOT NULL CHECK (Kind IN ('email', 'webhook')),\n"
    "  Enabled INTEGER NOT NULL DEFAULT 1,\n"
    "  Events INTEGER NOT NULL DEFAULT 3,\n"
    "  Server TEXT CHECK (length(Server) <= 255),\n"
    "  Port INTEGER CHECK (Port IS NULL OR Port BETWEEN 1 AND 65535),\n"
    "  Security TEXT CHECK (Security IS NULL OR Security IN ('none', 'starttls', 'tls')),\n"
    "  SelfSigned INTEGER NOT NULL DEFAULT 0,\n"
    "  Login TEXT CHECK (length(Login) <= 255),\n"
    "  Password TEXT,\n"
    "  Sender TEXT CHECK (length(Sender) <= 255),\n"
    "  Recipients TEXT CHECK (length(Recipients) <= 2000),\n"
    "  Url TEXT,\n"
    "  Headers TEXT,\n"
    "  Body TEXT CHECK (length(Body) <= 10000)\n"
    ");\n"
    "CREATE TABLE IF NOT EXISTS NotifyOutbox (\n"
    "  MessageID INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "  ChannelID INTEGER NOT NULL,\n"
    "  Queued INTEGER NOT NULL,\n"
    "  NextAttempt INTEGER NOT NULL,\n"
    "  Attempts INTEGER NOT NULL DEFAULT 0,\n"
    "  Digest INTEGER NOT NULL DEFAULT 0,\n"
    "  Event TEXT NOT NULL,\n"
    "  LastAnswer TEXT\n"
    ");\n"
    "CREATE INDEX IF NOT EXISTS NotifyOutbox_Due ON NotifyOutbox (NextAttempt);\n";

bool exec(sqlite3 *db, const QString &sql, QString *message)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    if (message)
        *message = QString::fromUtf8(error ? error : sqlite3_errmsg(db));
    sqlite3_free(error);
    return false;
}

} // namespace

QStringList tableNames()
{
    QStringList names;
    for (const Table &t : tables())
        names << QString::fromLatin1(t.name);
    return names;
}

QStringList columnNames(const QString &table)
{
    QStringList names;
    for (const Table &t : tables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            for (const Column &c : t.columns)
                names << QString::fromLatin1(c.name);
        }
    }
    return names;
}

int textWidth(const QString &table, const QString &column)
{
    for (const Table &t : tables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) != 0)
            continue;
        for (const Column &c : t.columns) {
            if (column.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0)
                return c.kind == Kind::Text ? c.width : 0;
        }
    }
    return 0;
}

QList<ColumnSpec> columnSpecs(const QString &table)
{
    QList<ColumnSpec> specs;
    for (const Table &t : tables()) {
        if (table.compare(QLatin1String(t.name), Qt::CaseInsensitive) == 0) {
            for (const Column &c : t.columns)
                specs.append({QString::fromLatin1(c.name), c.kind, c.width});
        }
    }
    return specs;
}

bool createSchema(const QString &fileName, StoreError *error, bool overwrite)
{
    auto fail = [&](int number, const QString &text) {
        if (error)
            *error = makeError(number, text);
        return false;
    };
    const QString path = QFileInfo(fileName).absoluteFilePath();
    if (QFileInfo::exists(path)) {
        if (!overwrite)
            return fail(Err::DuplicateValue, QStringLiteral("the file %1 already exists").arg(path));
    }
    // Build the new file beside the old one and put it in place only when it is complete.
    const QString temporary = path + QStringLiteral(".new");
    QFile::remove(temporary);
    QFile::remove(temporary + QStringLiteral("-wal"));
    QFile::remove(temporary + QStringLiteral("-shm"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(temporary.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(Err::EngineError, message);
    }
    QString sql = QStringLiteral("BEGIN;\n");
    for (const Table &t : tables()) {
        QStringList definitions;
        for (const Column &c : t.columns)
            definitions << columnDefinition(c);
        sql += QStringLiteral("CREATE TABLE %1 (\n  %2\n);\n")
                   .arg(QString::fromLatin1(t.name), definitions.join(QStringLiteral(",\n  ")));
    }
    sql += QStringLiteral("CREATE INDEX Domain1_DeviceIP ON Domain1 (DeviceIP);\n"
                          "CREATE INDEX Domain1_DeviceName ON Domain1 (DeviceName);\n"
                          "CREATE INDEX Domain1_PubID ON Domain1 (PubID);\n"
                          "CREATE INDEX DomainInfo_DomainName ON DomainInfo (DomainName);\n"
                          "INSERT INTO Ping DEFAULT VALUES;\n");
    sql += QString::fromLatin1(NotificationTables);
    sql += QString::fromLatin1(WatchTables);
    sql += QStringLiteral("PRAGMA user_version = %1;\nCOMMIT;\n").arg(SchemaVersion);
    QString message;
    bool ok = exec(db, sql, &message) && exec(db, QStringLiteral("PRAGMA journal_mode = WAL;"), &message);
    // Leave a single self-contained file behind.
    ok = ok && exec(db, QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE);"), &message);
    sqlite3_close(db);
    if (ok) {
        QFile::remove(temporary + QStringLiteral("-wal"));
        QFile::remove(temporary + QStringLiteral("-shm"));
        if (QFileInfo::exists(path)) {
            QFile::remove(path + QStringLiteral("-wal"));
            QFile::remove(path + QStringLiteral("-shm"));
            if (!QFile::remove(path))
                message = QStringLiteral("cannot replace %1").arg(path);
        }
        if (message.isEmpty() && !QFile::rename(temporary, path))
            message = QStringLiteral("cannot write %1").arg(path);
        ok = message.isEmpty();
    }
    if (!ok) {
        QFile::remove(temporary);
        QFile::remove(temporary + QStringLiteral("-wal"));
        QFile::remove(temporary + QStringLiteral("-shm"));
        return fail(Err::EngineError, message);
    }
    return true;
}

QString upgradeStatements(int fromVersion)
{
    if (fromVersion >= SchemaVersion)
        return {};
    QString sql;
    // Indexes written before NOCASE ignored case in every script are put in that order once.
    if (fromVersion < 2)
        sql += QStringLiteral("REINDEX NOCASE;\n");
    if (fromVersion < 3)
        sql += QString::fromLatin1(NotificationTables);
    if (fromVersion < 4)
        sql += QString::fromLatin1(WatchTables);
    return sql + QStringLiteral("PRAGMA user_version = %1;\n").arg(SchemaVersion);
}

QStringList checkSchema(const QString &fileName, bool integrityCheck)
{
    const QFileInfo info(fileName);
    const QString path = info.absoluteFilePath();
    if (!info.exists())
        return {QStringLiteral("The file %1 does not exist.").arg(path)};
    if (info.isDir())
        return {QStringLiteral("%1 is a folder, not an inventory file.").arg(path)};
    if (!info.isFile())
        return {QStringLiteral("%1 is not a file.").arg(path)};
    if (info.size() == 0)
        return {QStringLiteral("The file %1 is empty: it holds no inventory.").arg(path)};
    const QString folder = info.absolutePath();
    const bool folderWritable = ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
    const bool fileWritable = ::access(QFile::encodeName(path).constData(), W_OK) == 0;
    if (!fileWritable)
        return {QStringLiteral("The file %1 is read-only, and Quorvex saves its changes into it.").arg(path)};

    sqlite3 *db = nullptr;
    // Read-write but without create: only reads run, and the last connection to close tidies the
    // write-ahead log away, which a read-only one could not.
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return {QStringLiteral("The file %1 cannot be opened: %2").arg(path, message)};
    }
    sqlite3_busy_timeout(db, 1000);
    sqlite3_extended_result_codes(db, 1);
    registerNoCase(db);
    // Why the engine could not read the file, in plain words.
    auto cause = [&](int code) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        switch (code & 0xFF) {
        case SQLITE_NOTADB:
            return QStringLiteral("The file %1 is not a database (%2).").arg(path, message);
        case SQLITE_CORRUPT:
            return QStringLiteral("The file %1 is damaged (%2).").arg(path, message);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("The file %1 is locked by another program (%2). Close that program and "
                                  "try again.")
                .arg(path, message);
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_IOERR:
            if (!folderWritable)
                return QStringLiteral("The journal files %1-wal and %1-shm cannot be created: the folder %2 "
                                      "is read-only.")
                    .arg(info.fileName(), folder);
            break;
        default:
            break;
        }
        return QStringLiteral("The file %1 cannot be read: %2").arg(path, message);
    };
    QStringList problems;
    sqlite3_stmt *statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM pragma_table_info(?)", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        problems << cause(sqlite3_extended_errcode(db));
        sqlite3_close(db);
        return problems;
    }
    for (const Table &t : tables()) {
        const QString table = QString::fromLatin1(t.name);
        const QByteArray name = table.toUtf8();
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        QStringList found;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (rc != SQLITE_DONE) {
            problems = QStringList{cause(sqlite3_extended_errcode(db))};
            break;
        }
        if (found.isEmpty()) {
            problems << QStringLiteral("The table %1 is missing.").arg(table);
            continue;
        }
        QStringList missing;
        for (const Column &c : t.columns) {
            const QString column = QString::fromLatin1(c.name);
            if (!found.contains(column, Qt::CaseInsensitive))
                missing << column;
        }
        if (!missing.isEmpty())
            problems << QStringLiteral("The table %1 lacks the column%2 %3.")
                            .arg(table, missing.size() > 1 ? QStringLiteral("s") : QString(),
                                 missing.join(QStringLiteral(", ")));
    }
    sqlite3_finalize(statement);
    if (problems.isEmpty() && integrityCheck) {
        // The tables are all there; now whether their pages and indexes are sound.
        QStringList damage;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(5)", -1, &statement, nullptr) == SQLITE_OK) {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
                damage << QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            if (rc != SQLITE_DONE)
                damage = QStringList{cause(sqlite3_extended_errcode(db))};
            sqlite3_finalize(statement);
        } else {
            damage << cause(sqlite3_extended_errcode(db));
        }
        if (damage != QStringList{QStringLiteral("ok")})
            problems << QStringLiteral("SQLite's integrity check found damage: %1")
                            .arg(damage.join(QStringLiteral("; ")));
    }
    sqlite3_close(db);
    return problems;
}

QString valueProblem(const QString &table, const QString &column, const QVariant &value)
{
    // The domain's numbers are kept as text: a count of days, a port number, seconds.
    struct NumberColumn
    {
        const char *column;
        bool fraction;
        const char *example;
    };
    static const NumberColumn numberColumns[] = {
        {"LogDays", false, "30"}, {"ComPort", false, "1"}, {"Interval", true, "5"}, {"PingTO", true, "2"}};
    if (table.compare(QLatin1String("DomainInfo"), Qt::CaseInsensitive) != 0 || !value.isValid() ||
        value.isNull())
        return {};
    for (const NumberColumn &n : numberColumns) {
        if (column.compare(QLatin1String(n.column), Qt::CaseInsensitive) != 0)
            continue;
        const QString text = value.toString();
        if (text.isEmpty())
            return {};
        static const QRegularExpression whole(QStringLiteral("^[0-9]+$"));
        static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
        if ((n.fraction ? decimal : whole).match(text).hasMatch())
            return {};
        return QStringLiteral("field 'DomainInfo.%1' takes a %2 such as %3, not \"%4\"")
            .arg(QLatin1String(n.column),
                 n.fraction ? QStringLiteral("number of seconds") : QStringLiteral("whole number"),
                 QLatin1String(n.example), text);
    }
    return {};
}

} // namespace store
