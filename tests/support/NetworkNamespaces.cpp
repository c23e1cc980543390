#include "NetworkNamespaces.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

bool runProgram(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool ip(const QString &arguments)
{
    return runProgram(QStringLiteral("ip"), arguments.split(QLatin1Char(' ')));
}

bool sysctlInNamespace(const QString &ns, const QString &setting)
{
    return runProgram(QStringLiteral("ip"),
                      inNamespace(ns, {QStringLiteral("sysctl"), QStringLiteral("-qw"), setting}));
}

QStringList inNamespace(const QString &ns, const QStringList &command)
{
    return QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns} + command;
}

void removeStaleNamespaces(const QString &prefix)
{
    QString list;
    runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("list")}, &list);
    const QRegularExpression name(
        QStringLiteral("^%1(\\d+)[a-z]*\\b").arg(QRegularExpression::escape(prefix)),
        QRegularExpression::MultilineOption);
    for (auto match = name.globalMatch(list); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        if (!QFileInfo::exists(QStringLiteral("/proc/") + found.captured(1)))
            runProgram(QStringLiteral("ip"),
                       {QStringLiteral("netns"), QStringLiteral("del"), found.captured(0)});
    }
}

namespace {

QString systemError(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(::strerror(errno)));
}

bool writeProcFile(const char *path, const QByteArray &text)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

} // namespace

QString enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        if (errno != EPERM)
            return systemError("unshare(CLONE_NEWNET)");
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
            return systemError("unshare(CLONE_NEWUSER | CLONE_NEWNET)");
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", QByteArray("0 ") + QByteArray::number(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", QByteArray("0 ") + QByteArray::number(gid) + " 1"))
            return QStringLiteral("cannot map the user into the new user namespace");
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return systemError("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    const QString problem = up ? QString() : systemError("bringing up the loopback");
    ::close(fd);
    return problem;
}

QString enterRootNetwork(const QStringList &steps)
{
    if (::geteuid() != 0)
        return QStringLiteral("this test makes a network namespace and needs root");
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return QStringLiteral("this test needs the \"ip\" command (iproute2)");
    if (::unshare(CLONE_NEWNET) != 0)
        return QStringLiteral("cannot make a network namespace (unshare: %1)")
            .arg(QString::fromLocal8Bit(::strerror(errno)));
    for (const QString &step : QStringList{QStringLiteral("link set lo up")} + steps) {
        if (!ip(step))
            return QStringLiteral("cannot build the test network (ip %1 failed)").arg(step);
    }
    return {};
}

} // namespace testsupport
