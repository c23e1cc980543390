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

QString timeAndDateSuffix(const QDateTime &when)
{
    const QLocale locale = QLocale::system();
    QString timeFormat = locale.timeFormat(QLocale::LongFormat);
    // The long format carries the time zone; keep hours, minutes, seconds and AM/PM only.
    timeFormat.remove(QLatin1Char('t')).replace(QLatin1String("  "), QLatin1String(" "));
    return locale.toString(when.time(), timeFormat.trimmed()) +
           locale.toString(when.date(), QLocale::ShortFormat);
}

QString timeAndDateSuffix()
{
    return timeAndDateSuffix(Clock::now());
}

} // namespace platform
