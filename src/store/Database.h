#pragma once

#include "Statements.h"
#include "StoreError.h"

#include <functional>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;
class QTimer;

namespace store {

class Recordset;

// One open inventory file. Every cursor over the same file in this process shares one Database (one
// SQLite connection), so each sees what the others saved.
class Database : public std::enable_shared_from_this<Database>
{
public:
    // Opens a file by name (a bare name is taken relative to the current folder). A missing file is
    // never created: it fails with Err::FileNotFound. The same file gives the same Database while any
    // holder keeps it.
    static std::shared_ptr<Database> open(const QString &fileName, StoreError *error = nullptr);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // An updatable dynamic set over a whole table by name, or over a statement.
    std::unique_ptr<Recordset> OpenRecordset(const QString &tableName, StoreError *error = nullptr);
    std::unique_ptr<Recordset> OpenRecordset(const Statement &statement, StoreError *error = nullptr);

    QString fileName() const { return m_fileName; } // absolute path
    sqlite3 *handle() const { return m_db; }

    // Column names of a table as the file has them (empty for an unknown table).
    QStringList columns(const QString &table) const;
    // The declared type of a column ("INTEGER", "TEXT", "BOOLEAN", ...), upper case.
    QString columnType(const QString &table, const QString &column) const;
    // The table's name as the file spells it, or empty when there is no such table.
    QString tableName(const QString &name) const;

    // A prepared statement of this connection for a text, made once and shared by every cursor; null
    // when the engine refuses the text (its error is on the connection). A user resets it before binding
    // and again after its last step, and runs nothing else between the steps; it must not keep the
    // pointer past the call it was fetched in, since the cache may drop statements at any later fetch.
    sqlite3_stmt *prepared(const QString &sql) const;

    // The columns of the first row a statement selects, read at once without a cursor (a lookup that
    // needs no current row); nothing when no row matches or the engine fails (`error` says which).
    std::optional<QVariantList> firstRow(const Statement &statement, StoreError *error = nullptr) const;

    // Copies what the write-ahead log holds into the file itself, so that a copy of the file taken
    // now has every saved change. Never waits for another program: what it cannot copy yet stays in
    // the log. Runs by itself a moment after the last of a burst of saves.
    bool checkpoint();
    // Called after each save; schedules the checkpoint.
    void noteWrite();
    // Checkpoints every open inventory file of the program now.
    static void checkpointAll();

    // Keeps the saves made from now until the event loop's next turn in one transaction, committed on
    // that turn: a burst of monitor reports costs one commit instead of one each. Does nothing while a
    // transaction is open already. `failed` hears a commit that the engine refused (its saves are
    // rolled back).
    void holdWrites(std::function<void(const StoreError &)> failed = {});
    // Commits the held saves now; true when none were held or the commit succeeded. Whoever begins a
    // transaction of their own on this connection, or copies the file, calls this first.
    bool commitHeldWrites();

private:
    Database() = default;
    QString m_fileName;
    quint64 m_fileId = 0;    // the file's inode: a file replaced under the same name is another file
    QString m_inventoryPath; // as told to platform::InventoryFiles
    sqlite3 *m_db = nullptr;
    struct Meta;
    std::unique_ptr<Meta> m_meta;
    mutable QHash<QString, sqlite3_stmt *> m_prepared;
    std::unique_ptr<QTimer> m_checkpointTimer;
    QElapsedTimer m_pendingSince; // the first save since the last checkpoint
    std::unique_ptr<QTimer> m_heldTimer; // commits the held saves on the next turn
    bool m_holding = false;
    std::function<void(const StoreError &)> m_heldFailed;
};

} // namespace store
