#include "Backup.h"

#include "Like.h"

#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace store {

void removeWithJournals(const QString &path)
{
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
}

bool backupInventory(const QString &source, const QString &destination, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString from = QFileInfo(source).absoluteFilePath();
    const QString to = QFileInfo(destination).absoluteFilePath();
    const QString temporary = to + QStringLiteral(".partial");
    removeWithJournals(temporary);

    sqlite3 *in = nullptr;
    sqlite3 *out = nullptr;
    auto close = [&] {
        sqlite3_close(out);
        sqlite3_close(in);
    };
    // Read-write without create, as every other user of the file opens it: a read-only connection
    // could not share the write-ahead log's index. A second connection of this process to a file the
    // program has open shares SQLite's locks on it, so closing it leaves them in place.
    if (sqlite3_open_v2(from.toUtf8().constData(), &in, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_open_v2(temporary.toUtf8().constData(), &out, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        const QString why = QString::fromUtf8(sqlite3_errmsg(out ? out : in));
        close();
        removeWithJournals(temporary);
        return fail(QStringLiteral("cannot open %1: %2").arg(out ? destination : source, why));
    }
    sqlite3_busy_timeout(in, 5000);
    registerNoCase(in);
    registerNoCase(out);
    QString why;
    sqlite3_backup *copy = sqlite3_backup_init(out, "main", in, "main");
    if (!copy) {
        why = QString::fromUtf8(sqlite3_errmsg(out));
    } else {
        // All at once, so that the copy is one moment of the source; while another program writes, the
        // engine starts over, and a held file is waited for a while.
        int rc;
        int attempts = 0;
        while ((rc = sqlite3_backup_step(copy, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
            if (++attempts > 100)
                break;
            sqlite3_sleep(100);
        }
        if (rc != SQLITE_DONE)
            why = rc == SQLITE_BUSY || rc == SQLITE_LOCKED
                      ? QStringLiteral("another program holds %1.").arg(source)
                      : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_backup_finish(copy);
    }
    // One self-contained file.
    if (why.isEmpty() &&
        sqlite3_exec(out, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr) != SQLITE_OK)
        why = QString::fromUtf8(sqlite3_errmsg(out));
    close();
    if (why.isEmpty()) {
        QFile::remove(temporary + QStringLiteral("-wal"));
        QFile::remove(temporary + QStringLiteral("-shm"));
        removeWithJournals(to);
        if (!QFile::rename(temporary, to))
            why = QStringLiteral("cannot write %1.").arg(destination);
    }
    if (!why.isEmpty()) {
        removeWithJournals(temporary);
        return fail(QStringLiteral("cannot copy %1: %2").arg(source, why));
    }
    return true;
}

} // namespace store
