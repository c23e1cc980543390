#pragma once

#include "EchoService.h"

namespace platform {

// The echo service over Linux ICMP sockets: an unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP) when
// net.ipv4.ping_group_range admits the user's group, else a raw socket (needs CAP_NET_RAW). Each request
// opens and closes its own socket; sendEcho blocks in poll() until the answer or the time-out, while
// sendEchoAsync awaits the socket's notifier and a timer, so the event loop runs meanwhile.
class IcmpEchoService final : public EchoService
{
public:
    enum class Sockets
    {
        PingThenRaw, // what the program uses
        PingOnly,    // tests and benchmarks: one path on its own
        RawOnly,
    };

    explicit IcmpEchoService(Sockets sockets = Sockets::PingThenRaw) : m_sockets(sockets) {}

    EchoReply sendEcho(quint32 address, int timeToLive, const QByteArray &payload, int timeoutMs) override;
    QCoro::Task<EchoReply> sendEchoAsync(quint32 address, int timeToLive, QByteArray payload,
                                         int timeoutMs) override;

    // Whether this process may open a socket of either kind (with `sockets` limiting the choice).
    static bool mayOpenSocket(Sockets sockets = Sockets::PingThenRaw);

private:
    Sockets m_sockets;
};

} // namespace platform
