#include "InventoryLocks.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testsupport {

bool holdsLock(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    // "1: POSIX  ADVISORY  READ 1234 08:02:131075 128 128"; a waiting lock's line has "->" after the
    // number and is no lock held.
    const QString device = QStringLiteral("%1:%2")
                               .arg(major(status.st_dev), 2, 16, QLatin1Char('0'))
                               .arg(minor(status.st_dev), 2, 16, QLatin1Char('0'));
    const QString self = QString::number(::getpid());
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    for (const QString &line : QString::fromLatin1(locks.readAll()).split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(spaces, Qt::SkipEmptyParts);
        if (fields.size() < 6 || fields.value(1) != QLatin1String("POSIX"))
            continue;
        const QStringList where = fields[5].split(QLatin1Char(':'));
        if (fields[4] == self && where.size() == 3 &&
            QStringLiteral("%1:%2").arg(where[0], where[1]) == device &&
            where[2].toULongLong() == quint64(status.st_ino))
            return true;
    }
    return false;
}

QString outsideSqlite(const QString &file, const QString &sql)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/sqlite3"), {QStringLiteral("-batch"), file, sql});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("<failed: %1>").arg(QString::fromUtf8(process.readAllStandardError()));
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString inventoryHeld(const QString &file)
{
    QStringList wrong;
    const QString wal = file + QStringLiteral("-wal");
    const QString shm = file + QStringLiteral("-shm");
    if (!holdsLock(file))
        wrong << QStringLiteral("no lock on %1").arg(file);
    if (!holdsLock(shm))
        wrong << QStringLiteral("no lock on %1").arg(shm);
    const QString tables = outsideSqlite(file, QStringLiteral("SELECT count(*) FROM sqlite_schema WHERE "
                                                              "type = 'table' AND name = 'Domain1'"));
    if (tables != QLatin1String("1"))
        wrong << QStringLiteral("the file read by another program: %1").arg(tables);
    if (!QFile::exists(wal) || !QFile::exists(shm))
        wrong << QStringLiteral("another program took %1 and %2 away").arg(wal, shm);
    return wrong.join(QStringLiteral("; "));
}

} // namespace testsupport
