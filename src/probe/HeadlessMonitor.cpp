#include "HeadlessMonitor.h"

#include "monitor/ErrorLog.h"
#include "platform/TextFile.h"
#include "store/Database.h"

#include <QTextStream>
#include <sqlite3.h>

namespace probe {

HeadlessDomain::HeadlessDomain(std::shared_ptr<store::Database> db, QTextStream *log)
    : m_db(std::move(db)), m_log(log)
{
}

QStringList HeadlessDomain::firstDomain() const
{
    QStringList values(4);
    sqlite3_stmt *statement = m_db->prepared(QStringLiteral(
        "SELECT Interval, PingTO, PagerName, PagerNumber FROM DomainInfo ORDER BY rowid LIMIT 1"));
    if (!statement)
        return values;
    sqlite3_reset(statement);
    if (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < 4; ++column) {
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
            if (text)
                values[column] = QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
        }
    }
    sqlite3_reset(statement);
    return values;
}

monitor::DomainTiming HeadlessDomain::domainTiming() const
{
    const QStringList domain = firstDomain();
    return {domain.at(0), domain.at(1)};
}

QCoro::Task<bool> HeadlessDomain::pagerTrigger(QString)
{
    co_return true;
}

void HeadlessDomain::showErrorNotice(const QString &deviceName)
{
    *m_log << QStringLiteral("A device error has occurred: %1\n").arg(deviceName) << Qt::flush;
}

void HeadlessDomain::writeErrorLog(const QString &lastFailureText)
{
    const QStringList domain = firstDomain();
    QString error;
    if (platform::writeTextFile(QString::fromLatin1(monitor::ErrorLogName),
                                monitor::errorLogLines(lastFailureText, domain.at(2), domain.at(3)),
                                &error) ||
        m_logFailureTold)
        return;
    m_logFailureTold = true; // once: the monitor goes on without it
    *m_log << QStringLiteral("The error log cannot be written: %1\n").arg(error) << Qt::flush;
}

} // namespace probe
