#include "monitor/MonitorWatch.h"
#include "monitor/NotificationCenter.h"

namespace monitor {

// Apart from the rest of the center: the watch follows the monitor panel, which a program without
// windows does not link.
void NotificationCenter::follow(MonitorWatch *watch)
{
    auto event = [](NotifyKind kind, const QString &name, const QString &address, const QString &status,
                    const QString &message) {
        NotifyEvent e;
        e.kind = kind;
        e.device = name;
        e.address = address;
        e.status = status;
        e.message = message;
        e.time = QDateTime::currentDateTime();
        return e;
    };
    connect(watch, &MonitorWatch::deviceDown, this,
            [this, event](const QString &name, const QString &address, const QString &message) {
                post(event(NotifyKind::Down, name, address, QStringLiteral("Dead"), message));
            });
    connect(watch, &MonitorWatch::deviceBack, this,
            [this, event](const QString &name, const QString &address, const QString &message) {
                post(event(NotifyKind::Up, name, address, QStringLiteral("Alive"), message));
            });
}

} // namespace monitor
