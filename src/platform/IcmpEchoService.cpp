#include "IcmpEchoService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <coroutine>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <linux/errqueue.h>
#include <memory>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <QCoreApplication>
#include <qcoro/qcorotimer.h>
#include <QHash>
#include <QSocketNotifier>
#include <QTimer>
#include <queue>
#include <random>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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

// What one ICMP message read from a socket says about an echo request.
struct EchoAnswer
{
    bool isError = false; // an ICMP error quoting an echo request; otherwise an echo reply
    quint16 identifier = 0;
    quint16 sequence = 0;
    quint32 destination = 0;     // errors: where the quoted request went (network order)
    quint32 status = 0;          // errors: the IP status code
    const uchar *data = nullptr; // replies: the echoed data
    qsizetype dataSize = 0;
};

// A ping socket hands over the ICMP message without the IP header.
bool readEchoReply(const uchar *icmp, qsizetype size, EchoAnswer *answer)
{
    if (size < IcmpHeaderSize || icmp[0] != TypeEchoReply || icmp[1] != 0)
        return false;
    *answer = {};
    answer->identifier = readU16(icmp + 4);
    answer->sequence = readU16(icmp + 6);
    answer->data = icmp + IcmpHeaderSize;
    answer->dataSize = size - IcmpHeaderSize;
    return true;
}

// On a raw socket every ICMP packet of the host arrives with its IP header: keep echo replies and errors
// that quote an echo request.
bool readRawAnswer(const uchar *packet, qsizetype size, EchoAnswer *answer)
{
    if (size < 20 || (packet[0] >> 4) != 4)
        return false;
    const int headerSize = (packet[0] & 0x0F) * 4;
    if (size < headerSize + IcmpHeaderSize)
        return false;
    const uchar *icmp = packet + headerSize;
    const qsizetype icmpSize = size - headerSize;
    if (icmp[0] == TypeEchoReply)
        return readEchoReply(icmp, icmpSize, answer);
    if (!isErrorType(icmp[0]))
        return false;
    const uchar *quoted = icmp + IcmpHeaderSize;
    const qsizetype quotedSize = icmpSize - IcmpHeaderSize;
    if (quotedSize < 20 || (quoted[0] >> 4) != 4 || quoted[9] != IPPROTO_ICMP)
        return false;
    const int quotedHeaderSize = (quoted[0] & 0x0F) * 4;
    const uchar *request = quoted + quotedHeaderSize;
    if (quotedSize - quotedHeaderSize < IcmpHeaderSize || request[0] != TypeEchoRequest)
        return false;
    *answer = {};
    answer->isError = true;
    answer->identifier = readU16(request + 4);
    answer->sequence = readU16(request + 6);
    std::memcpy(&answer->destination, quoted + 16, 4);
    answer->status = statusOfIcmpError(icmp[0], icmp[1]);
    return true;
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

    // An error must quote this request as sent to this address; a reply must echo its data unchanged.
    bool isAnsweredBy(const EchoAnswer &answer) const
    {
        if (answer.identifier != identifier || answer.sequence != sequence)
            return false;
        if (answer.isError)
            return answer.destination == address;
        return answer.dataSize == payload.size() &&
               std::memcmp(answer.data, payload.constData(), size_t(payload.size())) == 0;
    }
};

// One entry of a ping socket's error queue (IP_RECVERR) about an echo request of ours: an ICMP error
// that came back for it, or a local failure to send it.
struct QueuedError
{
    quint16 sequence = 0;
    quint32 destination = 0; // network order; 0 when the kernel did not say
    bool fromIcmp = false;   // otherwise a local error
    quint32 status = 0;
    std::optional<timespec> arrived;
};

// The arrival time the kernel stamped on a message (SO_TIMESTAMPNS), when there is one.
std::optional<timespec> arrivalStamp(msghdr &message)
{
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp;
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            return stamp;
        }
    }
    return std::nullopt;
}

// Reads the error queue without blocking, handing each entry to `take` until it returns true or the
// queue is empty. The kernel already put the socket's identifier in the quoted request.
template <typename Take> void readErrorQueue(int fd, Take take)
{
    for (;;) {
        uchar data[576];
        alignas(cmsghdr) char control[512];
        sockaddr_in destination{};
        iovec vector{data, sizeof data};
        msghdr message{};
        message.msg_name = &destination;
        message.msg_namelen = sizeof destination;
        message.msg_iov = &vector;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (size < 0)
            return;
        if (size < IcmpHeaderSize || data[0] != TypeEchoRequest)
            continue;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level != SOL_IP || c->cmsg_type != IP_RECVERR)
                continue;
            sock_extended_err error;
            std::memcpy(&error, CMSG_DATA(c), sizeof error);
            QueuedError entry;
            entry.sequence = readU16(data + 6);
            entry.destination = message.msg_namelen >= sizeof destination ? destination.sin_addr.s_addr : 0;
            if (error.ee_origin == SO_EE_ORIGIN_ICMP) {
                entry.fromIcmp = true;
                entry.status = statusOfIcmpError(error.ee_type, error.ee_code);
            } else if (error.ee_origin == SO_EE_ORIGIN_LOCAL) {
                entry.status = statusOfSendError(int(error.ee_errno));
            } else {
                continue;
            }
            entry.arrived = arrivalStamp(message);
            if (take(entry))
                return;
            break;
        }
    }
}

// The result an error queue entry gives the request it answers.
EchoReply replyOfQueuedError(const QueuedError &entry, qint32 roundTripMs)
{
    return entry.fromIcmp ? EchoReply{1, entry.status, roundTripMs} : EchoReply{0, entry.status, 0};
}

// The echo request packet: header, then the payload; the checksum is filled in for a raw socket (the
// kernel does it, and sets the identifier, on a ping socket).
void buildEchoRequest(quint16 identifier, quint16 sequence, const QByteArray &payload, bool withChecksum,
                      QByteArray *packet)
{
    packet->resize(IcmpHeaderSize);
    char *header = packet->data();
    header[0] = char(TypeEchoRequest);
    header[1] = 0;
    header[2] = 0;
    header[3] = 0;
    header[4] = char(identifier >> 8);
    header[5] = char(identifier & 0xFF);
    header[6] = char(sequence >> 8);
    header[7] = char(sequence & 0xFF);
    packet->append(payload);
    if (withChecksum) {
        const quint16 sum = internetChecksum(*packet);
        (*packet)[2] = char(sum >> 8);
        (*packet)[3] = char(sum & 0xFF);
    }
}

// Only the answers an echo request can get reach a raw socket (the filter only narrows what arrives).
void filterRawSocket(int fd)
{
    const quint32 wanted = (1u << TypeEchoReply) | (1u << TypeDestUnreachable) | (1u << TypeSourceQuench) |
                           (1u << TypeTimeExceeded) | (1u << TypeParameterProblem);
    const quint32 filtered = ~wanted;
    ::setsockopt(fd, SOL_RAW, IcmpFilterOption, &filtered, sizeof filtered);
}

// Refuses what cannot be sent before any socket is opened; true when the request may go.
bool mayBeSent(quint32 address, int timeToLive, EchoReply *refusal)
{
    // 0.0.0.0 would reach this host itself on Linux: an address that did not convert must not read as alive.
    if (address == 0) {
        *refusal = {0, IpStatus::BadDestination, 0};
        return false;
    }
    // Linux sends nothing with a time-to-live of 0.
    if (timeToLive < 1 || timeToLive > 255) {
        *refusal = {0, IpStatus::BadOption, 0};
        return false;
    }
    return true;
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
        bool answered = false;
        if (!request.raw) {
            readErrorQueue(fd, [&](const QueuedError &entry) {
                if (entry.sequence != request.sequence)
                    return false;
                *reply = replyOfQueuedError(entry, request.elapsedMs());
                answered = true;
                return true;
            });
            if (answered)
                return true;
        }
        // recv() also clears a pending socket error that the error queue did not explain, so that the
        // socket does not keep reporting itself ready for it.
        for (;;) {
            uchar data[1500];
            const ssize_t size = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
            if (size < 0)
                return false; // nothing more, or a pending error that the error queue explains
            EchoAnswer answer;
            const bool read =
                request.raw ? readRawAnswer(data, size, &answer) : readEchoReply(data, size, &answer);
            if (read && request.isAnsweredBy(answer)) {
                *reply = {1, answer.isError ? answer.status : IpStatus::Success, request.elapsedMs()};
                return true;
            }
        }
    }
};

// Opens a socket and sends the request. Either `*result` is the final answer (nothing to wait for) and
// the exchange is null, or the exchange awaits its answer.
std::unique_ptr<Exchange> sendRequest(IcmpEchoService::Sockets sockets, quint32 address, int timeToLive,
                                      const QByteArray &payload, int timeoutMs, EchoReply *result)
{
    const EchoReply failure{0, IpStatus::GeneralFailure, 0};
    if (!mayBeSent(address, timeToLive, result))
        return {};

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
        filterRawSocket(fd);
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

    QByteArray packet;
    buildEchoRequest(request.identifier, request.sequence, payload, request.raw, &packet);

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

// --- many requests over one socket ---

namespace {

constexpr int ReadBatch = 16;         // messages per recvmmsg()
constexpr int MessageRoom = 2048;     // bytes per message: an echo reply, or an error quoting a request
constexpr int SendsBetweenReads = 32; // a burst of sends reads the socket now and then, so that the
                                      // replies that come back meanwhile do not overflow its buffer
constexpr int ReceiveBufferBytes = 4 << 20;
constexpr int SequenceCount = 1 << 16;

timespec wallClockNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

} // namespace

// One request of sendEchoShared, living in its coroutine's frame while that awaits the answer.
struct PendingEcho
{
    PendingEcho(quint32 to, int ttl, QByteArray data, int waitMs)
        : address(to), timeToLive(ttl), timeoutMs(waitMs), payload(std::move(data))
    {
    }
    ~PendingEcho();
    PendingEcho(const PendingEcho &) = delete;
    PendingEcho &operator=(const PendingEcho &) = delete;

    quint32 address;
    int timeToLive;
    int timeoutMs;
    QByteArray payload;

    SharedEchoSocket *owner = nullptr; // while the socket knows this request
    quint16 sequence = 0;
    quint64 serial = 0; // tells this request's deadline from that of an earlier one with the same sequence
    SteadyClock::time_point sentAt;
    timespec sentWall{};
    EchoReply reply;
    bool done = false;
    std::coroutine_handle<> waiting;
};

// Awaits the answer of a request (at once when it already has one).
struct AnswerOf
{
    PendingEcho &pending;
    bool await_ready() const noexcept { return pending.done; }
    void await_suspend(std::coroutine_handle<> caller) noexcept { pending.waiting = caller; }
    EchoReply await_resume() const noexcept { return pending.reply; }
};

// The socket that every request of sendEchoShared goes over, with one notifier for what arrives, one
// timer for the earliest time-out (the deadlines wait in a heap), and a zero timer that resumes the
// callers whose answers were read while another request was being sent. The socket is opened by the
// first request and closed as soon as none is in flight: a raw socket that stays open is handed a copy of
// every ICMP packet of the host, and a fresh socket never mistakes an answer of an earlier pass for one
// of this pass.
class SharedEchoSocket
{
public:
    explicit SharedEchoSocket(IcmpEchoService::Sockets sockets);
    ~SharedEchoSocket();
    Q_DISABLE_COPY_MOVE(SharedEchoSocket)

    // Sends the request, or finishes it at once (a request that cannot leave this host).
    void send(PendingEcho &pending);
    // The request's frame is going away.
    void forget(PendingEcho *pending);

    bool isOpen() const { return m_fd >= 0; }
    bool isRaw() const { return m_raw; }
    int requestsInFlight() const { return int(m_inFlight.size()); }

private:
    enum class Sent
    {
        InFlight,
        Later, // the socket's send buffer is full: wait until it may be written
        Finished,
    };

    struct Deadline
    {
        SteadyClock::time_point at;
        quint16 sequence;
        quint64 serial;
        bool operator>(const Deadline &other) const { return at > other.at; }
    };

    bool open();
    void close();
    Sent sendNow(PendingEcho &pending);
    void sendWaiting();
    void readSocket();
    void takeAnswer(const EchoAnswer &answer, const std::optional<timespec> &arrived);
    PendingEcho *inFlight(quint16 sequence) const;
    qint32 roundTripMs(const PendingEcho &pending, const std::optional<timespec> &arrived) const;
    void finish(PendingEcho &pending, const EchoReply &reply);
    void expireDue();
    void armDeadlineTimer();
    // After each event: resume the callers whose answers are in, then close the socket when idle. False
    // when a resumed caller destroyed the service, and with it this object.
    bool resumeAnswered();
    void afterEvent();

    IcmpEchoService::Sockets m_sockets;
    int m_fd = -1;
    bool m_raw = false;
    quint16 m_identifier = 0;
    quint16 m_nextSequence = 0;
    int m_timeToLive = -1;
    int m_sentSinceRead = 0;
    quint64 m_serial = 0;

    QHash<quint16, PendingEcho *> m_inFlight;
    std::deque<PendingEcho *> m_waitingToSend;
    std::deque<PendingEcho *> m_answered;
    std::priority_queue<Deadline, std::vector<Deadline>, std::greater<>> m_deadlines;
    SteadyClock::time_point m_timerArmedFor;

    QObject *m_context; // parent of the Qt objects below; deleted later, as an event may be running
    QSocketNotifier *m_readable = nullptr;
    QSocketNotifier *m_writable = nullptr;
    QTimer *m_deadlineTimer;
    QTimer *m_resumeTimer;
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);

    QByteArray m_packet;
    std::vector<uchar> m_messages;
    std::vector<char> m_controls;
};

PendingEcho::~PendingEcho()
{
    if (owner)
        owner->forget(this);
}

SharedEchoSocket::SharedEchoSocket(IcmpEchoService::Sockets sockets)
    : m_sockets(sockets), m_context(new QObject), m_deadlineTimer(new QTimer(m_context)),
      m_resumeTimer(new QTimer(m_context)), m_messages(size_t(ReadBatch) * MessageRoom),
      m_controls(size_t(ReadBatch) * 256)
{
    m_deadlineTimer->setSingleShot(true);
    m_deadlineTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_deadlineTimer, &QTimer::timeout, m_context, [this] {
        readSocket(); // an answer that is already in counts, as it does for one request on its own
        expireDue();
        afterEvent();
    });
    m_resumeTimer->setSingleShot(true);
    QObject::connect(m_resumeTimer, &QTimer::timeout, m_context, [this] { afterEvent(); });
}

SharedEchoSocket::~SharedEchoSocket()
{
    for (PendingEcho *pending : std::as_const(m_inFlight))
        pending->owner = nullptr;
    for (PendingEcho *pending : m_waitingToSend)
        pending->owner = nullptr;
    for (PendingEcho *pending : m_answered)
        pending->owner = nullptr;
    close();
    m_context->disconnect();
    m_deadlineTimer->stop();
    m_resumeTimer->stop();
    for (QObject *child : m_context->children())
        child->disconnect();
    if (QCoreApplication::instance())
        m_context->deleteLater();
    else
        delete m_context;
}

bool SharedEchoSocket::open()
{
    if (m_fd >= 0)
        return true;
    bool raw = false;
    const int fd = openSocket(m_sockets, &raw);
    if (fd < 0)
        return false;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    // Room for the answers of a burst; beyond net.core.rmem_max only with CAP_NET_ADMIN.
    const int room = ReceiveBufferBytes;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room) != 0)
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    if (raw) {
        filterRawSocket(fd);
        // Every ICMP packet of the host reaches a raw socket: an identifier of its own (not the process
        // id of the one-request sockets) keeps other programs' replies and our own apart.
        m_identifier = quint16(std::random_device{}());
        if (m_identifier == quint16(::getpid()))
            ++m_identifier;
    } else {
        sockaddr_in self{};
        self.sin_family = AF_INET;
        socklen_t selfSize = sizeof self;
        if (::setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr *>(&self), sizeof self) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr *>(&self), &selfSize) != 0) {
            ::close(fd);
            return false;
        }
        m_identifier = ntohs(self.sin_port); // the kernel's identifier for this ping socket
    }
    m_fd = fd;
    m_raw = raw;
    m_timeToLive = -1;
    m_sentSinceRead = 0;
    m_nextSequence = quint16(std::random_device{}());
    m_readable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, m_context);
    QObject::connect(m_readable, &QSocketNotifier::activated, m_context, [this] {
        readSocket();
        afterEvent();
    });
    m_writable = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, m_context);
    m_writable->setEnabled(false);
    QObject::connect(m_writable, &QSocketNotifier::activated, m_context, [this] {
        sendWaiting();
        afterEvent();
    });
    return true;
}

void SharedEchoSocket::close()
{
    if (m_fd < 0)
        return;
    // This may run inside the notifier's own signal: it is only disabled here and deleted later.
    for (QSocketNotifier *notifier : {m_readable, m_writable}) {
        notifier->setEnabled(false);
        notifier->disconnect();
        if (QCoreApplication::instance())
            notifier->deleteLater();
        else
            delete notifier;
    }
    m_readable = m_writable = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_deadlines = {};
    m_deadlineTimer->stop();
}

void SharedEchoSocket::send(PendingEcho &pending)
{
    pending.owner = this;
    if (!open()) {
        finish(pending, {0, IpStatus::GeneralFailure, 0});
        return;
    }
    if (m_inFlight.size() + qsizetype(m_waitingToSend.size()) >= SequenceCount) {
        finish(pending, {0, IpStatus::NoResources, 0}); // every sequence number is taken
        return;
    }
    if (!m_waitingToSend.empty()) { // keep the order in which they were asked for
        m_waitingToSend.push_back(&pending);
        return;
    }
    const Sent sent = sendNow(pending);
    if (sent == Sent::Later) {
        m_waitingToSend.push_back(&pending);
        m_writable->setEnabled(true);
    } else if (sent == Sent::Finished && m_inFlight.isEmpty() && m_answered.empty()) {
        close(); // nothing left to wait for
    }
}

SharedEchoSocket::Sent SharedEchoSocket::sendNow(PendingEcho &pending)
{
    if (pending.timeToLive != m_timeToLive) {
        if (::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &pending.timeToLive, sizeof pending.timeToLive) != 0) {
            finish(pending, {0, IpStatus::BadOption, 0});
            return Sent::Finished;
        }
        m_timeToLive = pending.timeToLive;
    }
    // Sequence numbers wrap; one still in flight (a long time-out) is passed over.
    while (m_inFlight.contains(m_nextSequence))
        ++m_nextSequence;
    const quint16 sequence = m_nextSequence;
    buildEchoRequest(m_identifier, sequence, pending.payload, m_raw, &m_packet);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = pending.address;
    pending.sentWall = wallClockNow();
    pending.sentAt = SteadyClock::now();
    // An ICMP error for another request leaves a socket error that the kernel hands to the next call on
    // the socket, sendto() included: that failure is not this request's, so it is tried again. A request
    // that really cannot leave fails the same way each time.
    for (int attempt = 1;; ++attempt) {
        if (::sendto(m_fd, m_packet.constData(), size_t(m_packet.size()), MSG_DONTWAIT,
                     reinterpret_cast<const sockaddr *>(&to), sizeof to) >= 0)
            break;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Sent::Later;
        if (errno != EINTR && attempt >= 4) {
            finish(pending, {0, statusOfSendError(errno), 0});
            return Sent::Finished;
        }
    }
    ++m_nextSequence;
    pending.sequence = sequence;
    pending.serial = ++m_serial;
    m_inFlight.insert(sequence, &pending);
    const SteadyClock::time_point deadline = pending.sentAt + std::chrono::milliseconds(pending.timeoutMs);
    m_deadlines.push({deadline, sequence, pending.serial});
    if (!m_deadlineTimer->isActive() || deadline < m_timerArmedFor)
        armDeadlineTimer();
    if (++m_sentSinceRead >= SendsBetweenReads)
        readSocket();
    return Sent::InFlight;
}

void SharedEchoSocket::sendWaiting()
{
    while (!m_waitingToSend.empty() && m_fd >= 0) {
        PendingEcho *pending = m_waitingToSend.front();
        if (sendNow(*pending) == Sent::Later)
            return;
        m_waitingToSend.pop_front();
    }
    if (m_writable)
        m_writable->setEnabled(false);
}

void SharedEchoSocket::readSocket()
{
    if (m_fd < 0)
        return;
    m_sentSinceRead = 0;
    if (!m_raw) {
        readErrorQueue(m_fd, [this](const QueuedError &entry) {
            PendingEcho *pending = inFlight(entry.sequence);
            if (pending && (entry.destination == 0 || entry.destination == pending->address))
                finish(*pending, replyOfQueuedError(entry, roundTripMs(*pending, entry.arrived)));
            return false;
        });
    }
    mmsghdr messages[ReadBatch];
    iovec vectors[ReadBatch];
    // Bounded, so that a flood of other programs' ICMP cannot hold the event loop; the notifier fires
    // again for the rest.
    for (int round = 0; round < 256; ++round) {
        for (int i = 0; i < ReadBatch; ++i) {
            vectors[i] = {m_messages.data() + size_t(i) * MessageRoom, MessageRoom};
            messages[i] = {};
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
            messages[i].msg_hdr.msg_control = m_controls.data() + size_t(i) * 256;
            messages[i].msg_hdr.msg_controllen = 256;
        }
        const int count = ::recvmmsg(m_fd, messages, ReadBatch, MSG_DONTWAIT, nullptr);
        if (count < 0) {
            // Nothing more; any other error is a pending socket error that the error queue explained,
            // and reading it clears it.
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue;
        }
        for (int i = 0; i < count; ++i) {
            const auto *data = static_cast<const uchar *>(vectors[i].iov_base);
            const qsizetype size = qsizetype(messages[i].msg_len);
            EchoAnswer answer;
            if (m_raw ? readRawAnswer(data, size, &answer) : readEchoReply(data, size, &answer))
                takeAnswer(answer, arrivalStamp(messages[i].msg_hdr));
        }
        if (count < ReadBatch)
            return;
    }
}

PendingEcho *SharedEchoSocket::inFlight(quint16 sequence) const
{
    return m_inFlight.value(sequence, nullptr);
}

void SharedEchoSocket::takeAnswer(const EchoAnswer &answer, const std::optional<timespec> &arrived)
{
    if (answer.identifier != m_identifier)
        return;
    PendingEcho *pending = inFlight(answer.sequence);
    if (!pending)
        return; // late, or not ours
    if (answer.isError) {
        if (answer.destination == pending->address)
            finish(*pending, {1, answer.status, roundTripMs(*pending, arrived)});
        return;
    }
    if (answer.dataSize == pending->payload.size() &&
        std::memcmp(answer.data, pending->payload.constData(), size_t(answer.dataSize)) == 0)
        finish(*pending, {1, IpStatus::Success, roundTripMs(*pending, arrived)});
}

// The kernel's arrival stamp measures the round trip without the time the answer waited to be read (a
// burst of answers, a busy event loop); the steady clock stands in when there is none or the wall clock
// jumped meanwhile.
qint32 SharedEchoSocket::roundTripMs(const PendingEcho &pending, const std::optional<timespec> &arrived) const
{
    using namespace std::chrono;
    const auto waited = duration_cast<nanoseconds>(SteadyClock::now() - pending.sentAt);
    if (arrived) {
        const auto stamped = seconds(arrived->tv_sec - pending.sentWall.tv_sec) +
                             nanoseconds(arrived->tv_nsec - pending.sentWall.tv_nsec);
        if (stamped >= nanoseconds(0) && stamped <= waited)
            return qint32(duration_cast<milliseconds>(stamped).count());
    }
    return qint32(duration_cast<milliseconds>(waited).count());
}

void SharedEchoSocket::finish(PendingEcho &pending, const EchoReply &reply)
{
    if (pending.done)
        return;
    if (pending.serial != 0 && inFlight(pending.sequence) == &pending)
        m_inFlight.remove(pending.sequence);
    pending.reply = reply;
    pending.done = true;
    if (!pending.waiting) {
        pending.owner = nullptr; // finished before its caller began to wait: nothing to resume
        return;
    }
    m_answered.push_back(&pending);
    if (!m_resumeTimer->isActive())
        m_resumeTimer->start(0);
}

void SharedEchoSocket::forget(PendingEcho *pending)
{
    if (pending->serial != 0 && inFlight(pending->sequence) == pending)
        m_inFlight.remove(pending->sequence);
    std::erase(m_waitingToSend, pending);
    std::erase(m_answered, pending);
}

void SharedEchoSocket::expireDue()
{
    const SteadyClock::time_point now = SteadyClock::now();
    while (!m_deadlines.empty() && m_deadlines.top().at <= now) {
        const Deadline due = m_deadlines.top();
        m_deadlines.pop();
        PendingEcho *pending = inFlight(due.sequence);
        if (pending && pending->serial == due.serial)
            finish(*pending, {0, IpStatus::RequestTimedOut, 0});
    }
}

void SharedEchoSocket::armDeadlineTimer()
{
    // Deadlines of requests already answered are dropped here rather than searched for in the heap.
    while (!m_deadlines.empty()) {
        const PendingEcho *pending = inFlight(m_deadlines.top().sequence);
        if (pending && pending->serial == m_deadlines.top().serial)
            break;
        m_deadlines.pop();
    }
    if (m_deadlines.empty()) {
        m_deadlineTimer->stop();
        return;
    }
    m_timerArmedFor = m_deadlines.top().at;
    const qint64 ms =
        std::chrono::ceil<std::chrono::milliseconds>(m_timerArmedFor - SteadyClock::now()).count();
    m_deadlineTimer->start(int(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
}

bool SharedEchoSocket::resumeAnswered()
{
    const std::weak_ptr<int> alive = m_lifetime;
    while (!m_answered.empty()) {
        PendingEcho *pending = m_answered.front();
        m_answered.pop_front();
        pending->owner = nullptr;
        std::exchange(pending->waiting, {}).resume();
        if (alive.expired())
            return false;
    }
    return true;
}

void SharedEchoSocket::afterEvent()
{
    if (!resumeAnswered())
        return;
    if (m_inFlight.isEmpty() && m_waitingToSend.empty() && m_answered.empty())
        close();
    else if (!m_deadlineTimer->isActive() && !m_inFlight.isEmpty())
        armDeadlineTimer();
}

IcmpEchoService::IcmpEchoService(Sockets sockets) : m_sockets(sockets) {}

IcmpEchoService::~IcmpEchoService() = default;

QCoro::Task<EchoReply> IcmpEchoService::sendEchoShared(quint32 address, int timeToLive, QByteArray payload,
                                                       int timeoutMs)
{
    EchoReply refusal;
    if (!mayBeSent(address, timeToLive, &refusal))
        co_return refusal;
    if (!m_shared)
        m_shared = std::make_unique<SharedEchoSocket>(m_sockets);
    PendingEcho pending(address, timeToLive, std::move(payload), timeoutMs);
    m_shared->send(pending);
    co_return co_await AnswerOf{pending};
}

bool IcmpEchoService::sharedSocketOpen() const
{
    return m_shared && m_shared->isOpen();
}

bool IcmpEchoService::sharedSocketIsRaw() const
{
    return m_shared && m_shared->isRaw();
}

int IcmpEchoService::sharedRequestsInFlight() const
{
    return m_shared ? m_shared->requestsInFlight() : 0;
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
