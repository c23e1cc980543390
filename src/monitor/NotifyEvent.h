#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace monitor {

// What a notification channel can be told about. The values are bits of a channel's event mask
// (NotifyChannel.Events), so they never change.
enum class NotifyKind
{
    Down = 1,        // a device turned Dead
    Up = 2,          // a device in an outage answers again
    Unreachable = 4, // a device is down because another one in front of it is (the root cause)
    Flapping = 8,    // a device goes up and down again and again
    MaintenanceBegun = 16,
    MaintenanceEnded = 32,
};

inline constexpr int AllNotifyKinds = 63;
inline constexpr int DefaultNotifyKinds = int(NotifyKind::Down) | int(NotifyKind::Up);

// Every kind, in the order the windows and the command line list them.
const QList<NotifyKind> &notifyKinds();
// The word of a kind in templates, outbox rows and on the command line: "down", "up", "unreachable",
// "flapping", "maintenance-begun", "maintenance-ended".
QString notifyKindWord(NotifyKind kind);
// The kind a word names; false for an unknown word.
bool notifyKindFromWord(const QString &word, NotifyKind *kind);
// The words of a mask, joined by commas ("down,up"); and back (false on an unknown word).
QString notifyKindWords(int mask);
bool notifyKindMask(const QString &words, int *mask);
// The check box caption of a kind in the Notifications window ("Device down", ...).
QString notifyKindCaption(NotifyKind kind);

// One thing that happened to a device, as the channels tell it.
struct NotifyEvent
{
    NotifyKind kind = NotifyKind::Down;
    QString device;  // DeviceName
    QString address; // DeviceIP
    QString status;  // "Dead", "Alive", ...
    QString message; // the monitor's Message text
    QDateTime time;
    QString cause;             // the device in front that is down (unreachable), else empty
    int unreachableBehind = 0; // devices that cannot be reached because this one is down

    // One line for digests and chat texts: "mail-server (127.0.0.10) is Dead: Device Error -> ...".
    QString summary() const;

    QJsonObject toJson() const;
    static NotifyEvent fromJson(const QJsonObject &object);
};

} // namespace monitor
