#pragma once

#include <QString>
#include <QStringList>

class QTextStream;

// The `quorvex-db` command: makes and checks inventory files, which the program itself never creates.
namespace dbtool {

// Runs the command with its arguments (without the program name); returns the exit status.
// 0 success, 1 refused or failed, 2 wrong usage.
int run(const QStringList &arguments, QTextStream &out, QTextStream &err);

// A new, empty inventory: the four tables and one empty Ping row. Refuses an existing file unless
// `force`. On failure, `error` says why in one line and the file is left as it was.
bool createEmpty(const QString &fileName, bool force, QString *error = nullptr);

// An inventory a new user can explore at once (see fillDemo).
bool createDemo(const QString &fileName, bool force, QString *error = nullptr);

// Adds the demo domains, device types, devices and ping names to an empty inventory.
bool fillDemo(const QString &fileName, QString *error = nullptr);

// Plain-words problems of a file as an inventory (SQLite's integrity check included); empty when the
// program can use it.
QStringList check(const QString &fileName);

// A consistent copy of an inventory, taken with SQLite's online backup: safe while the program or
// anything else uses the source, and it holds every saved change, the write-ahead log's included.
// Refuses an existing destination unless `force`; the destination appears only when complete.
bool backup(const QString &source, const QString &destination, bool force, QString *error = nullptr);

} // namespace dbtool
