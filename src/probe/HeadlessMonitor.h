#pragma once

#include "monitor/FailureAlarms.h"
#include "monitor/MonitorEngine.h"

#include <memory>
#include <QObject>
#include <QString>

class QTextStream;

namespace store {
class Database;
}

namespace probe {

// What the monitor takes from the current domain when no window shows one: the first domain of the
// inventory (in the order of its rows), read afresh at every use. Failures are written to ERRLOG.LOG
// and told on standard error; there is no notice window, and no pager without a window to dial it.
class HeadlessDomain final : public monitor::DomainTimingSource, public monitor::FailureAlarms
{
public:
    HeadlessDomain(std::shared_ptr<store::Database> db, QTextStream *log);

    monitor::DomainTiming domainTiming() const override;
    QCoro::Task<bool> pagerTrigger(QString failedAddress) override;
    void showErrorNotice(const QString &deviceName) override;
    void writeErrorLog(const QString &lastFailureText) override;

private:
    // Interval, PingTO, PagerName and PagerNumber of the first domain; empty texts without one.
    QStringList firstDomain() const;

    std::shared_ptr<store::Database> m_db;
    QTextStream *m_log;
    bool m_logFailureTold = false;
};

} // namespace probe
