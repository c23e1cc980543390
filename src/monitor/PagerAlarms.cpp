#include "PagerAlarms.h"

#include "monitor/DIALER.h"
#include "monitor/frmErr.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"

#include <QTimer>
#include <QWidget>

namespace monitor {

namespace {

const QString ErrorLogName = QStringLiteral("ERRLOG.LOG");

// Once per program run, whatever the number of alarm objects.
bool s_logFailureShown = false;

} // namespace

QStringList errorLogLines(const QString &lastFailureText, const QString &pagerName,
                          const QString &pagerNumber)
{
    const QChar comma(QLatin1Char(','));
    return {platform::quotedField(QStringLiteral("Error: ") + lastFailureText),
            platform::quotedField(QStringLiteral("Response: ")) + comma +
                platform::quotedField(QStringLiteral("Called; ") + pagerName + QStringLiteral("; at; ") +
                                      pagerNumber) +
                comma + platform::quotedField(QString())};
}

PagerAlarms::PagerAlarms(const PagerSettingsSource *source, QWidget *window)
    : QObject(window), m_source(source), m_window(window)
{
}

QCoro::Task<> PagerAlarms::pagerTrigger()
{
    const PagerSettings settings = m_source->pagerSettings();
    if (!settings.dialPager)
        co_return;
    co_await DIALER::open(settings, m_window);
}

void PagerAlarms::showErrorNotice(const QString &deviceName)
{
    frmErr::showNotice(deviceName, m_window);
}

void PagerAlarms::writeErrorLog(const QString &lastFailureText)
{
    const PagerSettings settings = m_source->pagerSettings();
    QString error;
    if (platform::writeTextFile(
            ErrorLogName, errorLogLines(lastFailureText, settings.pagerName, settings.pagerNumber), &error))
        return;
    m_logFailure = error;
    if (s_logFailureShown)
        return;
    s_logFailureShown = true;
    // Shown from the event loop, so the failing run is not held up by the box (an unattended monitor
    // must go on monitoring), and only once: the same failure would come back on every device.
    QTimer::singleShot(0, this, [this, error] {
        platform::Dialogs::message(m_window, QStringLiteral("Quorvex"),
                                   error +
                                       QStringLiteral("\n\nThe error log is not kept until this is mended. "
                                                      "Monitoring goes on; this message is not shown again."),
                                   QMessageBox::Warning, QMessageBox::Ok);
    });
}

} // namespace monitor
