#pragma once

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

enum class ProbeOutcome {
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

// One echo request to `address` with the given time-to-live (0 to 255), through platform::echoService().
ProbeResult EchoProbe(const QString &address, int timeToLive);

} // namespace monitor
