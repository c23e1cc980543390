#pragma once

#include "StoreError.h"

#include <functional>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QTime>

namespace store {

class Database;

// A weekly quiet time of a device: on `day` (1 = Monday … 7 = Sunday, as Qt counts) from `from` to
// `to`, local time. A window whose end is not after its start runs on past midnight into the next day
// ("Sun 22:00-02:00"); "24:00" as an end is the end of the day.
struct WatchWindow
{
    int day = 1;
    QTime from;
    QTime to; // invalid means 24:00
    bool operator==(const WatchWindow &) const = default;

    // "Mon 08:00-17:30"; parse() takes day names in English (Mon, Monday, mon) and 1–7.
    QString text() const;
    static std::optional<WatchWindow> parse(const QString &text, QString *problem = nullptr);
    bool contains(const QDateTime &when) const;
};

// How the monitor watches one device, beyond what its inventory row says. A device without a row of
// its own is watched the plain way: no parent, Dead at the first failure, never muted, the domain's
// interval and time-out, and no place on the network map.
struct DeviceWatch
{
    qint64 deviceId = 0;        // Domain1.DeviceID
    qint64 parentId = 0;        // the device this one is reached through; 0 for none
    int failuresBeforeDead = 1; // 1 – 1000
    QDateTime muteUntil;        // invalid: not muted by date
    QList<WatchWindow> windows;
    int intervalSec = 0;   // 0: the domain's
    double timeoutSec = 0; // 0: the domain's
    std::optional<QPointF> mapPosition;
    bool operator==(const DeviceWatch &) const = default;

    // Muted by the date or by one of the weekly windows at `when`.
    bool mutedAt(const QDateTime &when) const;
    // Nothing differs from the plain way (the map position aside).
    bool isPlain() const;
    // What is wrong with the values, in plain words; empty when they can be saved.
    QString problem() const;
};

// Told of every change saved through this process (saveWatch, saveMapPositions), so that the monitor
// and the views pick it up at once.
class WatchSignals : public QObject
{
    Q_OBJECT
public:
    static WatchSignals &instance();
signals:
    // The settings of one device changed (its parent, failures, quiet times, interval or time-out).
    void watchChanged(qint64 deviceId);
    // Places on the network map changed.
    void positionsChanged();
};

// Every device's watch settings by DeviceID. A file that has no watch table yet (opened read-only
// before its upgrade) gives none.
QHash<qint64, DeviceWatch> loadWatches(Database &db, StoreError *error = nullptr);
// One device's settings, or the plain ones when it has none.
DeviceWatch loadWatch(Database &db, qint64 deviceId, StoreError *error = nullptr);
// Writes one device's settings. A parent that is the device itself or one of its descendants is
// refused (Err::InvalidArgument) with a message naming the loop, as are values that problem() refuses.
bool saveWatch(Database &db, const DeviceWatch &watch, StoreError *error = nullptr);
// Sets the map positions of many devices in one transaction, leaving their other settings alone.
bool saveMapPositions(Database &db, const QHash<qint64, QPointF> &positions, StoreError *error = nullptr);
// Takes every device off its place on the network map, leaving their other settings alone.
bool clearMapPositions(Database &db, StoreError *error = nullptr);

// Why `parentId` cannot be the parent of `deviceId` given the parents in `watches` (a loop, named
// device by device with `nameOf`), or empty when it can.
QString parentLoop(const QHash<qint64, DeviceWatch> &watches, qint64 deviceId, qint64 parentId,
                   const std::function<QString(qint64)> &nameOf);

// The statements that make the watch table, for a new file and for the upgrade of an older one.
extern const char WatchTables[];

} // namespace store
