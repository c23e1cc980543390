#pragma once

#include "monitor/DeviceResult.h"
#include "monitor/EchoProbe.h"
#include "monitor/FailureAlarms.h"
#include "monitor/NotifyEvent.h"
#include "store/DeviceWatch.h"
#include "store/Recordset.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <vector>

namespace monitor {

struct PassQueue;

// The current domain's "Test every:" and "Time Out after:" texts (Interval and PingTO), as the
// editor panel's bound boxes show them at this moment.
struct DomainTiming
{
    QString interval;    // seconds
    QString pingTimeout; // seconds
};

// Handed in by the window that owns the editor panel.
class DomainTimingSource
{
public:
    virtual ~DomainTimingSource() = default;
    virtual DomainTiming domainTiming() const = 0;
};

// The monitor without its windows: the device cursor, the test run, the probes and the report rules
// (Status and Message of each device, the good and error lines, the pager trigger, the error notice
// and log through FailureAlarms). The monitor panel shows what it reports and passes on Start, Stop and
// Reload; a program without windows can run it on its own.
//
// Two schedules:
// - Cycle: the devices one at a time, with a wait of intervalSeconds() before each step, through the
//   device cursor, which the panel's navigator may move meanwhile. Stop ends the run at its next stop
//   check, after the wait under way.
// - Parallel: every queued device once per pass, a pass every `Interval` seconds of the current domain
//   (each probe's time-out its `PingTO`), up to parallelLimit() probes in flight. Stop ends the run at
//   once; nothing is reported after it.
class MonitorEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MonitorEngine)

public:
    enum class Schedule
    {
        Cycle,
        Parallel
    };

    // What the panel shows of the parallel schedule's pass.
    struct PassState
    {
        int probed = 0; // devices probed so far in this pass
        int total = 0;  // devices queued for this pass
        int dead = 0;   // of those probed in this pass
        int dying = 0;
        qint64 lastPassMs = -1; // the last full pass; -1 before the first one ends
    };

    // One device as the run found it.
    struct Device
    {
        store::Bookmark key = 0;
        qint64 deviceId = 0;
        QString name;
        QString address;
    };

    static constexpr double DefaultIntervalSeconds = 5.0;
    static constexpr double DefaultTimeoutSeconds = 1.8;
    static constexpr int DefaultParallelLimit = 64;
    static constexpr int DefaultFlapChanges = 5;
    static constexpr int DefaultFlapMinutes = 10;

    explicit MonitorEngine(QObject *parent = nullptr);
    ~MonitorEngine() override;

    // The inventory file (default "quorvex.dat" in the current folder).
    void setDatabaseName(const QString &fileName) { m_databaseName = fileName; }
    QString databaseName() const { return m_databaseName; }

    // The device cursor. Opened by openDevices() or Reload(), or by a data control that works on it.
    store::Recordset *cursor() const { return m_cursor.get(); }
    // Runs `statement` on the device cursor; the first row becomes current. False (and lastError())
    // when the file or the statement fails; the cursor then keeps what it held.
    bool openDevices(const store::Statement &statement);
    store::StoreError lastError() const { return m_lastError; }

    // Not owned; nullptr restores alarms that raise nothing.
    void setFailureAlarms(FailureAlarms *alarms) { m_alarms = alarms; }
    // Not owned; nullptr: the defaults (5 s, 1.8 s).
    void setDomainTimingSource(const DomainTimingSource *source) { m_timing = source; }
    // The Cycle schedule's wait in seconds, asked afresh at each wait (the panel's interval box).
    void setIntervalSource(std::function<double()> source) { m_intervalSource = std::move(source); }
    // Sounds the beep of a no-reply failure (a sound is the windows' business).
    void setBeep(std::function<void()> beep) { m_beep = std::move(beep); }

    // Taken at Start.
    void setSchedule(Schedule schedule) { m_nextSchedule = schedule; }
    Schedule schedule() const { return m_nextSchedule; }
    void setParallelLimit(int limit) { m_nextLimit = qBound(1, limit, 4096); }
    int parallelLimit() const { return m_nextLimit; }

    // The Cycle schedule's texts in force for the parallel one, read from the domain.
    static double intervalOf(const QString &text);
    static int timeoutMsOf(const QString &text);

    // Flapping: `changes` changes between answering and failing within `minutes` (and quiet until the
    // device has been steady that long). Start reads them from the settings monitor/flapChanges and
    // monitor/flapMinutes; a value set here stands until then.
    void setFlapRule(int changes, int minutes);
    int flapChanges() const { return m_flapChanges; }
    int flapMinutes() const { return m_flapMinutes; }
    // What the monitor makes of a device now (NotTested for one it has not reported).
    WatchState watchStateOf(qint64 deviceId) const;

    void Start();
    void Stop();
    // The devices in name order, the first current; a failure is swallowed (lastError() keeps it).
    void Reload();

    bool StopRequested() const { return m_stopRequested; }
    void setStopRequested(bool requested) { m_stopRequested = requested; }
    // A run is under way (a stopped Cycle run may still be inside its last wait).
    bool isRunning() const { return m_runsGoing > 0; }
    Schedule runningSchedule() const { return m_schedule; }
    QString activity() const { return m_activity; }
    QString lastFailureText() const { return m_lastFailureText; }
    PassState passState() const { return m_pass; }

public slots:
    // Reads every device's watch settings (parents, failures before Dead, quiet times, interval and
    // time-out) afresh. Start and Reload call it, and so does every saved change of them.
    void reloadWatches();

signals:
    // A run has begun (true) or been asked to stop (false).
    void runStateChanged(bool testing);
    // The run has ended (Cycle: at its stop check; Parallel: at Stop).
    void runEnded();
    void activityChanged(const QString &activity);
    // A line for the good list or the error list.
    void goodLine(const QString &line);
    void badLine(const QString &line);
    // The newest no-reply text (what the error log takes).
    void lastFailureChanged(const QString &text);
    // Status and Message of the device cursor's current row have been written.
    void currentRowWritten();
    // One device has been probed and reported: the word written to Status ("Alive", "Dying" or "Dead";
    // a reply from 10 to 100 ms, which leaves Status as it was, counts as "Alive"), and its Message.
    void deviceTested(const QString &name, const QString &address, const QString &status,
                      const QString &message);
    // The same report with the probe's figures.
    void deviceReported(const monitor::DeviceResult &result);
    // The parallel schedule's pass has moved on.
    void passChanged();
    // Something a person is told of beside the panel's own alarms (desktop notifications, the
    // notification channels): a device Down (with how many devices are unreachable behind it) or Up
    // again, Unreachable behind another, Flapping, a quiet time begun or ended. Raised once per change;
    // none while the device is muted (except the quiet time's own) or flapping.
    void deviceEvent(const monitor::NotifyEvent &event);
    // A device's out-of-turn or regular probe has come back (the watch rules wait on it).
    void watchProbed(qint64 deviceId);
    // Wakes the parallel schedule's waits (Stop, Reload).
    void wakeUp();

private:
    // Marks a run as going for its lifetime.
    class RunningFlag;

    FailureAlarms &Alarms();
    void setActivity(const QString &text);
    bool runIsCurrent(quint64 run) const { return run == m_runGeneration; }
    void listStoreError(const store::StoreError &error);

    // The classic cycle: one device at a time through the cursor.
    QCoro::Task<> RunTests(quint64 run);
    QCoro::Task<bool> WaitInterval(quint64 run);
    QCoro::Task<bool> ReportProbe(quint64 run, ProbeResult result, Device device);
    void SelectDevices();
    bool HasCurrentDevice() const;
    void MoveToNextDevice();
    QString QueueMark() const;
    QString CurrentText(const QString &column) const;
    Device CurrentDevice() const;

    // The parallel schedule.
    QCoro::Task<> RunParallel(quint64 run);
    bool SelectQueuedDevices(std::vector<Device> *devices);
    // With intervals of their own: the shortest interval of a pass, and the devices due in it.
    double PassIntervalMs(double domainMs) const;
    void KeepDueDevices(std::vector<Device> *devices, double domainMs);
    void StartWorkers(quint64 run, const std::shared_ptr<PassQueue> &queue);
    QCoro::Task<> ProbeWorker(quint64 run, std::shared_ptr<PassQueue> queue);
    QCoro::Task<> PageInBackground(quint64 run, QString address, bool noReply);
    QCoro::Task<bool> WakeOrTimeout(quint64 run, qint64 ms);

    // The report rules, shared by both schedules.
    void ReportBadAddress(const Device &device);
    void ReportNoReply(const Device &device, const ProbeResult &result, const QDateTime &answeredAt,
                       bool newestNotice);
    void ReportErrorReply(const Device &device, const ProbeResult &result, const QDateTime &answeredAt);
    void ReportGoodReply(const Device &device, const ProbeResult &result, const QDateTime &answeredAt);
    void Announce(const Device &device, ProbeOutcome outcome, const ProbeResult &result,
                  const QDateTime &answeredAt, const QString &status, const QString &message);
    // Writes Message and Status into the device's row (through the cursor when it stands there).
    void WriteDevice(const Device &device, const QString &message, const QString &status);
    void Announce(const Device &device, ProbeOutcome outcome, const ProbeResult &result,
                  const QDateTime &answeredAt, const QString &status, const QString &message,
                  WatchState state, qint64 behindId, bool flapping);
    // Down and Up of a device watched the plain way, as the outage begins and ends.
    void NotePlainOutage(const Device &device, const QString &status, const QString &message);
    void RaiseEvent(NotifyKind kind, const Device &device, const QString &status, const QString &message,
                    const QString &cause = {}, int behind = 0);

    // The watch rules (MonitorEngineWatch.cpp), for devices with settings of their own and the devices
    // they are reached through.
    struct Tracked
    {
        int failures = 0; // consecutive failed probes
        WatchState state = WatchState::NotTested;
        qint64 behindId = 0;
        bool lastFailed = false;
        bool down = false;  // its Down went out and no Up since
        bool muted = false; // by its own quiet time, as last seen
        bool answeredKnown = false;
        bool answered = false;
        QList<qint64> changes; // when it changed between answering and failing (ms since the epoch)
        bool flapping = false;
    };
    bool IsWatched(qint64 deviceId) const;
    bool MutedNow(qint64 deviceId, const QDateTime &now) const;
    QList<qint64> AncestorsOf(qint64 deviceId) const; // nearest first
    QList<qint64> DescendantsOf(qint64 deviceId) const;
    int TimeoutMsFor(qint64 deviceId, int domainTimeoutMs) const;
    QCoro::Task<> WaitProbed(quint64 run, qint64 deviceId);
    // Probes a watched device and applies the rules. Returns the Status word written (empty when the
    // device was being probed already, or the run ended).
    QCoro::Task<QString> ProbeWatched(quint64 run, Device device, int timeoutMs, bool ancestorsChecked);
    QCoro::Task<QString> DecideWatched(quint64 run, Device device, ProbeResult result, bool ancestorsChecked);
    QCoro::Task<> CheckAncestors(quint64 run, Device device);
    QCoro::Task<int> SweepBehind(quint64 run, qint64 deviceId);
    QCoro::Task<> ProbeChildren(quint64 run, qint64 deviceId);
    void NoteMute(const Device &device, bool muted);
    void NoteFlapping(const Device &device, bool answered, const QDateTime &now);
    QString RowText(const Device &device, const QString &column);

    QString m_databaseName = QStringLiteral("quorvex.dat");
    std::unique_ptr<store::Recordset> m_cursor;
    std::unique_ptr<store::Recordset> m_rows; // the parallel schedule's rows, by key
    store::StoreError m_lastError;
    FailureAlarms *m_alarms = nullptr;
    std::unique_ptr<NoFailureAlarms> m_noAlarms;
    const DomainTimingSource *m_timing = nullptr;
    std::function<double()> m_intervalSource;
    std::function<void()> m_beep;
    Schedule m_nextSchedule = Schedule::Cycle;
    Schedule m_schedule = Schedule::Cycle;
    int m_nextLimit = DefaultParallelLimit;
    int m_limit = DefaultParallelLimit;
    bool m_stopRequested = false;
    int m_runsGoing = 0;
    quint64 m_runGeneration = 0;
    QString m_activity = QStringLiteral("Idle...");
    QString m_lastFailureText;
    // The parallel schedule's run state.
    bool m_pagerTried = false;
    bool m_pagerBusy = false;
    bool m_reloadRequested = false;
    PassState m_pass;
    // The watch settings, the devices they name (by DeviceID) and what the rules made of each.
    QHash<qint64, store::DeviceWatch> m_watches;
    QHash<qint64, Device> m_directory;
    QMultiHash<qint64, qint64> m_children;
    QHash<qint64, Tracked> m_tracked;
    QSet<qint64> m_probing;
    QSet<qint64> m_awaitingFront;                // failed, waiting for the devices in front to be probed
    QHash<store::Bookmark, qint64> m_lastProbed; // parallel schedule: when each device was last probed (ms)
    QSet<qint64> m_queued;                       // of m_directory: marked for testing
    QSet<QString> m_plainDown;                   // plain devices whose Down went out, by name and address
    int m_flapChanges = DefaultFlapChanges;
    int m_flapMinutes = DefaultFlapMinutes;
    bool m_cycleRun = true; // the run under way is the Cycle schedule
    // Since the parallel schedule last gave the event loop a turn.
    QElapsedTimer m_slice;
    static constexpr qint64 SliceMs = 5;
};

} // namespace monitor
