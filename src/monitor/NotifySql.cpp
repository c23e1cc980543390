#include "NotifySql.h"

#include <sqlite3.h>

namespace monitor {

NotifySql::NotifySql(sqlite3 *db, const char *sql, const QVariantList &values) : m_db(db)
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
        if (!v.isValid() || v.isNull()) {
            sqlite3_bind_null(m_statement, i + 1);
        } else if (typeId == QMetaType::Int || typeId == QMetaType::LongLong || typeId == QMetaType::Bool ||
                   typeId == QMetaType::UInt || typeId == QMetaType::ULongLong) {
            sqlite3_bind_int64(m_statement, i + 1, v.toLongLong());
        } else {
            const QByteArray bytes = v.toString().toUtf8();
            sqlite3_bind_text(m_statement, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
    }
}

NotifySql::~NotifySql()
{
    sqlite3_finalize(m_statement);
}

bool NotifySql::next()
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

bool NotifySql::run()
{
    while (next()) {
    }
    return ok();
}

QString NotifySql::text(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column)) : QString();
}

qint64 NotifySql::number(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

bool NotifySql::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

} // namespace monitor
