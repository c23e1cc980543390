#pragma once

#include "StoreError.h"

#include <QString>
#include <QStringList>

namespace store {

// The schema version kept in PRAGMA user_version.
constexpr int SchemaVersion = 1;

// The four tables in creation order and the columns of each, in their order.
QStringList tableNames();
QStringList columnNames(const QString &table);

// Creates the four tables, their indexes and one empty Ping row in a file that does not exist yet
// (or, with `overwrite`, replaces an existing one). Only `quorvex-db` calls this: the program never
// creates an inventory.
bool createSchema(const QString &fileName, StoreError *error = nullptr, bool overwrite = false);

// Plain-words problems that keep the file from serving as an inventory; empty when it is sound.
// Never changes the file.
QStringList checkSchema(const QString &fileName);

} // namespace store
