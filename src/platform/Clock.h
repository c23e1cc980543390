#pragma once

#include <functional>
#include <QDateTime>
#include <QString>

namespace platform {

// The local clock. Tests may replace it to get fixed texts.
namespace Clock {
QDateTime now();
void setForTest(std::function<QDateTime()> source); // nullptr restores the real clock
} // namespace Clock

// The time-and-date suffix of the program's result texts: the local time in the locale's time format
// with seconds, followed directly (nothing between) by the local date in the locale's short date format.
QString timeAndDateSuffix();
QString timeAndDateSuffix(const QDateTime &when);

// A date and time as the locale's general date text: the short date, a blank, the time with seconds.
QString generalDate(const QDateTime &when);

} // namespace platform
