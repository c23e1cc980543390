#include "IcmpEchoService.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <linux/errqueue.h>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <QCoreApplication>
#include <qcoro/qcorotimer.h>
#include <QSocketNotifier>
#include <QTimer>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr quint8 TypeEchoReply = 0;
constexpr quint8 TypeDestUnreachable = 3;
constexpr quint8 TypeSourceQuench = 4;
constexpr quint8 TypeEchoRequest = 8;
constexpr quint8 TypeTimeExceeded = 11;
constexpr quint8 TypeParameterProblem = 12;
constexpr int IcmpHeaderSize = 8;
constexpr int IcmpFilterOption = 1; // ICMP_FILTER of <linux/icmp.h>, a raw-socket option at SOL_RAW

bool isErrorType(int type)
{
    return type == TypeDestUnreachable || type == TypeSourceQuench || type == TypeTimeExceeded ||
           type == TypeParameterProblem;
}

// An ICMP error that answers our request, as an IP status code:
//   destination unreachable (type 3), by code:
//     0 net, 6 net unknown, 9 net administratively prohibited, 11 net for type of service
//         -> 11002 DestNetUnreachable
//     1 host, 7 host unknown, 8 source host isolated, 10 host administratively prohibited,
//     12 host for type of service, 13 communication administratively prohibited (a firewall's
//     reject), 14 host precedence violation, 15 precedence cut-off
//         -> 11003 DestHostUnreachable
//     2 protocol -> 11004 DestProtocolUnreachable, 3 port -> 11005 DestPortUnreachable,
//     4 fragmentation needed -> 11009 PacketTooBig, 5 source route failed -> 11012 BadRoute
//   time exceeded (11): 0 in transit -> 11013 TtlExpiredTransit, 1 reassembly -> 11014 TtlExpiredReassembly
//   parameter problem (12) -> 11015 ParamProblem; source quench (4) -> 11016 SourceQuench
//   anything else -> 11050 GeneralFailure
quint32 statusOfIcmpError(int type, int code)
{
    switch (type) {
    case TypeDestUnreachable:
        switch (code) {
        case 0:
        case 6:
        case 9:
        case 11:
            return IpStatus::DestNetUnreachable;
        case 1:
        case 7:
        case 8:
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
            return IpStatus::DestHostUnreachable;
        case 2:
            return IpStatus::DestProtocolUnreachable;
        case 3:
            return IpStatus::DestPortUnreachable;
        case 4:
            return IpStatus::PacketTooBig;
        case 5:
            return IpStatus::BadRoute;
        default:
            return IpStatus::GeneralFailure;
        }
    case TypeTimeExceeded:
        return code == 1 ? IpStatus::TtlExpiredReassembly : IpStatus::TtlExpiredTransit;
    case TypeParameterProblem:
        return IpStatus::ParamProblem;
    case TypeSourceQuench:
        return IpStatus::SourceQuench;
    default:
        return IpStatus::GeneralFailure;
    }
}

// A request that could not leave this host (sendto failed, or a local error came back for it).
quint32 statusOfSendError(int error)
{
    switch (error) {
    case ENETUNREACH:
    case ENETDOWN:
        return IpStatus::DestNetUnreachable;
    case EHOSTUNREACH:
    case EHOSTDOWN:
        return IpStatus::DestHostUnreachable;
    case EMSGSIZE:
        return IpStatus::PacketTooBig;
    case ENOBUFS:
    case ENOMEM:
        return IpStatus::NoResources;
    default:
        return IpStatus::GeneralFailure;
    }
}

quint16 readU16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

quint16 internetChecksum(const QByteArray &data)
{
    quint32 sum = 0;
    const auto *p = reinterpret_cast<const uchar *>(data.constData());
    qsizetype n = data.size();
    for (; n > 1; p += 2, n -= 2)
        sum += readU16(p);
    if (n == 1)
        sum += quint32(p[0]) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

quint16 nextSequence()
{
    static std::atomic<quint16> sequence{quint16(std::random_device{}())};
    return sequence.fetch_add(1);
}

class SocketHandle
{
public:
    explicit SocketHandle(int fd) : m_fd(fd) {}
    ~SocketHandle()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SocketHandle(const SocketHandle &) = delete;
    SocketHandle &operator=(const SocketHandle &) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

int openSocket(IcmpEchoService::Sockets sockets, bool *raw)
{
    using Sockets = IcmpEchoService::Sockets;
    if (sockets != Sockets::RawOnly) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            *raw = false;
            return fd;
        }
    }
    if (sockets != Sockets::PingOnly) {
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        if (fd >= 0) {
            *raw = true;
            return fd;
        }
    }
    return -1;
}

// One request in flight: what identifies its answers.
struct Request
{
    bool raw = false;
    quint32 address = 0; // network order
    quint16 identifier = 0;
    quint16 sequence = 0;
    QByteArray payload;
    SteadyClock::time_point sentAt;

    qint32 elapsedMs() const
    {
        return qint32(
            std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - sentAt).count());
    }

    // The first 8 bytes of an ICMP message are our echo request (as quoted inside an error).
    bool isOurRequest(const uchar *icmp, qsizetype size) const
    {
        return size >= IcmpHeaderSize && icmp[0] == TypeEchoRequest && readU16(icmp + 4) == identifier &&
               readU16(icmp + 6) == sequence;
    }

    bool isOurReply(const uchar *icmp, qsizetype size) const
    {
        return size == IcmpHeaderSize + payload.size() && icmp[0] == TypeEchoReply && icmp[1] == 0 &&
               readU16(icmp + 4) == identifier && readU16(icmp + 6) == sequence &&
               std::memcmp(icmp + IcmpHeaderSize, payload.constData(), size_t(payload.size())) == 0;
    }
};

// On a raw socket every ICMP packet of the host arrives with its IP header: keep only our echo reply and
// errors that quote our request.
bool readRawPacket(const Request &request, const uchar *packet, qsizetype size, EchoReply *reply)
{
    if (size < 20 || (packet[0] >> 4) != 4)
        return false;
    const int headerSize = (packet[0] & 0x0F) * 4;
    if (size < headerSize + IcmpHeaderSize)
        return false;
    const uchar *icmp = packet + headerSize;
    const qsizetype icmpSize = size - headerSize;
    if (icmp[0] == TypeEchoReply) {
        if (!request.isOurReply(icmp, icmpSize))
            return false;
        *reply = {1, IpStatus::Success, request.elapsedMs()};
        return true;
    }
    if (!isErrorType(icmp[0]))
        return false;
    const uchar *quoted = icmp + IcmpHeaderSize;
    const qsizetype quotedSize = icmpSize - IcmpHeaderSize;
    if (quotedSize < 20 || (quoted[0] >> 4) != 4)
        return false;
    const int quotedHeaderSize = (quoted[0] & 0x0F) * 4;
    quint32 quotedDestination;
    std::memcpy(&quotedDestination, quoted + 16, 4);
    if (quoted[9] != IPPROTO_ICMP || quotedDestination != request.address ||
        !request.isOurRequest(quoted + quotedHeaderSize, quotedSize - quotedHeaderSize))
        return false;
    *reply = {1, statusOfIcmpError(icmp[0], icmp[1]), request.elapsedMs()};
    return true;
}

// A ping socket hands over the ICMP message without the IP header; the kernel already sorts replies by
// identifier, the sequence and payload tell this request's reply from a late one.
bool readPingPacket(const Request &request, const uchar *icmp, qsizetype size, EchoReply *reply)
{
    if (!request.isOurReply(icmp, size))
        return false;
    *reply = {1, IpStatus::Success, request.elapsedMs()};
    return true;
}

// ICMP errors for a ping socket wait in its error queue (IP_RECVERR), with the request they answer.
bool readErrorQueue(int fd, const Request &request, EchoReply *reply)
{
    for (;;) {
        uchar data[576];
        alignas(cmsghdr) char control[512];
        sockaddr_in offender{};
        iovec vector{data, sizeof data};
        msghdr message{};
        message.msg_name = &offender;
        message.msg_namelen = sizeof offender;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (size < 0)
            return false;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            // The kernel already put our identifier in the quoted request; the sequence picks this one.
            if (size < IcmpHeaderSize || data[0] != TypeEchoRequest || readU16(data + 6) != request.sequence)
                continue;
            if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
                *reply = {1, statusOfIcmpError(error.ee_type, error.ee_code), request.elapsedMs()};
                return true;
            }
            if (error.ee_origin == SO_EE_ORIGIN_LOCAL) {
                *reply = {0, statusOfSendError(int(error.ee_errno)), 0};
                return true;
            }
        }
    }
}

} // namespace

bool IcmpEchoService::mayOpenSocket(Sockets sockets)
{
    bool raw = false;
    SocketHandle socket(openSocket(sockets, &raw));
    return socket.fd() >= 0;
}

namespace {

// One echo request sent and awaiting its answer: the socket, what identifies the answer, and when the
// wait ends.
struct Exchange
{
    explicit Exchange(int fd) : socket(fd) {}
    SocketHandle socket;
    Request request;
    SteadyClock::time_point deadline;

    // Milliseconds left until the time-out (0 or less: over), rounded up.
    qint64 leftMs() const
    {
        return std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    }

    // Reads whatever waits on the socket without blocking; true when it holds this request's answer.
    bool takeAnswer(EchoReply *reply) const
    {
        const int fd = socket.fd();
        if (!request.raw && readErrorQueue(fd, request, reply))
            return true;
        // recv() also clears a pending socket error that the error queue did not explain, so that the
        // socket does not keep reporting itself ready for it.
        for (;;) {
            uchar data[1500];
            const ssize_t size = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
            if (size < 0)
                return false; // nothing more, or a pending error that the error queue explains
            if (request.raw ? readRawPacket(request, data, size, reply)
                            : readPingPacket(request, data, size, reply))
                return true;
        }
    }
};

// Opens a socket and sends the request. Either `*result` is the final answer (nothing to wait for) and
// the exchange is null, or the exchange awaits its answer.
std::unique_ptr<Exchange> sendRequest(IcmpEchoService::Sockets sockets, quint32 address, int timeToLive,
                                      const QByteArray &payload, int timeoutMs, EchoReply *result)
{
    const EchoReply failure{0, IpStatus::GeneralFailure, 0};
    // 0.0.0.0 would reach this host itself on Linux: an address that did not convert must not read as alive.
    if (address == 0) {
        *result = {0, IpStatus::BadDestination, 0};
        return {};
    }
    // Linux sends nothing with a time-to-live of 0.
    if (timeToLive < 1 || timeToLive > 255) {
        *result = {0, IpStatus::BadOption, 0};
        return {};
    }

    bool raw = false;
    const int opened = openSocket(sockets, &raw);
    if (opened < 0) {
        *result = failure;
        return {};
    }
    auto exchange = std::make_unique<Exchange>(opened);
    Request &request = exchange->request;
    request.raw = raw;
    const int fd = exchange->socket.fd();
    if (::setsockopt(fd, IPPROTO_IP, IP_TTL, &timeToLive, sizeof timeToLive) != 0) {
        *result = {0, IpStatus::BadOption, 0};
        return {};
    }
    if (request.raw) {
        const quint32 wanted = (1u << TypeEchoReply) | (1u << TypeDestUnreachable) |
                               (1u << TypeSourceQuench) | (1u << TypeTimeExceeded) |
                               (1u << TypeParameterProblem);
        const quint32 filtered = ~wanted;
        ::setsockopt(fd, SOL_RAW, IcmpFilterOption, &filtered, sizeof filtered); // only narrows what arrives
    } else {
        const int on = 1;
        if (::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
            *result = failure;
            return {};
        }
    }

    request.address = address;
    request.identifier = quint16(::getpid());
    request.sequence = nextSequence();
    request.payload = payload;

    QByteArray packet(IcmpHeaderSize, '\0');
    packet[0] = char(TypeEchoRequest);
    packet[4] = char(request.identifier >> 8);
    packet[5] = char(request.identifier & 0xFF);
    packet[6] = char(request.sequence >> 8);
    packet[7] = char(request.sequence & 0xFF);
    packet += payload;
    if (request.raw) {
        const quint16 sum = internetChecksum(packet);
        packet[2] = char(sum >> 8);
        packet[3] = char(sum & 0xFF);
    }

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = address;
    exchange->deadline = SteadyClock::now() + std::chrono::milliseconds(timeoutMs);
    request.sentAt = SteadyClock::now();
    if (::sendto(fd, packet.constData(), size_t(packet.size()), 0, reinterpret_cast<const sockaddr *>(&to),
                 sizeof to) < 0) {
        *result = {0, statusOfSendError(errno), 0};
        return {};
    }
    if (!request.raw) {
        // The kernel chose the identifier of a ping socket; it is the socket's "port".
        sockaddr_in self{};
        socklen_t selfSize = sizeof self;
        if (::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfSize) == 0)
            request.identifier = ntohs(self.sin_port);
    }
    return exchange;
}

// One turn of the wait for an answer: ends when the socket has something to read (an answer or an
// error), or after `ms`. Both the notifier and the timer belong to this frame.
QCoro::Task<> socketReadyOrTimeout(int fd, qint64 ms)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QSocketNotifier notifier(qintptr(fd), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &timer, [&timer, &notifier] {
        notifier.setEnabled(false); // level-triggered: it would fire on every turn until read
        timer.start(0);
    });
    timer.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
    co_await timer;
}

} // namespace

EchoReply IcmpEchoService::sendEcho(quint32 address, int timeToLive, const QByteArray &payload, int timeoutMs)
{
    EchoReply reply;
    const std::unique_ptr<Exchange> exchange =
        sendRequest(m_sockets, address, timeToLive, payload, timeoutMs, &reply);
    if (!exchange)
        return reply;
    for (;;) {
        const qint64 left = exchange->leftMs();
        if (left <= 0)
            return {0, IpStatus::RequestTimedOut, 0};
        pollfd wait{exchange->socket.fd(), POLLIN, 0};
        const int ready = ::poll(&wait, 1, int(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return {0, IpStatus::GeneralFailure, 0};
        }
        if (ready > 0 && exchange->takeAnswer(&reply))
            return reply;
    }
}

QCoro::Task<EchoReply> IcmpEchoService::sendEchoAsync(quint32 address, int timeToLive, QByteArray payload,
                                                      int timeoutMs)
{
    EchoReply reply;
    const std::unique_ptr<Exchange> exchange =
        sendRequest(m_sockets, address, timeToLive, payload, timeoutMs, &reply);
    if (!exchange)
        co_return reply;
    for (;;) {
        // An answer that came before the wait began is taken at once.
        if (exchange->takeAnswer(&reply))
            co_return reply;
        const qint64 left = exchange->leftMs();
        if (left <= 0)
            co_return EchoReply{0, IpStatus::RequestTimedOut, 0};
        co_await socketReadyOrTimeout(exchange->socket.fd(), left);
    }
}

// --- the service in use and the permission notice ---

namespace {
EchoService *serviceForTest = nullptr;
bool permissionNoticeGiven = false;
bool permissionDeniedForTest = false;
} // namespace

QCoro::Task<EchoReply> EchoService::sendEchoAsync(quint32 address, int timeToLive, QByteArray payload,
                                                  int timeoutMs)
{
    co_return sendEcho(address, timeToLive, payload, timeoutMs);
}

QCoro::Task<EchoReply> EchoService::sendEchoShared(quint32 address, int timeToLive, QByteArray payload,
                                                   int timeoutMs)
{
    co_return co_await sendEchoAsync(address, timeToLive, std::move(payload), timeoutMs);
}

EchoService &echoService()
{
    static IcmpEchoService real;
    return serviceForTest ? *serviceForTest : real;
}

void setEchoServiceForTest(EchoService *service)
{
    serviceForTest = service;
}

QString echoPermissionProblem()
{
    if (!permissionDeniedForTest && IcmpEchoService::mayOpenSocket())
        return {};
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                         : QStringLiteral("the program file");
    return QStringLiteral("Quorvex cannot send ICMP echo requests: this user may open neither a ping socket "
                          "nor a raw socket, so every device test fails (status 11050) and says nothing "
                          "about the device. To allow it, either widen net.ipv4.ping_group_range to include "
                          "group %1 (for example: sysctl -w net.ipv4.ping_group_range=\"0 2147483647\"), "
                          "or give the program the raw-socket capability (setcap cap_net_raw+ep %2).")
        .arg(::getgid())
        .arg(program);
}

QString takeEchoPermissionNotice()
{
    if (permissionNoticeGiven)
        return {};
    QString problem = echoPermissionProblem();
    if (!problem.isEmpty())
        permissionNoticeGiven = true;
    return problem;
}

void resetEchoPermissionNoticeForTest()
{
    permissionNoticeGiven = false;
}

void setEchoPermissionDeniedForTest(bool denied)
{
    permissionDeniedForTest = denied;
}

} // namespace platform
