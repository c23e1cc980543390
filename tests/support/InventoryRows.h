#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace testsupport {

// Creates an empty quorvex.dat in the current folder with `quorvex-db init`; false when that failed.
bool createInventory();

// Appends a row to a table of the quorvex.dat in the current folder through a cursor of its own;
// returns the new row's key (0 on failure).
qint64 addInventoryRow(const QString &table, const QList<std::pair<QString, QVariant>> &values);

// Every row of a table as the file holds it now (read through a fresh cursor), in the order the rows
// were added; only the named columns.
QList<QVariantMap> inventoryRows(const QString &table, const QStringList &columns);

} // namespace testsupport
