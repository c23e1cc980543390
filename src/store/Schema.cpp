#include "Schema.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace store {

namespace {

enum class Kind
{
    AutoNumber,
    Text,
    LongText,
    YesNo,
    LongInteger
};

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
                          "INSERT INTO Ping DEFAULT VALUES;\n"
                          "PRAGMA user_version = %1;\n"
                          "COMMIT;\n")
               .arg(SchemaVersion);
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

QStringList checkSchema(const QString &fileName)
{
    QStringList problems;
    const QFileInfo info(fileName);
    if (!info.exists())
        return {QStringLiteral("The file %1 does not exist.").arg(info.absoluteFilePath())};
    if (!info.isFile())
        return {QStringLiteral("%1 is not a file.").arg(info.absoluteFilePath())};
    sqlite3 *db = nullptr;
    const QByteArray path = info.absoluteFilePath().toUtf8();
    // Read-write but without create: only reads run, and the last connection to close tidies the
    // write-ahead log away, which a read-only one could not.
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        problems << QStringLiteral("The file %1 cannot be opened: %2")
                        .arg(info.absoluteFilePath(), QString::fromUtf8(sqlite3_errmsg(db)));
        sqlite3_close(db);
        return problems;
    }
    sqlite3_stmt *statement = nullptr;
    auto columnsOf = [&](const QString &table, bool *readable) {
        QStringList found;
        *readable = true;
        const QByteArray sql = QStringLiteral("SELECT name FROM pragma_table_info(?)").toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
            *readable = false;
            return found;
        }
        const QByteArray name = table.toUtf8();
        sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
            found << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (rc != SQLITE_DONE)
            *readable = false;
        sqlite3_finalize(statement);
        statement = nullptr;
        return found;
    };
    for (const Table &t : tables()) {
        const QString table = QString::fromLatin1(t.name);
        bool readable = true;
        const QStringList found = columnsOf(table, &readable);
        if (!readable) {
            problems.clear();
            problems << QStringLiteral("The file %1 is not an inventory database: %2")
                            .arg(info.absoluteFilePath(), QString::fromUtf8(sqlite3_errmsg(db)));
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
    sqlite3_close(db);
    return problems;
}

} // namespace store
