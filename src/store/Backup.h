#pragma once

#include <QString>

namespace store {

// A consistent copy of the inventory `source` in `destination`, taken with SQLite's online backup: safe
// while the program or another program uses the source, and holding every saved change, those still in
// the write-ahead log included. The copy is one file without journals; it is built beside the
// destination and replaces it only when complete. False, with a sentence in *error, when it cannot be
// made; the destination is then as it was.
bool backupInventory(const QString &source, const QString &destination, QString *error = nullptr);

// Removes a database file together with its -wal and -shm files.
void removeWithJournals(const QString &path);

} // namespace store
