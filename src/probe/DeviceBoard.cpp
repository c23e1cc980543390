#include "DeviceBoard.h"

#include "probe/Exposition.h"
#include "store/Database.h"

#include <sqlite3.h>

namespace probe {

namespace {

QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

DeviceBoard::State stateOf(const QString &status)
{
    if (status == QLatin1String("Alive"))
        return DeviceBoard::State::Alive;
    if (status == QLatin1String("Dying"))
        return DeviceBoard::State::Dying;
    if (status == QLatin1String("Dead"))
        return DeviceBoard::State::Dead;
    return DeviceBoard::State::NotTested;
}

} // namespace

QString DeviceBoard::stateName(State state)
{
    switch (state) {
    case State::Alive:
        return QStringLiteral("alive");
    case State::Dying:
        return QStringLiteral("dying");
    case State::Dead:
        return QStringLiteral("dead");
    case State::NotTested:
        break;
    }
    return QStringLiteral("not_tested");
}

DeviceBoard::DeviceBoard(QObject *parent) : QObject(parent) {}

bool DeviceBoard::load(store::Database &db, QString *error)
{
    sqlite3_stmt *statement =
        db.prepared(QStringLiteral("SELECT d.DeviceID, d.DeviceName, d.DeviceIP, t.DeviceName, d.InTestQue "
                                   "FROM Domain1 d LEFT JOIN Devices t ON t.PubID = d.PubID "
                                   "ORDER BY d.DeviceID"));
    if (!statement) {
        if (error)
            *error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
        return false;
    }
    sqlite3_reset(statement);
    std::vector<Device> devices;
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        Device device;
        device.id = sqlite3_column_int64(statement, 0);
        device.name = columnText(statement, 1);
        device.address = columnText(statement, 2);
        device.type = columnText(statement, 3);
        device.queued = columnText(statement, 4) == QLatin1String("Yes");
        devices.push_back(std::move(device));
    }
    const bool done = rc == SQLITE_DONE;
    if (!done && error)
        *error = QString::fromUtf8(sqlite3_errmsg(db.handle()));
    sqlite3_reset(statement);
    if (!done)
        return false;
    // A reload keeps what this probe has seen of the devices that are still there.
    for (Device &device : devices) {
        const auto found = m_byId.constFind(device.id);
        if (found == m_byId.cend())
            continue;
        const Device &old = m_devices[*found];
        device.state = old.state;
        device.roundTripMs = old.roundTripMs;
        device.lastProbe = old.lastProbe;
        device.probes = old.probes;
        device.lost = old.lost;
    }
    setDevices(std::move(devices));
    return true;
}

void DeviceBoard::setDevices(std::vector<Device> devices)
{
    m_devices = std::move(devices);
    ++m_revision;
    ++m_loads;
    index();
}

void DeviceBoard::index()
{
    m_byId.clear();
    m_byId.reserve(static_cast<qsizetype>(m_devices.size()));
    for (size_t i = 0; i < m_devices.size(); ++i) {
        Device &device = m_devices[i];
        device.labels =
            labelSet({{"device", device.name}, {"address", device.address}, {"type", device.type}});
        for (size_t s = 0; s < std::size(AllStates); ++s)
            device.stateLabels[s] = device.labels + ",state=\"" + stateName(AllStates[s]).toLatin1() + '"';
        m_byId.insert(device.id, i);
    }
}

void DeviceBoard::report(const monitor::DeviceResult &result)
{
    const auto found = m_byId.constFind(result.deviceId);
    if (found == m_byId.cend())
        return; // added to the file after the last load: shown from the next one
    Device &device = m_devices[*found];
    device.state = stateOf(result.status);
    const bool answered = result.outcome != monitor::ProbeOutcome::NoReply &&
                          result.outcome != monitor::ProbeOutcome::ErrorReply;
    device.roundTripMs = answered ? result.roundTripMs : -1;
    device.lastProbe = result.time;
    device.unreachableBehind = result.state == monitor::WatchState::Unreachable ? result.behindId : 0;
    device.maintenance = result.state == monitor::WatchState::Maintenance;
    device.flapping = result.flapping;
    ++device.probes;
    if (!answered)
        ++device.lost;
    device.changedAt = ++m_revision;
}

int DeviceBoard::queuedCount() const
{
    int count = 0;
    for (const Device &device : m_devices)
        count += device.queued ? 1 : 0;
    return count;
}

} // namespace probe
