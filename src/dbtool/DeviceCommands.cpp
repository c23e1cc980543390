#include "DeviceCommands.h"

#include "store/DeviceTransfer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>
#include <sqlite3.h>

namespace dbtool {

namespace {

const QString ImportUsage =
    QStringLiteral("usage: quorvex-db import FILE --csv CSVFILE [--type NAME] [--map COLUMN=FIELD ...]\n"
                   "       quorvex-db import FILE --nmap XMLFILE [--type NAME]");
const QString ExportUsage = QStringLiteral("usage: quorvex-db export FILE --csv OUT [--type NAME] [--force]");

struct Options
{
    QString inventory;
    QString csv, nmap, type;
    bool typeGiven = false, force = false;
    QList<std::pair<QString, QString>> map;
    QString problem; // wrong usage
};

Options parse(const QStringList &arguments, bool exporting)
{
    Options o;
    auto value = [&](qsizetype &i, QString *into) {
        if (i + 1 >= arguments.size() || arguments[i + 1].startsWith(QLatin1String("--"))) {
            o.problem = QStringLiteral("%1 needs a value").arg(arguments[i]);
            return;
        }
        *into = arguments[++i];
    };
    for (qsizetype i = 1; i < arguments.size() && o.problem.isEmpty(); ++i) {
        const QString &word = arguments[i];
        if (word == QLatin1String("--csv"))
            value(i, &o.csv);
        else if (word == QLatin1String("--nmap") && !exporting)
            value(i, &o.nmap);
        else if (word == QLatin1String("--type")) {
            value(i, &o.type);
            o.typeGiven = true;
        } else if (word == QLatin1String("--force") && exporting)
            o.force = true;
        else if (word == QLatin1String("--map") && !exporting) {
            // One or more COLUMN=FIELD pairs follow.
            int pairs = 0;
            while (i + 1 < arguments.size() && !arguments[i + 1].startsWith(QLatin1String("--")) &&
                   arguments[i + 1].contains(QLatin1Char('='))) {
                const QString pair = arguments[++i];
                const qsizetype at = pair.lastIndexOf(QLatin1Char('='));
                o.map.append({pair.left(at), pair.mid(at + 1)});
                ++pairs;
            }
            if (!pairs)
                o.problem = QStringLiteral("--map needs COLUMN=FIELD");
        } else if (!word.startsWith(QLatin1Char('-')) && o.inventory.isEmpty())
            o.inventory = word;
        else
            o.problem = QStringLiteral("unexpected \"%1\"").arg(word);
    }
    if (o.problem.isEmpty() && o.inventory.isEmpty())
        o.problem = QStringLiteral("no inventory FILE");
    if (o.problem.isEmpty() && exporting && o.csv.isEmpty())
        o.problem = QStringLiteral("export needs --csv OUT");
    if (o.problem.isEmpty() && !exporting && o.csv.isEmpty() == o.nmap.isEmpty())
        o.problem = QStringLiteral("import needs either --csv CSVFILE or --nmap XMLFILE");
    if (o.problem.isEmpty() && !o.nmap.isEmpty() && !o.map.isEmpty())
        o.problem = QStringLiteral("--map goes with --csv only");
    return o;
}

class Inventory
{
public:
    explicit Inventory(const QString &path) : m_db(store::transfer::openInventory(path, &m_error)) {}
    ~Inventory() { sqlite3_close(m_db); }
    Inventory(const Inventory &) = delete;
    Inventory &operator=(const Inventory &) = delete;
    sqlite3 *handle() const { return m_db; }

    // Whether the file serves as an inventory, and the type that --type names; `why` says what fails.
    bool prepare(const Options &o, std::optional<qint64> *pubId, QString *why) const
    {
        if (!m_db) {
            *why = QStringLiteral("%1 cannot serve as an inventory: %2").arg(o.inventory, m_error);
            return false;
        }
        if (o.typeGiven) {
            *pubId = store::transfer::findDeviceType(m_db, o.type, why);
            if (!*pubId) {
                *why += QLatin1Char('.');
                return false;
            }
        }
        return true;
    }

private:
    QString m_error;
    sqlite3 *m_db;
};

// Reads a whole input file, refusing the inventory itself (see isInventoryFile).
bool readInput(const QString &path, const QString &inventory, QByteArray *bytes, QString *error)
{
    if (store::transfer::isInventoryFile(path, inventory)) {
        *error = QStringLiteral("%1 is the inventory itself, not a file to import.").arg(path);
        return false;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1%2")
                     .arg(path, QFileInfo::exists(path) ? QString() : QStringLiteral(": no such file"));
        return false;
    }
    *bytes = file.readAll();
    return true;
}

} // namespace

int importDevices(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Options o = parse(arguments, false);
    if (!o.problem.isEmpty()) {
        err << QStringLiteral("quorvex-db: ") << o.problem << Qt::endl << ImportUsage << Qt::endl;
        return 2;
    }
    auto fail = [&](const QString &why) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl;
        return 1;
    };
    const QString source = o.csv.isEmpty() ? o.nmap : o.csv;
    QByteArray bytes;
    QString why;
    if (!readInput(source, o.inventory, &bytes, &why))
        return fail(why);
    Inventory inventory(o.inventory);
    std::optional<qint64> pubId;
    if (!inventory.prepare(o, &pubId, &why))
        return fail(why);
    store::transfer::Report report;
    QStringList ignored;
    if (!o.csv.isEmpty()) {
        const store::transfer::CsvSource csv = store::transfer::readCsv(bytes);
        bytes = QByteArray(); // the text holds it now
        if (!csv.error.isEmpty())
            return fail(QStringLiteral("cannot import %1: %2.").arg(source, csv.error));
        const std::vector<int> mapping = store::transfer::csvMapping(csv.header, o.map, &why);
        if (!why.isEmpty())
            return fail(QStringLiteral("cannot import %1: %2.").arg(source, why));
        for (size_t i = 0; i < mapping.size(); ++i) {
            if (mapping[i] < 0)
                ignored << csv.header[qsizetype(i)];
        }
        report = store::transfer::importCsv(inventory.handle(), csv, mapping, pubId);
    } else {
        QByteArray copy = bytes;
        QBuffer buffer(&copy);
        buffer.open(QIODevice::ReadOnly);
        report = store::transfer::importNmap(inventory.handle(), store::nmap::read(&buffer), pubId);
    }
    if (!report.error.isEmpty())
        return fail(QStringLiteral("cannot import %1: %2.").arg(source, report.error));
    for (const store::transfer::Refusal &refusal : report.refused)
        err << QStringLiteral("%1:%2: %3").arg(source).arg(refusal.line).arg(refusal.why) << Qt::endl;
    if (!report.refused.empty())
        return fail(QStringLiteral("refused %1 %2 of %3; nothing was imported.")
                        .arg(report.refused.size())
                        .arg(report.refused.size() == 1 ? QStringLiteral("line") : QStringLiteral("lines"))
                        .arg(source));
    out << QStringLiteral("Imported %1 %2 from %3 into %4.")
               .arg(report.imported)
               .arg(report.imported == 1 ? QStringLiteral("device") : QStringLiteral("devices"))
               .arg(source, o.inventory)
        << Qt::endl;
    if (!ignored.isEmpty())
        out << QStringLiteral("Left out the columns: %1.").arg(ignored.join(QStringLiteral(", ")))
            << Qt::endl;
    if (report.skipped)
        out << QStringLiteral("Left out %1 %2 that nmap found down.")
                   .arg(report.skipped)
                   .arg(report.skipped == 1 ? QStringLiteral("host") : QStringLiteral("hosts"))
            << Qt::endl;
    return 0;
}

int exportDevices(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const Options o = parse(arguments, true);
    if (!o.problem.isEmpty()) {
        err << QStringLiteral("quorvex-db: ") << o.problem << Qt::endl << ExportUsage << Qt::endl;
        return 2;
    }
    auto fail = [&](const QString &why) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl;
        return 1;
    };
    if (store::transfer::isInventoryFile(o.csv, o.inventory))
        return fail(
            QStringLiteral("%1 is the inventory itself; choose another file for the export.").arg(o.csv));
    const QFileInfo target(o.csv);
    if (target.exists() && !o.force)
        return fail(QStringLiteral("%1 already exists; add --force to replace it.").arg(o.csv));
    if (target.exists() && !target.isFile())
        return fail(QStringLiteral("%1 is not a file.").arg(o.csv));
    Inventory inventory(o.inventory);
    QString why;
    std::optional<qint64> pubId;
    if (!inventory.prepare(o, &pubId, &why))
        return fail(why);
    // The file appears only when complete.
    QSaveFile file(o.csv);
    if (!file.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(o.csv, file.errorString()));
    const int count = store::transfer::exportCsv(inventory.handle(), pubId, &file, &why);
    if (count < 0 || !file.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(o.csv, count < 0 ? why : file.errorString()));
    out << QStringLiteral("Exported %1 %2 to %3.")
               .arg(count)
               .arg(count == 1 ? QStringLiteral("device") : QStringLiteral("devices"))
               .arg(o.csv)
        << Qt::endl;
    return 0;
}

} // namespace dbtool
