#pragma once

#include <QString>
#include <QStringList>

namespace monitor {

// The error log the monitor replaces on every no-reply failure.
inline constexpr char ErrorLogName[] = "ERRLOG.LOG";

// The two lines of ERRLOG.LOG for a failure: the failure text, and whom the pager call was for.
QStringList errorLogLines(const QString &lastFailureText, const QString &pagerName,
                          const QString &pagerNumber);

} // namespace monitor
