#pragma once

#include <QString>

// The inventory files the program holds open through SQLite.
//
// POSIX locks belong to the process and the file, not to the descriptor: opening and closing any other
// descriptor of an open inventory, of its write-ahead log or of its shared-memory index drops every lock
// SQLite holds on that file. Another program may then take the write-ahead log away with saves that are
// not in the file yet. So every path of the program that opens a file the user names (an upload, a
// download target, a viewer) or a file by its name in the working folder (exports, logs, the help file)
// asks here first, and leaves an inventory file to SQLite.
namespace platform::InventoryFiles {

// The store reports each inventory it opens and lets go (counted: one file may be opened twice).
void opened(const QString &path);
void closed(const QString &path);

enum class Kind
{
    None,
    Inventory, // an open inventory itself
    Journal    // its -wal, -shm or -journal file, whether or not that exists yet
};

struct Match
{
    Kind kind = Kind::None;
    QString inventory; // the open inventory's path (when kind is not None)
    explicit operator bool() const { return kind != Kind::None; }
};

// What `path` is, after following symbolic links: compared by device and inode (so a hard link is
// found too), and for a file that does not exist yet by its folder's device and inode and its name.
Match match(const QString &path);

// A sentence for the user naming the file and why the program leaves it alone; empty when `path` is
// no inventory file.
QString refusal(const QString &path);

} // namespace platform::InventoryFiles
