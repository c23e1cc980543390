#include "PagerAlarms.h"

#include "monitor/DIALER.h"
#include "monitor/ErrorLog.h"
#include "monitor/frmErr.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <QWidget>

namespace monitor {

namespace {

// Once per program run, whatever the number of alarm objects.
bool s_logFailureShown = false;

} // namespace

PagerAlarms::PagerAlarms(const PagerSettingsSource *source, QWidget *window)
    : QObject(window), m_source(source), m_window(window)
{
}

QCoro::Task<bool> PagerAlarms::pagerTrigger(QString failedAddress)
{
    PagerSettings settings = m_source->pagerSettings();
    if (!settings.dialPager)
        co_return true;
    // The page sends the administrator to the device that failed.
    settings.deviceAddress = failedAddress;
    const DIALER::Outcome outcome = co_await DIALER::open(settings, m_window);
    co_return outcome != DIALER::Outcome::Failed;
}

void PagerAlarms::showErrorNotice(const QString &deviceName)
{
    frmErr::showNotice(deviceName, m_window);
}

void PagerAlarms::showNewestErrorNotice(const QString &deviceName)
{
    frmErr::showNewest(deviceName, m_window);
}

void PagerAlarms::writeErrorLog(const QString &lastFailureText)
{
    const PagerSettings settings = m_source->pagerSettings();
    QString error;
    if (platform::writeTextFile(
            QString::fromLatin1(ErrorLogName), errorLogLines(lastFailureText, settings.pagerName, settings.pagerNumber), &error))
        return;
    m_logFailure = error;
    if (s_logFailureShown)
        return;
    s_logFailureShown = true;
    // A box that does not hold up the failing run (an unattended monitor must go on monitoring), shown
    // only once: the same failure would come back on every device.
    platform::Dialogs::notice(m_window, QStringLiteral("Quorvex"),
                              error + QStringLiteral("\n\nThe error log is not kept until this is mended. "
                                                     "Monitoring goes on; this message is not shown again."),
                              QMessageBox::Warning);
}

} // namespace monitor
