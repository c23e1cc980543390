#include "Clock.h"

#include <QLocale>

namespace platform {

namespace {
std::function<QDateTime()> &source()
{
    static std::function<QDateTime()> fn;
    return fn;
}
} // namespace

QDateTime Clock::now()
{
    return source() ? source()() : QDateTime::currentDateTime();
}

void Clock::setForTest(std::function<QDateTime()> fn)
{
    source() = std::move(fn);
}

namespace {

// The locale's time with seconds: the long format without its time zone.
QString timeWithSeconds(const QLocale &locale, const QTime &time)
{
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format carries the time zone; keep hours, minutes, seconds and AM/PM only.
    timeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    return locale.toString(time, timeFormat.trimmed());
}

} // namespace

QString timeAndDateSuffix(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return timeWithSeconds(locale, when.time()) + locale.toString(when.date(), QLocale::ShortFormat);
}

QString generalDate(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           timeWithSeconds(locale, when.time());
}

QString timeAndDateSuffix()
{
    return timeAndDateSuffix(Clock::now());
}

} // namespace platform
