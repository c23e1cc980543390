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

} // namespace store
