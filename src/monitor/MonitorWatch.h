#pragma once

#include "monitor/NotifyEvent.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

namespace monitor {

// Follows the monitor panel's runs from the outside: how many devices of the last pass are Dead or
// Dying, and when a device's outage begins and ends. The tray icon and the desktop notifications
// are built on it; the panel's own alarms do not depend on it.
class MonitorWatch final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorWatch)

public:
    explicit MonitorWatch(QObject *parent = nullptr);

    struct Summary
    {
        bool testing = false;
        int dead = 0;
        int dying = 0;
        // Devices tested in the last pass (the one under way, and the rest of the one before).
        int tested = 0;
    };
    Summary summary() const;

    // The panel's signals.
    void runStateChanged(bool testing);
    void deviceTested(const QString &name, const QString &address, const QString &status,
                      const QString &message);
    // The monitor's own account of outages (MonitorEngine::deviceEvent). Once a watch is told by
    // them, the Status words of deviceTested no longer begin and end outages: the monitor knows
    // better (a device behind a Dead one, a muted one, a flapping one).
    void deviceEvent(const monitor::NotifyEvent &event);
    void setOutagesFromEvents(bool fromEvents) { m_fromEvents = fromEvents; }

signals:
    void summaryChanged();
    // A device has turned Dead; repeated failures during one outage say nothing more.
    void deviceDown(const QString &name, const QString &address, const QString &message);
    // A device in an outage has answered again.
    void deviceBack(const QString &name, const QString &address, const QString &message);
    // Every event, the two above among them, as the notification channels take it.
    void eventRaised(const monitor::NotifyEvent &event);

private:
    bool m_testing = false;
    // Status by device (name and address) for the pass under way and the one before it. A device
    // seen twice means the run has begun a new pass.
    QHash<QString, QString> m_pass;
    QHash<QString, QString> m_previousPass;
    QSet<QString> m_down;
    bool m_fromEvents = false;
};

} // namespace monitor
