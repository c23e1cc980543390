#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace monitor {

// One statement of the notification tables, every value bound. Reads all it needs before the next
// statement runs, as the store's shared connection asks.
class NotifySql
{
public:
    NotifySql(sqlite3 *db, const char *sql, const QVariantList &values = {});
    ~NotifySql();
    NotifySql(const NotifySql &) = delete;
    NotifySql &operator=(const NotifySql &) = delete;

    // The next row; false at the end or on an error (see ok()).
    bool next();
    // Runs a statement that returns no rows; true when it succeeded.
    bool run();
    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    QString text(int column) const;
    qint64 number(int column) const;
    bool isNull(int column) const;

private:
    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};

} // namespace monitor
