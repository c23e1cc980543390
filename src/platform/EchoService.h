#pragma once

#include <QByteArray>
#include <qcoro/qcorotask.h>
#include <QString>
#include <QtGlobal>

namespace platform {

// One ICMP echo exchange, as the operating system's echo facility gives it.
struct EchoReply
{
    quint32 replyCount = 0; // 0 when no reply was received (also for a failure to send)
    quint32 status = 0;     // 0 for success; otherwise an IP status code (IpStatus below)
    qint32 roundTripMs = 0; // round-trip time in milliseconds
};

// IP status codes shown to administrators for failed echo requests.
namespace IpStatus {
constexpr quint32 Success = 0;
constexpr quint32 BufferTooSmall = 11001;
constexpr quint32 DestNetUnreachable = 11002;
constexpr quint32 DestHostUnreachable = 11003;
constexpr quint32 DestProtocolUnreachable = 11004;
constexpr quint32 DestPortUnreachable = 11005;
constexpr quint32 NoResources = 11006;
constexpr quint32 BadOption = 11007;
constexpr quint32 HardwareError = 11008;
constexpr quint32 PacketTooBig = 11009;
constexpr quint32 RequestTimedOut = 11010;
constexpr quint32 BadRequest = 11011;
constexpr quint32 BadRoute = 11012;
constexpr quint32 TtlExpiredTransit = 11013;
constexpr quint32 TtlExpiredReassembly = 11014;
constexpr quint32 ParamProblem = 11015;
constexpr quint32 SourceQuench = 11016;
constexpr quint32 OptionTooBig = 11017;
constexpr quint32 BadDestination = 11018;
constexpr quint32 GeneralFailure = 11050;
} // namespace IpStatus

// The echo facility. The program uses one instance (defaultEchoService); tests put in a fake that
// plays a script of replies.
class EchoService
{
public:
    virtual ~EchoService() = default;
    // Sends one echo request with `payload` to `address` (the four bytes of the IPv4 address in network
    // order, as laid out in memory) with the given time-to-live, and waits up to `timeoutMs` for the
    // answer. Blocks the calling thread; never retries. For tools and benchmarks without an event loop.
    virtual EchoReply sendEcho(quint32 address, int timeToLive, const QByteArray &payload, int timeoutMs) = 0;
    // The same exchange with the same results and timings, awaited from the event loop: the window stays
    // live while the answer is awaited. The default runs sendEcho (for services that answer at once).
    virtual QCoro::Task<EchoReply> sendEchoAsync(quint32 address, int timeToLive, QByteArray payload,
                                                 int timeoutMs);
    // The same exchange for callers that keep many requests in flight at once (the parallel schedule,
    // discovery): a service may carry them all over shared sockets, matching the replies to the
    // requests. The default runs sendEchoAsync.
    virtual QCoro::Task<EchoReply> sendEchoShared(quint32 address, int timeToLive, QByteArray payload,
                                                  int timeoutMs);
};

// The service the program uses: the real one unless a test has replaced it.
EchoService &echoService();
// Tests: use `service` from now on (nullptr restores the real one). The caller keeps ownership.
void setEchoServiceForTest(EchoService *service);

// Empty when this user may send echo requests; otherwise one plain sentence that says why every probe
// fails and what the administrator can change.
QString echoPermissionProblem();
// The sentence of echoPermissionProblem() the first time it is asked for while the problem exists, empty
// on every later call: the windows show it once per run of the program, through Dialogs::message.
QString takeEchoPermissionNotice();
// Tests: let takeEchoPermissionNotice() give the sentence once more; and make echoPermissionProblem()
// report the problem although this user has the permission (false looks at the real permission again).
void resetEchoPermissionNoticeForTest();
void setEchoPermissionDeniedForTest(bool denied);

} // namespace platform
