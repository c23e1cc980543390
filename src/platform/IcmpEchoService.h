#pragma once

#include "EchoService.h"

#include <memory>

namespace platform {

class SharedEchoSocket;

// The echo service over Linux ICMP sockets: an unprivileged ping socket (SOCK_DGRAM, IPPROTO_ICMP) when
// net.ipv4.ping_group_range admits the user's group, else a raw socket (needs CAP_NET_RAW).
// sendEcho and sendEchoAsync open and close a socket of their own for each request: sendEcho blocks in
// poll() until the answer or the time-out, while sendEchoAsync awaits the socket's notifier and a timer,
// so the event loop runs meanwhile. sendEchoShared carries every request in flight over one socket of
// the service, matching each answer to its request by identifier and sequence, with the same results.
class IcmpEchoService final : public EchoService
{
public:
    enum class Sockets
    {
        PingThenRaw, // what the program uses
        PingOnly,    // tests and benchmarks: one path on its own
        RawOnly,
    };

    explicit IcmpEchoService(Sockets sockets = Sockets::PingThenRaw);
    // Requests still in flight are never answered: their callers stay suspended.
    ~IcmpEchoService() override;
    Q_DISABLE_COPY_MOVE(IcmpEchoService)

    EchoReply sendEcho(quint32 address, int timeToLive, const QByteArray &payload, int timeoutMs) override;
    QCoro::Task<EchoReply> sendEchoAsync(quint32 address, int timeToLive, QByteArray payload,
                                         int timeoutMs) override;
    QCoro::Task<EchoReply> sendEchoShared(quint32 address, int timeToLive, QByteArray payload,
                                          int timeoutMs) override;

    // Whether this process may open a socket of either kind (with `sockets` limiting the choice).
    static bool mayOpenSocket(Sockets sockets = Sockets::PingThenRaw);

    // Tests and benchmarks: whether the shared socket is open now (it closes when no request is in
    // flight), whether it is a raw socket, and how many requests it awaits answers for.
    bool sharedSocketOpen() const;
    bool sharedSocketIsRaw() const;
    int sharedRequestsInFlight() const;

private:
    Sockets m_sockets;
    std::unique_ptr<SharedEchoSocket> m_shared;
};

} // namespace platform
