#pragma once

#include "Csv.h"
#include "NmapXml.h"

#include <optional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;
class QIODevice;

// Devices moved in and out of an inventory in bulk: CSV import with a column mapping, nmap XML import,
// CSV export. The quorvex-db command and the program's import and export windows share this.
namespace store::transfer {

// The columns of a device that an import fills and an export writes, in the table's order: every
// Domain1 column but DeviceID (the store numbers the rows) and the two passwords, which the program
// keeps sealed and which a CSV file would hold in the clear.
const QStringList &deviceColumns();

// The device column a CSV header names: a column's own name or one of the captions the program shows
// for it ("Device IP", "Name", "Ser#", ...), letter case, blanks and punctuation ignored. Empty when
// none: such a column is left out.
QString columnForHeader(const QString &header);

// One line of a report: a line of the source file that was not imported, and why.
struct Refusal
{
    int line = 0;
    QString why;
};

struct Report
{
    int imported = 0;             // rows added (0 whenever anything was refused)
    int skipped = 0;              // nmap: hosts that were not up
    std::vector<Refusal> refused; // in the order of the file
    QString error;                // the whole import failed (the file, the inventory); nothing imported
    bool ok() const { return error.isEmpty() && refused.empty(); }
};

// A device type by name (letter case ignored) or, when no type has that name, by its number. Sets
// `error` to a plain sentence when there is none, or when several types share the name.
std::optional<qint64> findDeviceType(sqlite3 *db, const QString &nameOrNumber, QString *error);
// Every type: number and name, by number.
std::vector<std::pair<qint64, QString>> deviceTypes(sqlite3 *db);

// A CSV file read for import: its text, delimiter and header.
struct CsvSource
{
    QString text;
    QChar delimiter = QLatin1Char(',');
    QStringList header;
    int headerLine = 0;
    QString error; // why the file cannot be imported at all
};
CsvSource readCsv(const QByteArray &bytes);

// Which device column each CSV column goes to (an index into deviceColumns(), -1 for none): by
// default columnForHeader of each header, then `overrides` (header, letter case ignored -> column name;
// an empty name leaves the column out). When an override names a header the file lacks or a column the
// device has not, sets `error` and returns nothing; when the mapping cannot serve (mappingProblem), sets
// `error` and returns it all the same, for a person to mend.
std::vector<int> csvMapping(const QStringList &header, const QList<std::pair<QString, QString>> &overrides,
                            QString *error);

// Why a mapping (as csvMapping gives it) cannot serve: two columns go to one device column, or none
// gives DeviceIP. Empty when it can.
QString mappingProblem(const QStringList &header, const std::vector<int> &mapping);

// The imports. Everything happens in one transaction: every line is checked (a value too long for its
// column, a number or yes/no column that is neither, an address that is not IPv4, an address the
// inventory or an earlier line already has) and the rows go in only when no line was refused.
// `pubId`: the type every device gets; without it a mapped PubID column counts, else type 1.
Report importCsv(sqlite3 *db, const CsvSource &source, const std::vector<int> &mapping,
                 std::optional<qint64> pubId);
Report importNmap(sqlite3 *db, const nmap::Scan &scan, std::optional<qint64> pubId);

// Writes the devices (all, or those of one type) as CSV: a header of deviceColumns(), then one record
// per device in the store's order, UTF-8, RFC 4180 quoting, formula cells neutralised (csv::writeCell).
// Returns the number of devices, or -1 with `error` set.
int exportCsv(sqlite3 *db, std::optional<qint64> pubId, QIODevice *out, QString *error);

// Whether `path` is the inventory at `inventoryPath` or one of its journal files: no code but SQLite
// may open those (closing any other descriptor of the file drops SQLite's locks on it).
bool isInventoryFile(const QString &path, const QString &inventoryPath);

// Opens an inventory for the command-line import and export: read-write, never created, with the
// collation and wait the program uses. Null with `error` set when it cannot serve.
sqlite3 *openInventory(const QString &path, QString *error);

} // namespace store::transfer
