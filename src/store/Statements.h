#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

namespace store {

// One selection over one table of the inventory. The text never holds a value: every typed text and
// every value read from a row is in `values` and bound to the "?" of `filter`.
struct Statement
{
    QString table;       // the table whose rows the selection holds
    QStringList columns; // the columns shown; empty: every column
    QString filter;      // the WHERE condition with "?" placeholders; empty: every row
    QString order;       // the ORDER BY column; empty: the order in which the rows were added
    QVariantList values; // bound to the placeholders of `filter`, in order

    bool isValid() const { return !table.isEmpty(); }
    // The full SELECT text (placeholders left in place).
    QString sql() const;
    // The same selection returning only the row keys, in the selection's order.
    QString keySql() const;
    // The row keys followed by the columns (every column when none are named), in the selection's order.
    QString rowSql() const;
    // The name a cursor over this statement reports (its SELECT text or the table name).
    QString name() const;
    bool operator==(const Statement &other) const = default;
};

// A find criterion: a column equal to a value (letter case ignored for text).
struct Criteria
{
    QString column;
    QVariant value;
};

// Every statement of the program, in one place.
namespace Statements {

// A whole table by name ("Domain1", "DomainInfo", "Devices", "Ping"); an unknown name gives a
// statement that fails to open with TableNotFound.
Statement table(const QString &name);
Statement allDevices();                               // select * from [Domain1]
Statement allDomains();                               // select * from [DomainInfo]
Statement monitorDevices();                           // DeviceName Like "*"
Statement monitorDevicesOrdered();                    // DeviceName Like "*", ordered by DeviceName
Statement devicesNamed(const QString &typedPattern);  // editor Refresh ("*") and Search, ordered
Statement loginInfoDevice(const QString &deviceName); // DeviceName Like the name
Statement deviceAtAddress(const QString &address);    // DeviceIP Like the address
Statement domainsNamed(const QString &pattern);       // DomainName Like, ordered (Refresh: "*")
Statement treeDevicesOfType(qint64 pubId);            // PubID = number: name, address (tree)
Statement listDevicesOfType(qint64 pubId);            // the same with Status (device list)
Statement treeDevicesWithoutType();                   // PubID Null or of no type row (tree)
Statement listDevicesWithoutType();                   // the same with Status (device list)
Statement domainDetail(const QString &domainName);    // the domain form's detail columns
Statement typeDetail(qint64 pubId);                   // DeviceName, Comments of one type
Criteria findDeviceIP(const QString &address);        // DeviceIP = address
Criteria findDeviceID(qint64 id);                     // DeviceID = number
Statement deviceWithID(qint64 id);                    // DeviceID = number (a device frame)
Statement mapDevices();                               // every device with its type and Status (network map)
// The Message of the first device (in the order the rows were added) at an address, read as one row.
Statement messageAtAddress(const QString &address);

} // namespace Statements
} // namespace store
