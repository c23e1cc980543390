#include "ErrorLog.h"

#include "platform/TextFile.h"

namespace monitor {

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

} // namespace monitor
