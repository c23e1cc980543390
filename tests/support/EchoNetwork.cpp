#include "EchoNetwork.h"

#include "NetworkNamespaces.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool writeSetting(const QString &path, const QByteArray &value)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
}

} // namespace

bool EchoNetwork::allowPingSockets(bool allowed)
{
    return writeSetting(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"),
                        allowed ? QByteArrayLiteral("0 2147483647") : QByteArrayLiteral("1 0"));
}

EchoNetwork::EchoNetwork(const QStringList &silentAddresses)
{
    removeStaleNamespaces(QStringLiteral("qvxn"));
    const QString id = QString::number(::getpid());
    m_answering = QStringLiteral("qvxn%1a").arg(id);
    m_silent = QStringLiteral("qvxn%1s").arg(id);
    QStringList steps = {
        QStringLiteral("netns add %1").arg(m_answering),
        QStringLiteral("netns add %1").arg(m_silent),
        QStringLiteral("link add e0 type veth peer name a0 netns %1").arg(m_answering),
        QStringLiteral("link add e1 type veth peer name s0 netns %1").arg(m_silent),
        QStringLiteral("addr add 192.0.2.2/30 dev e0"),
        QStringLiteral("addr add 192.0.2.6/30 dev e1"),
        QStringLiteral("link set e0 up"),
        QStringLiteral("link set e1 up"),
        QStringLiteral("route add 198.18.0.0/16 via 192.0.2.1"),
        QStringLiteral("route add 198.20.0.0/24 via 192.0.2.1"),
        QStringLiteral("route add unreachable 198.19.0.0/24"),
        QStringLiteral("-n %1 addr add 192.0.2.1/30 dev a0").arg(m_answering),
        QStringLiteral("-n %1 link set a0 up").arg(m_answering),
        QStringLiteral("-n %1 link set lo up").arg(m_answering),
        QStringLiteral("-n %1 route add local 198.18.0.0/16 dev lo").arg(m_answering),
        QStringLiteral("-n %1 route add 198.20.0.0/24 via 192.0.2.2").arg(m_answering),
        QStringLiteral("-n %1 addr add 192.0.2.5/30 dev s0").arg(m_silent),
        QStringLiteral("-n %1 link set s0 up").arg(m_silent),
        QStringLiteral("-n %1 link set lo up").arg(m_silent),
        QStringLiteral("-n %1 route add local 198.18.0.0/16 dev lo").arg(m_silent),
    };
    for (const QString &step : std::as_const(steps)) {
        if (!ip(step)) {
            m_problem = QStringLiteral("cannot build the test network (ip %1 failed; this test needs root "
                                       "and network namespaces)")
                            .arg(step);
            return;
        }
    }
    // Many routes at once: one `ip -batch` rather than a process per address.
    if (!silentAddresses.isEmpty()) {
        QTemporaryFile batch;
        if (!batch.open()) {
            m_problem = QStringLiteral("cannot write the route list");
            return;
        }
        for (const QString &address : silentAddresses)
            batch.write(QStringLiteral("route add %1/32 via 192.0.2.5\n").arg(address).toLatin1());
        batch.flush();
        if (!runProgram(QStringLiteral("ip"), {QStringLiteral("-batch"), batch.fileName()})) {
            m_problem = QStringLiteral("cannot route the silent addresses");
            return;
        }
    }
    const QList<QPair<QString, QString>> settings = {
        {m_answering, QStringLiteral("net.ipv4.ip_forward=1")},
        {m_answering, QStringLiteral("net.ipv4.icmp_ratelimit=0")},
        {m_silent, QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")},
    };
    for (const auto &[ns, setting] : settings) {
        if (!sysctlInNamespace(ns, setting)) {
            m_problem = QStringLiteral("cannot set %1 in a test namespace").arg(setting);
            return;
        }
    }
    // Time-exceeded answers for many requests at once: lift the per-second allowance where it is the
    // namespace's own (a kernel that keeps it host-wide refuses, and its default then holds).
    sysctlInNamespace(m_answering, QStringLiteral("net.ipv4.icmp_msgs_per_sec=100000"));
    sysctlInNamespace(m_answering, QStringLiteral("net.ipv4.icmp_msgs_burst=10000"));
    if (!allowPingSockets(true))
        m_problem = QStringLiteral("cannot open ping sockets to every group in the test's namespace");
}

bool EchoNetwork::listenOn(const QString &address, quint16 port)
{
    // A socket stays in the namespace it was made in: step into the answering one to make it, and back.
    const int here = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int there = ::open(QStringLiteral("/run/netns/%1").arg(m_answering).toLocal8Bit().constData(),
                             O_RDONLY | O_CLOEXEC);
    int listener = -1;
    if (here >= 0 && there >= 0 && ::setns(there, CLONE_NEWNET) == 0) {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        if (listener >= 0 && (::inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr) != 1 ||
                              ::bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0 ||
                              ::listen(listener, 64) != 0)) {
            ::close(listener);
            listener = -1;
        }
        if (::setns(here, CLONE_NEWNET) != 0)
            qFatal("cannot return to the test's own network namespace");
    }
    for (const int fd : {here, there}) {
        if (fd >= 0)
            ::close(fd);
    }
    if (listener < 0)
        return false;
    m_listeners.append(listener);
    return true;
}

EchoNetwork::~EchoNetwork()
{
    for (const int listener : std::as_const(m_listeners))
        ::close(listener);
    for (const QString &ns : {m_answering, m_silent})
        runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns});
}

QString useHostsFile(const QByteArray &hosts)
{
    // The files to show live in a folder of their own, removed again when the process ends (the mounts
    // end with it).
    static QTemporaryDir folder;
    if (!folder.isValid())
        return QStringLiteral("cannot make a folder for the hosts file");
    const QString hostsPath = folder.filePath(QStringLiteral("hosts"));
    const QString resolverPath = folder.filePath(QStringLiteral("resolv.conf"));
    if (!writeSetting(hostsPath, QByteArrayLiteral("127.0.0.1 localhost\n") + hosts) ||
        !writeSetting(resolverPath,
                      QByteArrayLiteral("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")))
        return QStringLiteral("cannot write the hosts file");
    if (::unshare(CLONE_NEWNS) != 0)
        return QStringLiteral("cannot make a mount namespace (unshare: %1)")
            .arg(QString::fromLocal8Bit(::strerror(errno)));
    // Private, so that nothing mounted here reaches the machine's own namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(hostsPath.toLocal8Bit().constData(), "/etc/hosts", nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(resolverPath.toLocal8Bit().constData(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return QStringLiteral("cannot show the test's hosts file (mount: %1)")
            .arg(QString::fromLocal8Bit(::strerror(errno)));
    return {};
}

} // namespace testsupport
