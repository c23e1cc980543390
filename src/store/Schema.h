#pragma once

#include "StoreError.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace store {

// The schema version kept in PRAGMA user_version.
// 2: the text indexes are ordered by the NOCASE that ignores case in every script (see registerNoCase).
// 3: the notification channels (NotifyChannel) and their outbox (NotifyOutbox).
// 4: how each device is watched: parent, failures before Dead, quiet times, map place (DeviceWatch).
constexpr int SchemaVersion = 4;

// The four tables in creation order and the columns of each, in their order.
QStringList tableNames();
QStringList columnNames(const QString &table);
// The greatest length of a text column (DomainInfo.LogPath: 80); 0 for other columns.
int textWidth(const QString &table, const QString &column);

// What a column holds, for code that checks values before they reach the store (the device import).
struct ColumnSpec
{
    enum class Kind
    {
        AutoNumber,
        Text,
        LongText,
        YesNo,
        LongInteger
    };
    QString name;
    Kind kind;
    int width = 0; // Text only: the most characters it holds
};
QList<ColumnSpec> columnSpecs(const QString &table);

// Creates the four tables, their indexes and one empty Ping row in a file that does not exist yet
// (or, with `overwrite`, replaces an existing one). Only `quorvex-db` calls this: the program never
// creates an inventory.
bool createSchema(const QString &fileName, StoreError *error = nullptr, bool overwrite = false);

// The statements that bring a file of an older schema version up to SchemaVersion (run in one
// transaction by whoever opens the file); empty when it is up to date. The four inventory tables and
// their columns never change: later versions only add tables of their own.
QString upgradeStatements(int fromVersion);

// Plain-words problems that keep the file from serving as an inventory; empty when it is sound.
// Never changes the file. The first problem names the cause: no such file, a folder, an empty file,
// not a database, a damaged one, held by another program, a read-only folder or file, a missing table
// or column. With `integrityCheck`, SQLite's integrity check runs as well.
QStringList checkSchema(const QString &fileName, bool integrityCheck = false);

// Why a value does not fit a column that holds a number as text (LogDays, ComPort, Interval, PingTO);
// empty when it fits, is Null or empty, or the column has no such rule.
QString valueProblem(const QString &table, const QString &column, const QVariant &value);

} // namespace store
