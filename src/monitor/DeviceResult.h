#pragma once

#include "monitor/EchoProbe.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace monitor {

// What the monitor makes of a device, for the views and the network map.
enum class WatchState
{
    NotTested,   // no report yet in this run
    Alive,       // answered (Status "Alive")
    Dying,       // answered slowly (Status "Dying")
    Dead,        // failed, and its alarms went out (Status "Dead")
    Unreachable, // failed while a device it is reached through is Dead: no alarm of its own
    Maintenance  // muted by a quiet time: probed and recorded, no alarms
};

// One device probed and reported by the monitor: what the history, the notification channels and the
// live views take from it.
struct DeviceResult
{
    qint64 deviceId = 0;   // Domain1.DeviceID; 0 when the row has none
    QString name;          // DeviceName
    QString address;       // DeviceIP as probed
    QDateTime time;        // when the answer (or the time-out) came
    ProbeOutcome outcome = ProbeOutcome::NoReply;
    quint32 echoStatus = 0;  // the echo status code (0 for a good reply)
    qint32 roundTripMs = -1; // -1 unless a good reply came
    QString status;          // the Status word written: "Alive", "Dying" or "Dead"
    QString message;         // the Message written
    WatchState state = WatchState::NotTested;
    qint64 behindId = 0;     // Unreachable: the Dead device it is reached through
    bool flapping = false;   // changes between answering and failing too often
};

} // namespace monitor

Q_DECLARE_METATYPE(monitor::DeviceResult)
