#pragma once

#include "monitor/DeviceResult.h"
#include "store/HistoryStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <vector>

namespace monitor {

// Keeps every reported probe in the history file. Results are gathered and written in one transaction a
// second (or at once when a thousand are waiting), so the cycle never waits on the disk; summing and
// thinning run on a timer of their own, an hour of results at a time, never inside a probe, in slices
// of about 10 ms with the event loop's turn between them.
// Whatever happens to the file (a folder that is missing or read-only, a deleted or damaged file, a full
// disk), the monitor goes on: the recorder stops, drops what it holds, and says once why.
class HistoryRecorder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HistoryRecorder)

public:
    explicit HistoryRecorder(const QString &fileName, QObject *parent = nullptr);
    ~HistoryRecorder() override;

    // Opens (or makes) the file; false, with historyLost emitted, when it cannot.
    bool open();
    bool keeping() const { return bool(m_store); }
    QString problem() const { return m_problem; }
    QString fileName() const { return m_fileName; }

    // Takes one result (the monitor panel's and the engine's deviceReported).
    void record(const monitor::DeviceResult &result);
    // Writes what is waiting now.
    void flush();
    // Sums and thins everything that is due now, at once.
    void maintain(int hours = 1);
    // Sums the hour that is due and thins, a slice of devices per event-loop turn (the timer's way):
    // with a thousand devices one step would stop the window for a few hundred ms.
    void maintainInSlices();
    bool maintaining() const { return m_stepping; }
    // How long one slice may run before the event loop gets a turn.
    void setSliceBudgetForTest(qint64 ms) { m_sliceMs = ms; }

    // The recorder of the running program, if any: the history window writes what is waiting before it
    // reads.
    static HistoryRecorder *active();
    // The clock the thinning reads (ms since the epoch); tests set their own.
    void setClockForTest(std::function<qint64()> now) { m_now = std::move(now); }

    static constexpr int BatchSize = 1000;
    static constexpr int FlushIntervalMs = 1000;
    static constexpr int MaintainIntervalMs = 60'000;

signals:
    // History is no longer kept; `why` in plain words. Emitted once.
    void historyLost(const QString &why);

private:
    void lose(const QString &why);
    qint64 now() const;
    bool flushedAndOnDisk();
    void maintainStep();
    void endSlices();

    QString m_fileName;
    std::unique_ptr<store::HistoryStore> m_store;
    std::vector<store::HistoryStore::Probe> m_pending;
    std::vector<store::HistoryStore::Device> m_pendingDevices;
    // The name, address and last-seen time each device has in the file: a device row is written again
    // only when one of them changes (last seen: once an hour).
    QHash<qint64, store::HistoryStore::Device> m_written;
    QTimer m_flushTimer;
    QTimer m_maintainTimer;
    QString m_problem;
    std::function<qint64()> m_now;
    qint64 m_thinnedAt = 0;
    // The sliced maintenance under way.
    bool m_stepping = false;
    quint64 m_stepRun = 0; // a newer run (or maintain()) leaves the older one's queued step idle
    bool m_rollUpBegun = false;
    bool m_hourSummed = false;
    std::optional<store::HistoryStore::RollUpPass> m_rollUp;
    std::optional<store::HistoryStore::ThinPass> m_thin;
    qint64 m_sliceMs = 10;
};

} // namespace monitor
