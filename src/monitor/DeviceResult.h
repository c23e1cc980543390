#pragma once

#include "monitor/EchoProbe.h"

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace monitor {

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
};

} // namespace monitor

Q_DECLARE_METATYPE(monitor::DeviceResult)
