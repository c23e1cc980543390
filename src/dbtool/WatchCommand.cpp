#include "WatchCommand.h"

#include "store/Database.h"
#include "store/DeviceWatch.h"

#include <QTextStream>
#include <sqlite3.h>

namespace dbtool {

namespace {

struct Device
{
    qint64 id = 0;
    QString name, address;
};

// The devices that `word` names: by name (any case) first, then by DeviceID, then by address.
QList<Device> findDevices(sqlite3 *db, const QString &word)
{
    QList<Device> found;
    const char *const queries[] = {
        "SELECT DeviceID, DeviceName, DeviceIP FROM Domain1 WHERE DeviceName = ?1 COLLATE NOCASE",
        "SELECT DeviceID, DeviceName, DeviceIP FROM Domain1 WHERE CAST(DeviceID AS TEXT) = ?1",
        "SELECT DeviceID, DeviceName, DeviceIP FROM Domain1 WHERE DeviceIP = ?1"};
    const QByteArray bytes = word.trimmed().toUtf8();
    for (const char *query : queries) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, query, -1, &st, nullptr) != SQLITE_OK)
            continue;
        sqlite3_bind_text(st, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto text = [&](int c) {
                const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                return t ? QString::fromUtf8(t).trimmed() : QString();
            };
            found.append({sqlite3_column_int64(st, 0), text(1), text(2)});
        }
        sqlite3_finalize(st);
        if (!found.isEmpty())
            break;
    }
    return found;
}

QString describe(const Device &d)
{
    const QString name = d.name.isEmpty() ? QStringLiteral("(no name)") : d.name;
    return d.address.isEmpty() ? QStringLiteral("%1, device %2").arg(name).arg(d.id)
                               : QStringLiteral("%1 (%2), device %3").arg(name, d.address).arg(d.id);
}

// One device that `word` names, or a plain message why not.
std::optional<Device> oneDevice(sqlite3 *db, const QString &word, QString *why)
{
    const QList<Device> found = findDevices(db, word);
    if (found.isEmpty()) {
        *why = QStringLiteral("no device is named \"%1\"").arg(word);
        return std::nullopt;
    }
    if (found.size() > 1) {
        QStringList names;
        for (const Device &d : found)
            names << describe(d);
        *why = QStringLiteral("\"%1\" names %2 devices: %3; give the DeviceID instead")
                   .arg(word)
                   .arg(found.size())
                   .arg(names.join(QStringLiteral("; ")));
        return std::nullopt;
    }
    return found.first();
}

void print(sqlite3 *db, const Device &device, const store::DeviceWatch &w, QTextStream &out)
{
    out << describe(device) << Qt::endl;
    QString parent = QStringLiteral("none");
    if (w.parentId) {
        const QList<Device> p = findDevices(db, QString::number(w.parentId));
        parent = p.isEmpty() ? QStringLiteral("device %1 (no longer in the inventory)").arg(w.parentId)
                             : describe(p.first());
    }
    out << QStringLiteral("Parent: ") << parent << Qt::endl;
    out << QStringLiteral("Failures before Dead: ") << w.failuresBeforeDead << Qt::endl;
    out << QStringLiteral("Muted until: ")
        << (w.muteUntil.isValid() ? w.muteUntil.toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                                  : QStringLiteral("not muted"))
        << Qt::endl;
    QStringList windows;
    for (const store::WatchWindow &window : w.windows)
        windows << window.text();
    out << QStringLiteral("Weekly windows: ")
        << (windows.isEmpty() ? QStringLiteral("none") : windows.join(QStringLiteral(", "))) << Qt::endl;
    out << QStringLiteral("Interval: ")
        << (w.intervalSec ? QStringLiteral("%1 s").arg(w.intervalSec) : QStringLiteral("the domain's"))
        << Qt::endl;
    out << QStringLiteral("Time-out: ")
        << (w.timeoutSec != 0 ? QStringLiteral("%1 s").arg(w.timeoutSec) : QStringLiteral("the domain's"))
        << Qt::endl;
}

} // namespace

QString watchUsage()
{
    return QStringLiteral("       quorvex-db watch FILE DEVICE [--parent NAME|--no-parent] [--failures N]\n"
                          "                  [--mute-until 'YYYY-MM-DD HH:MM'|--unmute]\n"
                          "                  [--window 'DAY HH:MM-HH:MM' ...|--no-windows] [--interval S] "
                          "[--timeout S]\n");
}

int watchDevice(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    const QString usage = QStringLiteral("usage: quorvex-db watch FILE DEVICE [options]\n") + watchUsage();
    auto wrong = [&](const QString &why) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl << usage << Qt::flush;
        return 2;
    };
    QStringList positional;
    std::optional<QString> parent;
    bool noParent = false, unmute = false, noWindows = false;
    std::optional<int> failures, interval;
    std::optional<double> timeout;
    std::optional<QDateTime> muteUntil;
    QList<store::WatchWindow> windows;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments[++i];
        };
        if (!word.startsWith(QLatin1String("--"))) {
            positional << word;
            continue;
        }
        if (word == QLatin1String("--no-parent"))
            noParent = true;
        else if (word == QLatin1String("--unmute"))
            unmute = true;
        else if (word == QLatin1String("--no-windows"))
            noWindows = true;
        else if (word == QLatin1String("--parent") || word == QLatin1String("--failures") ||
                 word == QLatin1String("--mute-until") || word == QLatin1String("--window") ||
                 word == QLatin1String("--interval") || word == QLatin1String("--timeout")) {
            const std::optional<QString> v = value();
            if (!v)
                return wrong(QStringLiteral("%1 needs a value").arg(word));
            bool ok = true;
            if (word == QLatin1String("--parent"))
                parent = *v;
            else if (word == QLatin1String("--failures"))
                failures = v->toInt(&ok);
            else if (word == QLatin1String("--interval"))
                interval = v->toInt(&ok);
            else if (word == QLatin1String("--timeout"))
                timeout = v->toDouble(&ok);
            else if (word == QLatin1String("--mute-until")) {
                QDateTime when = QDateTime::fromString(v->simplified(), QStringLiteral("yyyy-MM-dd HH:mm"));
                if (!when.isValid())
                    when = QDateTime::fromString(*v, Qt::ISODate);
                ok = when.isValid();
                muteUntil = when;
            } else {
                QString why;
                const std::optional<store::WatchWindow> w = store::WatchWindow::parse(*v, &why);
                if (!w)
                    return wrong(why);
                windows << *w;
            }
            if (!ok)
                return wrong(QStringLiteral("\"%1\" is no value for %2").arg(*v, word));
        } else {
            return wrong(QStringLiteral("unknown option %1").arg(word));
        }
    }
    if (positional.size() != 2)
        return wrong(QStringLiteral("watch needs FILE and DEVICE"));
    if (parent && noParent)
        return wrong(QStringLiteral("--parent and --no-parent exclude each other"));
    if (muteUntil && unmute)
        return wrong(QStringLiteral("--mute-until and --unmute exclude each other"));
    if (!windows.isEmpty() && noWindows)
        return wrong(QStringLiteral("--window and --no-windows exclude each other"));

    store::StoreError openError;
    const std::shared_ptr<store::Database> db = store::Database::open(positional[0], &openError);
    if (!db) {
        err << QStringLiteral("quorvex-db: cannot open %1: %2").arg(positional[0], openError.text)
            << Qt::endl;
        return 1;
    }
    QString why;
    const std::optional<Device> device = oneDevice(db->handle(), positional[1], &why);
    if (!device) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl;
        return 1;
    }
    store::StoreError error;
    store::DeviceWatch w = store::loadWatch(*db, device->id, &error);
    const store::DeviceWatch before = w;
    if (parent) {
        const std::optional<Device> p = oneDevice(db->handle(), *parent, &why);
        if (!p) {
            err << QStringLiteral("quorvex-db: parent: ") << why << Qt::endl;
            return 1;
        }
        w.parentId = p->id;
    }
    if (noParent)
        w.parentId = 0;
    if (failures)
        w.failuresBeforeDead = *failures;
    if (muteUntil)
        w.muteUntil = *muteUntil;
    if (unmute)
        w.muteUntil = QDateTime();
    if (!windows.isEmpty())
        w.windows = windows;
    if (noWindows)
        w.windows.clear();
    if (interval)
        w.intervalSec = *interval;
    if (timeout)
        w.timeoutSec = *timeout;
    if (!error && w != before && !store::saveWatch(*db, w, &error)) {
        err << QStringLiteral("quorvex-db: ") << error.text << Qt::endl;
        return 1;
    }
    if (error) {
        err << QStringLiteral("quorvex-db: ") << error.text << Qt::endl;
        return 1;
    }
    print(db->handle(), *device, w, out);
    return 0;
}

} // namespace dbtool
