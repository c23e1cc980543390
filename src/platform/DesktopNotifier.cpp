#include "DesktopNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace platform {

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppName = QStringLiteral("Quorvex");
const QString AppId = QStringLiteral("org.quorvex.Quorvex");

QDBusConnection sessionBusIfAny()
{
    // Without an address Qt's D-Bus library would try to start a bus of its own (dbus-launch); a
    // desktop session always has one at one of these two places.
    const bool addressSet = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS");
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const bool userBus = !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
    if (!addressSet && !userBus)
        return QDBusConnection(QStringLiteral("quorvex-no-session-bus"));
    if (!addressSet)
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=") + runtime + QStringLiteral("/bus"),
                                             QStringLiteral("quorvex-user-bus"));
    return QDBusConnection::sessionBus();
}

} // namespace

DesktopNotifier::DesktopNotifier(QObject *parent) : DesktopNotifier(sessionBusIfAny(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection &bus, QObject *parent) : QObject(parent), m_bus(bus)
{
    askCapabilities();
}

void DesktopNotifier::askCapabilities()
{
    if (!m_bus.isConnected())
        return;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        const QDBusPendingReply<QStringList> reply = *finished;
        if (!reply.isError()) {
            m_capabilitiesKnown = true;
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        }
        finished->deleteLater();
    });
}

void DesktopNotifier::notify(const QString &summary, const QString &body, Urgency urgency)
{
    if (!m_bus.isConnected())
        return;
    const bool escape = !m_capabilitiesKnown || m_bodyMarkup;
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(urgency)));
    hints.insert(QStringLiteral("desktop-entry"), AppId);
    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    call << AppName << 0u << AppId << summary << (escape ? body.toHtmlEscaped() : body) << QStringList()
         << hints << -1;
    // No reply is awaited: the service may take its time or never answer.
    m_bus.send(call);
}

} // namespace platform
