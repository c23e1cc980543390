#pragma once

#include "monitor/ErrorLog.h"
#include "monitor/FailureAlarms.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QWidget;

namespace monitor {

// The failure alarms of the monitor: the pager dialer, the error notice frmErr and ERRLOG.LOG. The
// pager settings are read from `source` at the moment of each alarm. Windows open over `window`.
class PagerAlarms final : public QObject, public FailureAlarms
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PagerAlarms)

public:
    // `source` must outlive this object (the window that owns the editor panel owns both).
    PagerAlarms(const PagerSettingsSource *source, QWidget *window);

    QCoro::Task<bool> pagerTrigger(QString failedAddress) override;
    void showErrorNotice(const QString &deviceName) override;
    void showNewestErrorNotice(const QString &deviceName) override;
    // A log that cannot be written is reported once per program run, in a message box that does not
    // hold up the caller; the monitor goes on. errorLogFailure() keeps the latest failure's text.
    void writeErrorLog(const QString &lastFailureText) override;

    QString errorLogFailure() const { return m_logFailure; }

private:
    const PagerSettingsSource *m_source;
    QPointer<QWidget> m_window;
    QString m_logFailure;
};

} // namespace monitor
