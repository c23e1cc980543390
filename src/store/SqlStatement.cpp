#include "SqlStatement.h"

#include <sqlite3.h>

namespace store {

SqlStatement::SqlStatement(sqlite3 *db, const char *sql, const QVariantList &values) : m_db(db)
{
    if (!db) {
        m_error = QStringLiteral("the inventory file is not open");
        return;
    }
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(db));
        return;
    }
    for (int i = 0; i < int(values.size()); ++i) {
        const QVariant &v = values[i];
        const int typeId = v.typeId();
        if (!v.isValid() || v.isNull())
            bindNull(i + 1);
        else if (typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::Bool ||
                 typeId == QMetaType::UInt || typeId == QMetaType::ULongLong)
            bind(i + 1, qint64(v.toLongLong()));
        else
            bindText(i + 1, v.toString()); // a null string here is empty text, as the callers expect
    }
}

SqlStatement::~SqlStatement()
{
    sqlite3_finalize(m_statement);
}

void SqlStatement::bind(int at, qint64 value)
{
    sqlite3_bind_int64(m_statement, at, value);
}

void SqlStatement::bind(int at, double value)
{
    sqlite3_bind_double(m_statement, at, value);
}

void SqlStatement::bind(int at, const QString &value)
{
    if (value.isNull())
        bindNull(at);
    else
        bindText(at, value);
}

void SqlStatement::bindText(int at, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    sqlite3_bind_text(m_statement, at, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

void SqlStatement::bindNull(int at)
{
    sqlite3_bind_null(m_statement, at);
}

void SqlStatement::reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

bool SqlStatement::next()
{
    if (!m_statement || !ok())
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

bool SqlStatement::run()
{
    while (next()) {
    }
    return ok();
}

bool SqlStatement::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 SqlStatement::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

double SqlStatement::real(int column) const
{
    return sqlite3_column_double(m_statement, column);
}

QString SqlStatement::text(int column) const
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_statement, column)) : QString();
}

} // namespace store
