#pragma once

#include "store/HistoryStore.h"

#include <optional>
#include <QByteArray>
#include <QString>

class QUrlQuery;

namespace probe {

class DeviceBoard;

// An answer of the JSON API: the HTTP status and the body (on failure {"error": "..."}).
struct ApiAnswer
{
    int status = 200;
    QByteArray body;
};

// A moment given to the API: ISO 8601 (UTC unless an offset is given, such as 2026-12-13T08:00:00Z)
// or seconds since the epoch (1765612800 or 1765612800.250). Milliseconds since the epoch.
std::optional<qint64> parseApiTime(const QString &text);

// The JSON body of an API error.
QByteArray apiError(const QString &message);

// The answer of /api/v1/history for this query:
//   device=ID|NAME|ADDRESS     required; a device of the board, or one the history still holds
//   since=TIME, until=TIME     the range, by default the 24 hours up to now
//   resolution=raw|minute|hour every probe (the last 48 hours only), or figures per minute or hour
//   step=SECONDS               figures per bucket of this length (in place of resolution)
// Unknown parameters, times that cannot be read, an empty range or too many buckets give 400; a device
// that neither the board nor the history knows gives 404. `store` may be null when no history has been
// written yet: the answer then holds no probes.
ApiAnswer historyAnswer(const store::HistoryStore *store, const DeviceBoard &board, const QUrlQuery &query,
                        qint64 now);

// Most buckets one answer holds.
inline constexpr qint64 MostHistoryBuckets = 100'000;

} // namespace probe
