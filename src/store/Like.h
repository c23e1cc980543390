#pragma once

#include <QString>

struct sqlite3;

namespace store {

// The inventory's pattern match: "*" any run of characters, "?" one character, "#" one digit,
// "[a-c]" one character of a list or range, "[!a-c]" one character outside it; letter case ignored.
// Every other character, "%" and "_" included, stands for itself.
bool likeMatch(const QString &pattern, const QString &value);

// Registers likeMatch as the connection's `like` function, so `column LIKE ?` uses it.
// A Null pattern or value matches nothing.
bool registerLike(sqlite3 *db);

// Compares two texts with letter case ignored in every script ("Zürich" equals "ZÜRICH"); below 0,
// 0 or above 0 as for a sort.
int compareNoCase(const QString &a, const QString &b);

// Makes the connection's NOCASE collation (the one the inventory's text columns declare) ignore
// case in every script, not only for A-Z. The schema text stays "COLLATE NOCASE", so any SQLite
// tool still reads the file; indexes built with the plain NOCASE are rebuilt by Database::open.
bool registerNoCase(sqlite3 *db);

} // namespace store
