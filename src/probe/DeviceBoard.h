#pragma once

#include "monitor/DeviceResult.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>
#include <vector>

namespace store {
class Database;
}

namespace probe {

// What the probe knows of each device of the inventory: its identity, its last result and its
// counters since the probe started. The HTTP endpoints read it; the monitor engine's reports feed it.
class DeviceBoard final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceBoard)

public:
    enum class State
    {
        NotTested,
        Alive,
        Dying,
        Dead,
    };
    static QString stateName(State state); // "not_tested", "alive", "dying", "dead"
    static constexpr State AllStates[] = {State::Alive, State::Dying, State::Dead, State::NotTested};

    struct Device
    {
        qint64 id = 0;
        QString name;
        QString address;
        QString type;        // the type's name; empty when the device has none
        bool queued = false; // InTestQue "Yes"
        State state = State::NotTested;
        qint32 roundTripMs = -1; // the last answer's; -1 when the last probe had none
        QDateTime lastProbe;
        quint64 probes = 0;
        quint64 lost = 0;
        // What the watch rules made of the last report.
        qint64 unreachableBehind = 0; // the Dead device it is behind; 0 when it is not unreachable
        bool maintenance = false;
        bool flapping = false;
        // The device's label set as the exposition format writes it, made once: device, address, type;
        // and the same with each state's label added, in the order of AllStates.
        QByteArray labels;
        QByteArray stateLabels[4];
        // The board's revision when this device's figures last changed.
        quint64 changedAt = 0;
    };

    explicit DeviceBoard(QObject *parent = nullptr);

    // Reads the devices (and their types' names) from the inventory afresh. Counters of devices that are
    // still there are kept. False with `error` set when the file cannot be read.
    bool load(store::Database &db, QString *error = nullptr);
    // For tests and benchmarks: the devices as given.
    void setDevices(std::vector<Device> devices);

    // One probe's report.
    void report(const monitor::DeviceResult &result);
    // The parallel schedule's last full pass; negative while none has ended.
    void setLastPassMs(qint64 ms)
    {
        if (ms != m_lastPassMs)
            ++m_revision;
        m_lastPassMs = ms;
    }
    qint64 lastPassMs() const { return m_lastPassMs; }

    const std::vector<Device> &devices() const { return m_devices; }
    int queuedCount() const;

    // Counts every change of what the board holds: the same revision, the same figures.
    quint64 revision() const { return m_revision; }
    // Counts the loads: the devices, their order and their labels stay as they are between two.
    quint64 loadCount() const { return m_loads; }

private:
    void index();

    std::vector<Device> m_devices;
    QHash<qint64, size_t> m_byId;
    qint64 m_lastPassMs = -1;
    quint64 m_revision = 0;
    quint64 m_loads = 0;
};

} // namespace probe
