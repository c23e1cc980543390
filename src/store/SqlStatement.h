#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// One statement of its own on a connection (for the tables the cursors do not cover), finalized with
// the object. Reads all it needs before the next statement runs, as the shared connection asks.
class SqlStatement
{
public:
    // `values` are bound in order: whole numbers and truth values as integers, null variants as NULL,
    // anything else as text (a null string as empty text).
    SqlStatement(sqlite3 *db, const char *sql, const QVariantList &values = {});
    ~SqlStatement();
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    void bind(int at, qint64 value);
    void bind(int at, double value);
    void bind(int at, const QString &value); // a null string binds NULL
    void bindNull(int at);
    // Back to before the first step, with no values bound.
    void reset();

    // The next row; false at the end or on an error (see ok()).
    bool next();
    // Runs a statement that returns no rows; true when it succeeded.
    bool run();

    bool isNull(int column) const;
    qint64 number(int column) const;
    double real(int column) const;
    QString text(int column) const;

private:
    void bindText(int at, const QString &value);

    sqlite3 *m_db;
    sqlite3_stmt *m_statement = nullptr;
    QString m_error;
};

} // namespace store
