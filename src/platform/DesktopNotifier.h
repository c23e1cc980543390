#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace platform {

// Desktop notifications through the freedesktop notification service (org.freedesktop.Notifications
// on the session bus). Sending never waits for the service: a missing, slow or silent service costs
// the caller nothing, and without a session bus nothing is sent and nothing is said.
class DesktopNotifier final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DesktopNotifier)

public:
    enum class Urgency : uchar
    {
        Low = 0,
        Normal = 1,
        Critical = 2
    };

    // The user's session bus, when the session has one (never a bus started for us).
    explicit DesktopNotifier(QObject *parent = nullptr);
    DesktopNotifier(const QDBusConnection &bus, QObject *parent = nullptr);

    // Whether a bus is there to send to.
    bool hasBus() const { return m_bus.isConnected(); }
    // Whether the service has said which markup it reads.
    bool capabilitiesKnown() const { return m_capabilitiesKnown; }

    // Shows `summary` and `body` as plain text: markup characters in the body are escaped when the
    // service reads markup (and until it has said whether it does).
    void notify(const QString &summary, const QString &body, Urgency urgency);

private:
    void askCapabilities();

    QDBusConnection m_bus;
    bool m_capabilitiesKnown = false;
    bool m_bodyMarkup = false;
};

} // namespace platform
