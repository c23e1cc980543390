#include "DeviceTransfer.h"

#include "Like.h"
#include "Schema.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <sqlite3.h>
#include <sys/stat.h>

namespace store::transfer {

namespace {

const QString DeviceIP = QStringLiteral("DeviceIP");
const QString DeviceName = QStringLiteral("DeviceName");
const QString PubID = QStringLiteral("PubID");

QString fromColumn(sqlite3_stmt *statement, int column)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, column)),
                             sqlite3_column_bytes(statement, column));
}

bool bindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return sqlite3_bind_text(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) ==
           SQLITE_OK;
}

// Characters as SQLite's length() counts them (code points), which the width checks of the schema use.
qsizetype characters(const QString &text)
{
    qsizetype count = text.size();
    for (QChar c : text)
        count -= c.isLowSurrogate();
    return count;
}

// Four decimal numbers 0-255 joined by dots, without leading zeros (which some readers take as octal).
bool isIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(QLatin1Char('0'))))
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

// The key two addresses are compared by: the address itself, or for a stored text that is not a clean
// address, that text without blanks and letter case.
QString addressKey(const QString &address)
{
    return address.trimmed().toLower();
}

QString normalisedHeader(const QString &text)
{
    QString key;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            key += c.toLower();
    }
    return key;
}

class Importer
{
public:
    Importer(sqlite3 *db, std::optional<qint64> pubId) : m_db(db), m_pubId(pubId)
    {
        const QList<ColumnSpec> all = columnSpecs(QStringLiteral("Domain1"));
        for (const QString &name : deviceColumns()) {
            for (const ColumnSpec &spec : all) {
                if (spec.name == name)
                    m_specs.append(spec);
            }
        }
        m_address = int(deviceColumns().indexOf(DeviceIP));
        m_name = int(deviceColumns().indexOf(DeviceName));
        m_type = int(deviceColumns().indexOf(PubID));
    }
    ~Importer()
    {
        sqlite3_finalize(m_insert);
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    Importer(const Importer &) = delete;
    Importer &operator=(const Importer &) = delete;

    bool begin()
    {
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            const int code = sqlite3_errcode(m_db) & 0xFF;
            m_report.error = code == SQLITE_BUSY || code == SQLITE_LOCKED
                                 ? QStringLiteral("another program is writing to the inventory; try again "
                                                  "in a moment")
                                 : engineError();
            return false;
        }
        m_open = true;
        sqlite3_stmt *existing = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT DeviceIP, DeviceName FROM Domain1 WHERE DeviceIP IS NOT NULL",
                               -1, &existing, nullptr) != SQLITE_OK) {
            m_report.error = engineError();
            return false;
        }
        while (sqlite3_step(existing) == SQLITE_ROW)
            m_known.insert(addressKey(fromColumn(existing, 0)), fromColumn(existing, 1));
        sqlite3_finalize(existing);
        QStringList names, places;
        for (const ColumnSpec &spec : std::as_const(m_specs)) {
            names << spec.name;
            places << QStringLiteral("?");
        }
        const QByteArray sql = QStringLiteral("INSERT INTO Domain1 (%1) VALUES (%2)")
                                   .arg(names.join(QStringLiteral(", ")), places.join(QStringLiteral(", ")))
                                   .toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &m_insert, nullptr) != SQLITE_OK) {
            m_report.error = engineError();
            return false;
        }
        return true;
    }

    void refuse(int line, const QString &why) { m_report.refused.push_back({line, why}); }
    void skip() { ++m_report.skipped; }

    // One device: a value per device column; nullopt where the source gives none (the value of a new
    // device applies), an empty text for an empty cell (stored as Null).
    void add(int line, std::vector<std::optional<QString>> values)
    {
        QStringList problems;
        std::optional<QString> &address = values[size_t(m_address)];
        if (address)
            address = address->trimmed();
        if (!address || address->isEmpty()) {
            refuse(line, QStringLiteral("it has no address (DeviceIP is empty)"));
            return;
        }
        if (!isIPv4(*address)) {
            refuse(line,
                   QStringLiteral("\"%1\" is not an IPv4 address (four numbers 0 to 255 with dots, such as "
                                  "10.1.2.3)")
                       .arg(*address));
            return;
        }
        const QString key = addressKey(*address);
        if (const auto known = m_known.constFind(key); known != m_known.cend()) {
            refuse(line,
                   QStringLiteral("%1 is already in the inventory (device \"%2\")").arg(*address, *known));
            return;
        }
        if (const auto earlier = m_seen.constFind(key); earlier != m_seen.cend()) {
            refuse(line, QStringLiteral("%1 is already on line %2").arg(*address).arg(*earlier));
            return;
        }
        m_seen.insert(key, line);

        // The values of a device added in the editor, where the source gives none.
        std::optional<QString> &name = values[size_t(m_name)];
        if (!name || name->isEmpty())
            name = *address;
        std::optional<QString> &type = values[size_t(m_type)];
        if (m_pubId)
            type = QString::number(*m_pubId);
        else if (!type)
            type = QStringLiteral("1");
        auto otherwise = [&](const char *column, const QString &value) {
            std::optional<QString> &v = values[size_t(deviceColumns().indexOf(QLatin1String(column)))];
            if (!v)
                v = value;
        };
        otherwise("DeviceType", type->trimmed());
        otherwise("DeviceMake", QStringLiteral("N/A"));
        otherwise("InTestQue", QStringLiteral("No"));
        otherwise("Status", QStringLiteral("Not Tested"));
        otherwise("Message", QStringLiteral("Not Tested"));

        sqlite3_reset(m_insert);
        for (int i = 0; i < int(m_specs.size()); ++i) {
            const ColumnSpec &spec = m_specs[i];
            const QString text = values[size_t(i)].value_or(QString());
            const int index = i + 1;
            if (text.isEmpty()) {
                sqlite3_bind_null(m_insert, index);
                continue;
            }
            switch (spec.kind) {
            case ColumnSpec::Kind::Text:
                if (characters(text) > spec.width)
                    problems << QStringLiteral("%1 is %2 characters long, more than the %3 it holds")
                                    .arg(spec.name)
                                    .arg(characters(text))
                                    .arg(spec.width);
                else
                    bindText(m_insert, index, text);
                break;
            case ColumnSpec::Kind::LongInteger: {
                bool ok = false;
                const qint64 number = text.trimmed().toLongLong(&ok);
                if (!ok || number < -2147483648LL || number > 2147483647LL)
                    problems << QStringLiteral("%1 takes a whole number, not \"%2\"").arg(spec.name, text);
                else
                    sqlite3_bind_int64(m_insert, index, number);
                break;
            }
            case ColumnSpec::Kind::YesNo: {
                const QString word = text.trimmed().toLower();
                static const QStringList yes = {QStringLiteral("yes"), QStringLiteral("true"),
                                                QStringLiteral("1"), QStringLiteral("-1")};
                static const QStringList no = {QStringLiteral("no"), QStringLiteral("false"),
                                               QStringLiteral("0")};
                if (yes.contains(word))
                    sqlite3_bind_int(m_insert, index, 1);
                else if (no.contains(word))
                    sqlite3_bind_int(m_insert, index, 0);
                else
                    problems << QStringLiteral("%1 takes Yes or No, not \"%2\"").arg(spec.name, text);
                break;
            }
            default:
                bindText(m_insert, index, text);
                break;
            }
        }
        if (!problems.isEmpty()) {
            refuse(line, problems.join(QStringLiteral("; ")));
            return;
        }
        // After the first refusal nothing more goes in (all of it is undone), but every line is still
        // checked so that the report is complete.
        if (!m_report.refused.empty())
            return;
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            refuse(line, QStringLiteral("the inventory refused it: %1").arg(engineError()));
        else
            ++m_inserted;
        sqlite3_reset(m_insert);
    }

    Report finish()
    {
        if (!m_report.error.isEmpty())
            return m_report;
        if (!m_report.refused.empty()) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_open = false;
            return m_report;
        }
        if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
            m_report.error = engineError();
            return m_report;
        }
        m_open = false;
        m_report.imported = m_inserted;
        return m_report;
    }

    Report failed(const QString &why)
    {
        m_report.error = why;
        return m_report;
    }

private:
    QString engineError() const { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

    sqlite3 *m_db;
    std::optional<qint64> m_pubId;
    QList<ColumnSpec> m_specs;
    int m_address = -1, m_name = -1, m_type = -1;
    bool m_open = false;
    sqlite3_stmt *m_insert = nullptr;
    QHash<QString, QString> m_known; // address key -> name of the inventory's device
    QHash<QString, int> m_seen;      // address key -> line of this import
    int m_inserted = 0;
    Report m_report;
};

} // namespace

const QStringList &deviceColumns()
{
    static const QStringList columns = [] {
        QStringList list = columnNames(QStringLiteral("Domain1"));
        list.removeAll(QStringLiteral("DeviceID"));
        list.removeAll(QStringLiteral("Password"));
        list.removeAll(QStringLiteral("Password2"));
        return list;
    }();
    return columns;
}

QString columnForHeader(const QString &header)
{
    static const QHash<QString, QString> captions = [] {
        QHash<QString, QString> map;
        for (const QString &column : deviceColumns())
            map.insert(normalisedHeader(column), column);
        const std::pair<const char *, const char *> aliases[] = {
            {"name", "DeviceName"},
            {"hostname", "DeviceName"},
            {"host", "DeviceName"},
            {"ip", "DeviceIP"},
            {"ipaddress", "DeviceIP"},
            {"address", "DeviceIP"},
            {"ipv4", "DeviceIP"},
            {"type", "DeviceType"},
            {"mfg", "DeviceMFG"},
            {"manufacturer", "DeviceMFG"},
            {"vendor", "DeviceMFG"},
            {"make", "DeviceMake"},
            {"model", "DeviceModel"},
            {"ser", "DeviceSer"},
            {"serial", "DeviceSer"},
            {"serialnumber", "DeviceSer"},
            {"date", "DeviceYear"},
            {"year", "DeviceYear"},
            {"location", "DeviceLocation"},
            {"function", "DeviceFunction"},
            {"comment", "Comments"},
            {"notes", "Comments"},
            {"user", "UserName"},
            {"department", "UserDept"},
            {"title", "UserTitle"},
            {"phone", "UserPhone"},
            {"fax", "UserFax"},
            {"email", "UserEmail"},
            {"jack", "JackID"},
            {"loginid", "LoginID"},
        };
        for (const auto &[alias, column] : aliases)
            map.insert(QLatin1String(alias), QLatin1String(column));
        return map;
    }();
    return captions.value(normalisedHeader(header));
}

std::vector<std::pair<qint64, QString>> deviceTypes(sqlite3 *db)
{
    std::vector<std::pair<qint64, QString>> types;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT PubID, DeviceName FROM Devices ORDER BY PubID", -1, &statement,
                           nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            types.emplace_back(sqlite3_column_int64(statement, 0), fromColumn(statement, 1));
    }
    sqlite3_finalize(statement);
    return types;
}

std::optional<qint64> findDeviceType(sqlite3 *db, const QString &nameOrNumber, QString *error)
{
    const auto types = deviceTypes(db);
    std::vector<qint64> named;
    for (const auto &[number, name] : types) {
        if (compareNoCase(name, nameOrNumber.trimmed()) == 0)
            named.push_back(number);
    }
    if (named.size() == 1)
        return named.front();
    QStringList list;
    for (const auto &type : types)
        list << QStringLiteral("%1 (%2)").arg(type.second).arg(type.first);
    if (named.size() > 1) {
        QStringList numbers;
        for (qint64 n : named)
            numbers << QString::number(n);
        if (error)
            *error = QStringLiteral("several device types are named \"%1\" (numbers %2); give the number of "
                                    "the one you mean")
                         .arg(nameOrNumber, numbers.join(QStringLiteral(", ")));
        return std::nullopt;
    }
    bool isNumber = false;
    const qint64 number = nameOrNumber.trimmed().toLongLong(&isNumber);
    for (const auto &type : types) {
        if (isNumber && type.first == number)
            return number;
    }
    if (error)
        *error = types.empty()
                     ? QStringLiteral("there is no device type \"%1\": the inventory has no device types yet")
                           .arg(nameOrNumber)
                     : QStringLiteral("there is no device type \"%1\"; the types are: %2")
                           .arg(nameOrNumber, list.join(QStringLiteral(", ")));
    return std::nullopt;
}

CsvSource readCsv(const QByteArray &bytes)
{
    CsvSource source;
    source.text = csv::decode(bytes);
    source.delimiter = csv::guessDelimiter(source.text);
    csv::Reader reader(source.text, source.delimiter);
    csv::Record header;
    if (!reader.next(&header)) {
        source.error = QStringLiteral("the file is empty");
        return source;
    }
    if (!header.problem.isEmpty()) {
        source.error = QStringLiteral("its header line cannot be read: %1").arg(header.problem);
        return source;
    }
    for (const QString &cell : std::as_const(header.cells))
        source.header << cell.trimmed();
    source.headerLine = header.line;
    return source;
}

std::vector<int> csvMapping(const QStringList &header, const QList<std::pair<QString, QString>> &overrides,
                            QString *error)
{
    const QStringList &columns = deviceColumns();
    std::vector<int> mapping(size_t(header.size()), -1);
    std::vector<bool> overridden(size_t(header.size()), false);
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return std::vector<int>();
    };
    for (const auto &[headerName, columnName] : overrides) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < header.size() && at < 0; ++i) {
            if (header[i].compare(headerName.trimmed(), Qt::CaseInsensitive) == 0)
                at = i;
        }
        if (at < 0)
            return fail(QStringLiteral("the file has no column \"%1\"; its columns are: %2")
                            .arg(headerName, header.join(QStringLiteral(", "))));
        int target = -1;
        if (!columnName.trimmed().isEmpty()) {
            for (int c = 0; c < int(columns.size()) && target < 0; ++c) {
                if (columns[c].compare(columnName.trimmed(), Qt::CaseInsensitive) == 0)
                    target = c;
            }
            if (target < 0)
                return fail(
                    columnNames(QStringLiteral("Domain1")).contains(columnName.trimmed(), Qt::CaseInsensitive)
                        ? QStringLiteral("%1 cannot be imported").arg(columnName)
                        : QStringLiteral("a device has no column \"%1\"; its columns are: %2")
                              .arg(columnName, columns.join(QStringLiteral(", "))));
        }
        mapping[size_t(at)] = target;
        overridden[size_t(at)] = true;
    }
    // Duplicates can only come from the overrides; mappingProblem finds them below.
    std::vector<bool> taken(size_t(columns.size()), false);
    for (int m : mapping) {
        if (m >= 0)
            taken[size_t(m)] = true;
    }
    // The rest by their headers; of two headers that name one column the first counts.
    for (size_t i = 0; i < mapping.size(); ++i) {
        if (overridden[i])
            continue;
        const int target = int(columns.indexOf(columnForHeader(header[qsizetype(i)])));
        if (target >= 0 && !taken[size_t(target)]) {
            mapping[i] = target;
            taken[size_t(target)] = true;
        }
    }
    if (error)
        *error = mappingProblem(header, mapping);
    return mapping;
}

QString mappingProblem(const QStringList &header, const std::vector<int> &mapping)
{
    const QStringList &columns = deviceColumns();
    std::vector<qsizetype> from(size_t(columns.size()), -1);
    for (size_t i = 0; i < mapping.size(); ++i) {
        if (mapping[i] < 0)
            continue;
        qsizetype &first = from[size_t(mapping[i])];
        if (first >= 0)
            return QStringLiteral("the columns \"%1\" and \"%2\" both go to %3")
                .arg(header.value(first), header.value(qsizetype(i)), columns[mapping[i]]);
        first = qsizetype(i);
    }
    if (from[size_t(columns.indexOf(DeviceIP))] < 0)
        return QStringLiteral("no column goes to DeviceIP, the device's address");
    return {};
}

Report importCsv(sqlite3 *db, const CsvSource &source, const std::vector<int> &mapping,
                 std::optional<qint64> pubId)
{
    Importer importer(db, pubId);
    if (!source.error.isEmpty())
        return importer.failed(source.error);
    if (mapping.size() != size_t(source.header.size()))
        return importer.failed(QStringLiteral("the column mapping does not fit the file"));
    if (!importer.begin())
        return importer.finish();
    csv::Reader reader(source.text, source.delimiter);
    csv::Record record;
    reader.next(&record); // the header
    const size_t width = size_t(deviceColumns().size());
    bool any = false;
    while (reader.next(&record)) {
        bool blank = true;
        for (const QString &cell : std::as_const(record.cells))
            blank = blank && cell.trimmed().isEmpty();
        if (blank && record.problem.isEmpty())
            continue;
        any = true;
        if (!record.problem.isEmpty()) {
            importer.refuse(record.line, record.problem);
            continue;
        }
        if (record.cells.size() != source.header.size()) {
            importer.refuse(record.line, QStringLiteral("it has %1 cells where the header has %2")
                                             .arg(record.cells.size())
                                             .arg(source.header.size()));
            continue;
        }
        std::vector<std::optional<QString>> values(width);
        for (size_t i = 0; i < mapping.size(); ++i) {
            if (mapping[i] >= 0)
                values[size_t(mapping[i])] = csv::restoreCell(record.cells[qsizetype(i)]);
        }
        importer.add(record.line, std::move(values));
    }
    if (!any)
        return importer.failed(QStringLiteral("the file holds no devices below its header line"));
    return importer.finish();
}

Report importNmap(sqlite3 *db, const nmap::Scan &scan, std::optional<qint64> pubId)
{
    Importer importer(db, pubId);
    if (!scan.error.isEmpty())
        return importer.failed(QStringLiteral("it is not an nmap XML file: %1").arg(scan.error));
    if (!importer.begin())
        return importer.finish();
    const QStringList &columns = deviceColumns();
    for (const nmap::Host &host : scan.hosts) {
        if (!host.up) {
            importer.skip();
            continue;
        }
        if (host.ipv4.isEmpty()) {
            importer.refuse(
                host.line,
                host.otherAddress.isEmpty()
                    ? QStringLiteral("the host has no address")
                    : QStringLiteral("the host has no IPv4 address (only %1)").arg(host.otherAddress));
            continue;
        }
        std::vector<std::optional<QString>> values(size_t(columns.size()));
        values[size_t(columns.indexOf(DeviceIP))] = host.ipv4;
        if (!host.name.isEmpty())
            values[size_t(columns.indexOf(DeviceName))] = host.name;
        if (!host.vendor.isEmpty())
            values[size_t(columns.indexOf(QStringLiteral("DeviceMFG")))] = host.vendor;
        if (!host.openPorts.isEmpty())
            values[size_t(columns.indexOf(QStringLiteral("Comments")))] =
                QStringLiteral("Open ports: ") + host.openPorts.join(QStringLiteral(", "));
        importer.add(host.line, std::move(values));
    }
    return importer.finish();
}

int exportCsv(sqlite3 *db, std::optional<qint64> pubId, QIODevice *out, QString *error)
{
    const QStringList &columns = deviceColumns();
    QString sql = QStringLiteral("SELECT %1 FROM Domain1").arg(columns.join(QStringLiteral(", ")));
    if (pubId)
        sql += QStringLiteral(" WHERE PubID = ?");
    sql += QStringLiteral(" ORDER BY DeviceID");
    const int checked = int(columns.indexOf(QStringLiteral("Checked")));
    sqlite3_stmt *statement = nullptr;
    auto fail = [&](const QString &why) {
        sqlite3_finalize(statement);
        if (error)
            *error = why;
        return -1;
    };
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &statement, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    if (pubId)
        sqlite3_bind_int64(statement, 1, *pubId);
    QString chunk = csv::writeRecord(columns);
    int count = 0;
    int rc;
    QStringList cells;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        cells.clear();
        for (int i = 0; i < int(columns.size()); ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                cells << QString();
            else if (i == checked)
                cells << (sqlite3_column_int64(statement, i) ? QStringLiteral("Yes") : QStringLiteral("No"));
            else
                cells << fromColumn(statement, i);
        }
        chunk += csv::writeRecord(cells);
        ++count;
        if (chunk.size() > 64 * 1024) {
            if (out->write(chunk.toUtf8()) < 0)
                return fail(out->errorString());
            chunk.clear();
        }
    }
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_finalize(statement);
    statement = nullptr;
    if (out->write(chunk.toUtf8()) < 0)
        return fail(out->errorString());
    return count;
}

bool isInventoryFile(const QString &path, const QString &inventoryPath)
{
    auto identity = [](const QString &file) -> std::pair<quint64, quint64> {
        struct stat status
        {
        };
        if (::stat(QFile::encodeName(file).constData(), &status) != 0)
            return {0, 0};
        return {quint64(status.st_dev), quint64(status.st_ino)};
    };
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const auto candidate = identity(path);
    for (const char *suffix : {"", "-wal", "-shm", "-journal"}) {
        const QString file = QFileInfo(inventoryPath).absoluteFilePath() + QLatin1String(suffix);
        if (absolute == file)
            return true;
        if (candidate.second != 0 && candidate == identity(file))
            return true;
    }
    return false;
}

sqlite3 *openInventory(const QString &path, QString *error)
{
    const QStringList problems = checkSchema(path);
    if (!problems.isEmpty()) {
        if (error)
            *error = problems.join(QLatin1Char(' '));
        return nullptr;
    }
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFileInfo(path).absoluteFilePath().toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                        nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return nullptr;
    }
    // The program may be saving a row: wait for it a while rather than fail at once.
    sqlite3_busy_timeout(db, 5000);
    registerNoCase(db);
    registerLike(db);
    return db;
}

} // namespace store::transfer
