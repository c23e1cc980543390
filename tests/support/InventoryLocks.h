#pragma once

#include <QString>

namespace testsupport {

// True when this process holds a POSIX lock on the file (/proc/locks lists the locks of every process
// by device and inode). SQLite keeps one on an open inventory and on its shared-memory index; opening
// and closing the file by any other means drops it.
bool holdsLock(const QString &path);

// Runs the sqlite3 program on `file` with one statement, as another program on the machine would;
// returns what it printed, or "<failed: ...>".
QString outsideSqlite(const QString &file, const QString &sql);

// Empty when this process still holds the inventory `file` as SQLite keeps it: its locks on the file
// and on the shared-memory index are there, and another program that reads the file and lets it go
// leaves the write-ahead log and the index in place. Otherwise, what is wrong.
QString inventoryHeld(const QString &file = QStringLiteral("quorvex.dat"));

} // namespace testsupport
