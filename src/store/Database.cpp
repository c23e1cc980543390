#include "Database.h"

#include "Like.h"
#include "platform/InventoryFiles.h"
#include "Recordset.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTimer>
#include <sqlite3.h>
#include <sys/stat.h>

namespace store {

struct Database::Meta
{
    struct TableMeta
    {
        QString name;
        QStringList columns;
        QStringList types;
    };
    QHash<QString, TableMeta> tables; // by lower-case name
};

namespace {

constexpr int BusyTimeoutMs = 100;
constexpr int CheckpointDelayMs = 1000;
constexpr int CheckpointLongestDelayMs = 5000;

// One connection per file, shared by every cursor in the process while any of them is open.
QHash<QString, std::weak_ptr<Database>> &registry()
{
    static QHash<QString, std::weak_ptr<Database>> map;
    return map;
}

quint64 fileId(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return quint64(status.st_ino) ^ (quint64(status.st_dev) << 48);
}

} // namespace

std::shared_ptr<Database> Database::open(const QString &fileName, StoreError *error)
{
    const QFileInfo info(fileName.isEmpty() ? QStringLiteral("quorvex.dat") : fileName);
    const QString path = info.absoluteFilePath();
    auto fail = [&](const StoreError &e) {
        if (error)
            *error = e;
        return std::shared_ptr<Database>();
    };
    if (!info.exists() || !info.isFile())
        return fail(makeError(Err::FileNotFound, path));
    const QString key = info.canonicalFilePath();
    const quint64 id = fileId(key);
    if (auto existing = registry().value(key).lock()) {
        if (existing->m_fileId == id) {
            if (error)
                *error = {};
            return existing;
        }
        // The file was replaced (a new inventory made under the same name): its holders keep the old
        // connection, new cursors get one to the new file.
    }
    sqlite3 *db = nullptr;
    // Never SQLITE_OPEN_CREATE: a missing inventory is an error, not an empty new file. The program has
    // one thread, so the connection needs no locking of its own.
    if (sqlite3_open_v2(key.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return fail(makeError(Err::FileNotFound, path));
    }
    // Another program may hold the file for a while (a second copy of Quorvex, a backup, sqlite3):
    // waiting inside SQLite would freeze the window, so a statement waits briefly and a save that
    // still finds the file held is retried from the event loop (DataControl).
    sqlite3_busy_timeout(db, BusyTimeoutMs);
    // With write-ahead logging, NORMAL keeps the file consistent and spares a disk flush per saved row.
    sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
    sqlite3_extended_result_codes(db, 1);
    std::shared_ptr<Database> database(new Database);
    database->m_fileName = path;
    database->m_fileId = id;
    database->m_db = db;
    database->m_meta = std::make_unique<Meta>();
    registerLike(db);
    registerNoCase(db);
    // A file of an older schema version is brought up to date: the inventory tables stay as they are,
    // later versions add tables of their own. A file that is no inventory (no Domain1) is left alone.
    {
        sqlite3_stmt *version = nullptr;
        int userVersion = SchemaVersion;
        if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &version, nullptr) == SQLITE_OK &&
            sqlite3_step(version) == SQLITE_ROW)
            userVersion = sqlite3_column_int(version, 0);
        sqlite3_finalize(version);
        bool inventory = false;
        if (userVersion < SchemaVersion &&
            sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'Domain1'",
                               -1, &version, nullptr) == SQLITE_OK) {
            inventory = sqlite3_step(version) == SQLITE_ROW;
            sqlite3_finalize(version);
        }
        if (inventory) {
            const QByteArray sql = (QStringLiteral("BEGIN IMMEDIATE;\n") + upgradeStatements(userVersion) +
                                    QStringLiteral("COMMIT;"))
                                       .toUtf8();
            // A file held by another program or a read-only one stays as it is; the next open tries again.
            if (sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) != SQLITE_OK)
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }

    // Read the table layout; this is also where a file that is not an inventory shows itself.
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(
            db,
            "SELECT m.name, p.name, p.type FROM sqlite_schema AS m, pragma_table_info(m.name) AS p "
            "WHERE m.type = 'table' ORDER BY m.name, p.cid",
            -1, &statement, nullptr) != SQLITE_OK) {
        return fail(makeError(Err::UnrecognizedFormat, path));
    }
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        const QString table =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        auto &meta = database->m_meta->tables[table.toLower()];
        meta.name = table;
        meta.columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)));
        meta.types
            << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 2))).toUpper();
    }
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE)
        return fail(makeError(Err::UnrecognizedFormat, path));
    registry().insert(key, database);
    // From here on no other path of the program opens this file or its journals by itself.
    platform::InventoryFiles::opened(key);
    database->m_inventoryPath = key;
    if (error)
        *error = {};
    return database;
}

Database::~Database()
{
    commitHeldWrites();
    m_heldTimer.reset();
    m_checkpointTimer.reset();
    for (sqlite3_stmt *statement : std::as_const(m_prepared))
        sqlite3_finalize(statement);
    for (auto it = registry().begin(); it != registry().end();) {
        if (it.value().expired())
            it = registry().erase(it);
        else
            ++it;
    }
    sqlite3_close_v2(m_db);
    if (!m_inventoryPath.isEmpty())
        platform::InventoryFiles::closed(m_inventoryPath);
}

std::unique_ptr<Recordset> Database::OpenRecordset(const QString &tableName, StoreError *error)
{
    return OpenRecordset(Statements::table(tableName), error);
}

std::unique_ptr<Recordset> Database::OpenRecordset(const Statement &statement, StoreError *error)
{
    auto recordset = std::make_unique<Recordset>();
    if (!recordset->open(shared_from_this(), statement)) {
        if (error)
            *error = recordset->lastError();
        return nullptr;
    }
    if (error)
        *error = {};
    return recordset;
}

bool Database::checkpoint()
{
    commitHeldWrites();
    if (m_checkpointTimer)
        m_checkpointTimer->stop();
    return sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

void Database::noteWrite()
{
    if (!QCoreApplication::instance())
        return;
    if (!m_checkpointTimer) {
        m_checkpointTimer = std::make_unique<QTimer>();
        m_checkpointTimer->setSingleShot(true);
        m_checkpointTimer->setInterval(CheckpointDelayMs);
        QObject::connect(m_checkpointTimer.get(), &QTimer::timeout, [this] { checkpoint(); });
    }
    // A steady stream of saves (the monitor at a short interval) still gets its checkpoints.
    if (!m_checkpointTimer->isActive())
        m_pendingSince.start();
    else if (m_pendingSince.elapsed() > CheckpointLongestDelayMs) {
        checkpoint();
        m_pendingSince.start();
    }
    m_checkpointTimer->start();
}

void Database::holdWrites(std::function<void(const StoreError &)> failed)
{
    if (m_holding || !QCoreApplication::instance() || !sqlite3_get_autocommit(m_db))
        return;
    // Immediate: the write lock is taken now, so that another program's save between the reads and
    // the writes of the burst cannot make every later write of it fail. When another program holds the
    // lock past the busy time-out, the saves go one by one as without holding.
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    m_holding = true;
    m_heldFailed = std::move(failed);
    if (!m_heldTimer) {
        m_heldTimer = std::make_unique<QTimer>();
        m_heldTimer->setSingleShot(true);
        m_heldTimer->setInterval(0);
        QObject::connect(m_heldTimer.get(), &QTimer::timeout, [this] { commitHeldWrites(); });
    }
    m_heldTimer->start();
}

bool Database::commitHeldWrites()
{
    if (!m_holding)
        return true;
    m_holding = false;
    if (m_heldTimer)
        m_heldTimer->stop();
    auto failed = std::move(m_heldFailed);
    m_heldFailed = nullptr;
    StoreError error;
    if (sqlite3_get_autocommit(m_db)) {
        // The engine rolled the transaction back by itself after a failed save (a full disk, say): the
        // saves held before that one are gone as well.
        error = makeError(Err::EngineError, QStringLiteral("the saves since the last turn were rolled back"));
    } else if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
        return true;
    } else {
        const int code = sqlite3_errcode(m_db);
        error = makeError(code == SQLITE_BUSY || code == SQLITE_LOCKED ? Err::Locked : Err::EngineError,
                          QString::fromUtf8(sqlite3_errmsg(m_db)));
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    if (failed)
        failed(error);
    return false;
}

void Database::checkpointAll()
{
    for (const auto &weak : std::as_const(registry())) {
        if (auto database = weak.lock())
            database->checkpoint();
    }
}

QStringList Database::columns(const QString &table) const
{
    return m_meta->tables.value(table.toLower()).columns;
}

QString Database::columnType(const QString &table, const QString &column) const
{
    const auto meta = m_meta->tables.value(table.toLower());
    for (qsizetype i = 0; i < meta.columns.size(); ++i) {
        if (meta.columns[i].compare(column, Qt::CaseInsensitive) == 0)
            return meta.types[i];
    }
    return {};
}

QString Database::tableName(const QString &name) const
{
    return m_meta->tables.value(name.toLower()).name;
}

sqlite3_stmt *Database::prepared(const QString &sql) const
{
    // The texts come from the statement builders, so there are few of them; the bound only guards
    // against a caller that makes texts of its own.
    constexpr qsizetype MostStatements = 256;
    if (sqlite3_stmt *known = m_prepared.value(sql))
        return known;
    if (m_prepared.size() >= MostStatements) {
        for (sqlite3_stmt *statement : std::as_const(m_prepared))
            sqlite3_finalize(statement);
        m_prepared.clear();
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v3(m_db, sql.toUtf8().constData(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                           nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return nullptr;
    }
    m_prepared.insert(sql, statement);
    return statement;
}

} // namespace store
