#include "DeviceWatch.h"

#include "Database.h"
#include "SqlStatement.h"

#include <QSet>
#include <QStringList>
#include <sqlite3.h>

namespace store {

const char WatchTables[] =
    "CREATE TABLE IF NOT EXISTS DeviceWatch (\n"
    "  DeviceID INTEGER PRIMARY KEY,\n"
    "  ParentID INTEGER,\n"
    "  FailuresBeforeDead INTEGER NOT NULL DEFAULT 1 CHECK (FailuresBeforeDead BETWEEN 1 AND 1000),\n"
    "  MuteUntil TEXT,\n"
    "  Windows TEXT,\n"
    "  IntervalSec INTEGER CHECK (IntervalSec IS NULL OR IntervalSec BETWEEN 1 AND 86400),\n"
    "  TimeoutSec REAL CHECK (TimeoutSec IS NULL OR TimeoutSec BETWEEN 0.05 AND 60),\n"
    "  MapX REAL,\n"
    "  MapY REAL\n"
    ");\n";

namespace {

const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm");

const char *const DayNames[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};

using Sql = SqlStatement;

bool hasWatchTable(sqlite3 *db)
{
    Sql sql(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'DeviceWatch'");
    return sql.next();
}

QString windowsText(const QList<WatchWindow> &windows)
{
    QStringList parts;
    for (const WatchWindow &w : windows)
        parts << w.text();
    return parts.join(QLatin1Char(';'));
}

DeviceWatch readRow(const Sql &sql)
{
    DeviceWatch w;
    w.deviceId = sql.number(0);
    w.parentId = sql.isNull(1) ? 0 : sql.number(1);
    w.failuresBeforeDead = sql.isNull(2) ? 1 : int(sql.number(2));
    if (!sql.isNull(3))
        w.muteUntil = QDateTime::fromString(sql.text(3), TimeFormat);
    for (const QString &part : sql.text(4).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (std::optional<WatchWindow> window = WatchWindow::parse(part))
            w.windows.append(*window);
    }
    w.intervalSec = sql.isNull(5) ? 0 : int(sql.number(5));
    w.timeoutSec = sql.isNull(6) ? 0 : sql.real(6);
    if (!sql.isNull(7) && !sql.isNull(8))
        w.mapPosition = QPointF(sql.real(7), sql.real(8));
    return w;
}

const char SelectColumns[] =
    "SELECT DeviceID, ParentID, FailuresBeforeDead, MuteUntil, Windows, IntervalSec, "
    "TimeoutSec, MapX, MapY FROM DeviceWatch";

bool fail(StoreError *error, int number, const QString &text)
{
    // The texts are plain sentences for the user; the number tells the kind.
    if (error)
        *error = StoreError{number, text};
    return false;
}

QString deviceName(sqlite3 *db, qint64 id)
{
    Sql sql(db, "SELECT DeviceName FROM Domain1 WHERE DeviceID = ?");
    sql.bind(1, id);
    if (sql.next() && !sql.text(0).trimmed().isEmpty())
        return sql.text(0).trimmed();
    return QStringLiteral("device %1").arg(id);
}

} // namespace

WatchSignals &WatchSignals::instance()
{
    static WatchSignals signals_;
    return signals_;
}

QString WatchWindow::text() const
{
    const QString end = to.isValid() ? to.toString(QStringLiteral("HH:mm")) : QStringLiteral("24:00");
    return QStringLiteral("%1 %2-%3")
        .arg(QLatin1String(DayNames[qBound(1, day, 7) - 1]), from.toString(QStringLiteral("HH:mm")), end);
}

std::optional<WatchWindow> WatchWindow::parse(const QString &text, QString *problem)
{
    auto refuse = [&](const QString &why) -> std::optional<WatchWindow> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QStringList words = text.simplified().split(QLatin1Char(' '));
    if (words.size() != 2)
        return refuse(QStringLiteral("\"%1\" is not a window such as \"Mon 08:00-17:00\"").arg(text));
    WatchWindow w;
    bool number = false;
    const int n = words[0].toInt(&number);
    if (number) {
        w.day = n;
    } else {
        w.day = 0;
        for (int d = 0; d < 7; ++d) {
            const QString name = QLatin1String(DayNames[d]);
            if (words[0].size() >= 3 && words[0].left(3).compare(name, Qt::CaseInsensitive) == 0)
                w.day = d + 1;
        }
    }
    if (w.day < 1 || w.day > 7)
        return refuse(QStringLiteral("\"%1\" is not a day (Mon … Sun, or 1 … 7)").arg(words[0]));
    const QStringList times = words[1].split(QLatin1Char('-'));
    if (times.size() != 2)
        return refuse(QStringLiteral("\"%1\" is not a time span such as 08:00-17:00").arg(words[1]));
    w.from = QTime::fromString(times[0], QStringLiteral("H:mm"));
    if (times[1] == QLatin1String("24:00"))
        w.to = QTime();
    else {
        w.to = QTime::fromString(times[1], QStringLiteral("H:mm"));
        if (!w.to.isValid())
            return refuse(QStringLiteral("\"%1\" is not a time (HH:MM)").arg(times[1]));
    }
    if (!w.from.isValid())
        return refuse(QStringLiteral("\"%1\" is not a time (HH:MM)").arg(times[0]));
    if (w.to.isValid() && w.to == w.from)
        return refuse(QStringLiteral("the window \"%1\" is empty").arg(text.simplified()));
    return w;
}

bool WatchWindow::contains(const QDateTime &when) const
{
    const QDateTime local = when.toLocalTime();
    const int today = local.date().dayOfWeek();
    const QTime now = local.time();
    const bool overnight = to.isValid() && to <= from;
    if (today == day && now >= from && (overnight || !to.isValid() || now < to))
        return true;
    // The part of an overnight window after midnight belongs to the day before.
    const int yesterday = today == 1 ? 7 : today - 1;
    return overnight && yesterday == day && now < to;
}

bool DeviceWatch::mutedAt(const QDateTime &when) const
{
    if (muteUntil.isValid() && when < muteUntil)
        return true;
    for (const WatchWindow &w : windows) {
        if (w.contains(when))
            return true;
    }
    return false;
}

bool DeviceWatch::isPlain() const
{
    return parentId == 0 && failuresBeforeDead == 1 && !muteUntil.isValid() && windows.isEmpty() &&
           intervalSec == 0 && timeoutSec == 0;
}

QString DeviceWatch::problem() const
{
    if (failuresBeforeDead < 1 || failuresBeforeDead > 1000)
        return QStringLiteral("Failures before Dead must be between 1 and 1000.");
    if (intervalSec < 0 || intervalSec > 86400)
        return QStringLiteral("The interval must be between 1 and 86400 seconds.");
    if (timeoutSec != 0 && (timeoutSec < 0.05 || timeoutSec > 60))
        return QStringLiteral("The time-out must be between 0.05 and 60 seconds.");
    return {};
}

QHash<qint64, DeviceWatch> loadWatches(Database &db, StoreError *error)
{
    QHash<qint64, DeviceWatch> watches;
    if (!hasWatchTable(db.handle()))
        return watches;
    Sql sql(db.handle(), SelectColumns);
    while (sql.next()) {
        const DeviceWatch w = readRow(sql);
        watches.insert(w.deviceId, w);
    }
    if (!sql.ok())
        fail(error, Err::EngineError, sql.error());
    return watches;
}

DeviceWatch loadWatch(Database &db, qint64 deviceId, StoreError *error)
{
    DeviceWatch plain;
    plain.deviceId = deviceId;
    if (!hasWatchTable(db.handle()))
        return plain;
    const QByteArray query = QByteArray(SelectColumns) + " WHERE DeviceID = ?";
    Sql sql(db.handle(), query.constData());
    sql.bind(1, deviceId);
    if (sql.next())
        return readRow(sql);
    if (!sql.ok())
        fail(error, Err::EngineError, sql.error());
    return plain;
}

QString parentLoop(const QHash<qint64, DeviceWatch> &watches, qint64 deviceId, qint64 parentId,
                   const std::function<QString(qint64)> &nameOf)
{
    if (parentId == 0)
        return {};
    if (parentId == deviceId)
        return QStringLiteral("%1 cannot be its own parent.").arg(nameOf(deviceId));
    // Walk up from the new parent: meeting the device again closes a loop.
    QStringList chain{nameOf(deviceId), nameOf(parentId)};
    QSet<qint64> seen{deviceId};
    for (qint64 at = parentId; at != 0 && !seen.contains(at);) {
        seen.insert(at);
        const qint64 up = watches.value(at).parentId;
        if (up == 0)
            break;
        chain << nameOf(up);
        if (up == deviceId)
            return QStringLiteral("%1 cannot be the parent of %2: that makes a loop (%3).")
                .arg(nameOf(parentId), nameOf(deviceId), chain.join(QStringLiteral(" → ")));
        at = up;
    }
    return {};
}

bool saveWatch(Database &db, const DeviceWatch &watch, StoreError *error)
{
    if (const QString why = watch.problem(); !why.isEmpty())
        return fail(error, Err::InvalidArgument, why);
    sqlite3 *handle = db.handle();
    if (watch.parentId != 0) {
        Sql exists(handle, "SELECT 1 FROM Domain1 WHERE DeviceID = ?");
        exists.bind(1, watch.parentId);
        if (!exists.next())
            return fail(error, Err::InvalidArgument,
                        QStringLiteral("There is no device %1 to be the parent.").arg(watch.parentId));
        StoreError readError;
        const QHash<qint64, DeviceWatch> watches = loadWatches(db, &readError);
        if (readError) {
            if (error)
                *error = readError;
            return false;
        }
        const QString loop = parentLoop(watches, watch.deviceId, watch.parentId,
                                        [&](qint64 id) { return deviceName(handle, id); });
        if (!loop.isEmpty())
            return fail(error, Err::InvalidArgument, loop);
    }
    if (!hasWatchTable(handle)) {
        Sql create(handle, WatchTables);
        if (!create.run())
            return fail(error, Err::EngineError, create.error());
    }
    Sql sql(handle, "INSERT INTO DeviceWatch (DeviceID, ParentID, FailuresBeforeDead, MuteUntil, Windows, "
                    "IntervalSec, TimeoutSec, MapX, MapY) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (DeviceID) DO UPDATE SET ParentID = excluded.ParentID, "
                    "FailuresBeforeDead = excluded.FailuresBeforeDead, MuteUntil = excluded.MuteUntil, "
                    "Windows = excluded.Windows, IntervalSec = excluded.IntervalSec, "
                    "TimeoutSec = excluded.TimeoutSec, MapX = excluded.MapX, MapY = excluded.MapY");
    sql.bind(1, watch.deviceId);
    watch.parentId ? sql.bind(2, watch.parentId) : sql.bindNull(2);
    sql.bind(3, qint64(watch.failuresBeforeDead));
    sql.bind(4, watch.muteUntil.isValid() ? watch.muteUntil.toString(TimeFormat) : QString());
    sql.bind(5, watch.windows.isEmpty() ? QString() : windowsText(watch.windows));
    watch.intervalSec ? sql.bind(6, qint64(watch.intervalSec)) : sql.bindNull(6);
    watch.timeoutSec != 0 ? sql.bind(7, watch.timeoutSec) : sql.bindNull(7);
    if (watch.mapPosition) {
        sql.bind(8, watch.mapPosition->x());
        sql.bind(9, watch.mapPosition->y());
    } else {
        sql.bindNull(8);
        sql.bindNull(9);
    }
    if (!sql.run())
        return fail(error, Err::EngineError, sql.error());
    db.noteWrite();
    emit WatchSignals::instance().watchChanged(watch.deviceId);
    return true;
}

bool saveMapPositions(Database &db, const QHash<qint64, QPointF> &positions, StoreError *error)
{
    sqlite3 *handle = db.handle();
    if (!hasWatchTable(handle)) {
        Sql create(handle, WatchTables);
        if (!create.run())
            return fail(error, Err::EngineError, create.error());
    }
    Sql begin(handle, "SAVEPOINT map_positions");
    if (!begin.run())
        return fail(error, Err::EngineError, begin.error());
    Sql sql(handle, "INSERT INTO DeviceWatch (DeviceID, MapX, MapY) VALUES (?, ?, ?) "
                    "ON CONFLICT (DeviceID) DO UPDATE SET MapX = excluded.MapX, MapY = excluded.MapY");
    bool ok = true;
    for (auto it = positions.cbegin(); ok && it != positions.cend(); ++it) {
        sql.reset();
        sql.bind(1, it.key());
        sql.bind(2, it.value().x());
        sql.bind(3, it.value().y());
        ok = sql.run();
    }
    const QString why = sql.error();
    Sql end(handle, ok ? "RELEASE map_positions" : "ROLLBACK TO map_positions");
    end.run();
    if (!ok) {
        Sql release(handle, "RELEASE map_positions");
        release.run();
        return fail(error, Err::EngineError, why);
    }
    db.noteWrite();
    emit WatchSignals::instance().positionsChanged();
    return true;
}

bool clearMapPositions(Database &db, StoreError *error)
{
    sqlite3 *handle = db.handle();
    if (!hasWatchTable(handle))
        return true;
    Sql sql(handle,
            "UPDATE DeviceWatch SET MapX = NULL, MapY = NULL WHERE MapX IS NOT NULL OR MapY IS NOT NULL");
    if (!sql.run())
        return fail(error, Err::EngineError, sql.error());
    db.noteWrite();
    emit WatchSignals::instance().positionsChanged();
    return true;
}

} // namespace store
