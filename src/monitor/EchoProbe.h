#pragma once

#include <qcoro/qcorotask.h>
#include <QString>
#include <QtGlobal>

namespace monitor {

// The dotted address text as the 32-bit value the echo service takes: part 1 in the lowest byte,
// part 4 in the highest, each part's lowest 8 bits; 0 unless there are exactly four parts.
qint32 ConvertIPAddressToLong(const QString &text);

struct ProbeResult
{
    quint32 replyCount = 0;
    quint32 status = 0;
    qint32 roundTripMs = 0;
};

enum class ProbeOutcome
{
    NoReply,
    ErrorReply,
    GoodFast,   // good reply below 10 ms
    GoodMiddle, // good reply from 10 to 100 ms inclusive
    GoodSlow,   // good reply above 100 ms
};

ProbeOutcome outcomeOf(const ProbeResult &result);

// Payload and time-out of every probe.
inline constexpr char EchoPayload[] = "Echo this string of data";
inline constexpr int EchoTimeoutMs = 1800;

// True when `text` is a dotted IPv4 address: four numbers from 0 to 255 (blanks around a number are
// allowed). Host names are not resolved. ConvertIPAddressToLong would cut a larger part to 8 bits and so
// reach an address nobody named; nothing is sent to a text that fails this check.
bool isDottedIPv4(const QString &text);
// The plain sentence shown for an address text that fails isDottedIPv4.
QString notAnAddressText(const QString &text);

// One echo request to `address` with the given time-to-live (0 to 255), through platform::echoService(),
// awaited from the event loop (up to the time-out). An address text that fails isDottedIPv4 sends
// nothing and gives no reply with status 11018 (bad destination).
QCoro::Task<ProbeResult> EchoProbe(QString address, int timeToLive);
// The same request with time-to-live 255 and the time-out given, for callers that keep many requests in
// flight at once (the parallel schedule): awaited through the echo service's shared sockets.
QCoro::Task<ProbeResult> EchoProbeShared(QString address, int timeoutMs);

} // namespace monitor
