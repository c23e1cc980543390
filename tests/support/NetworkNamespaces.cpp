#include "NetworkNamespaces.h"

#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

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

} // namespace testsupport
