#include "MonitorEngine.h"

#include "monitor/CycleTrace.h"
#include "platform/Clock.h"
#include "store/Database.h"
#include "store/Statements.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <qcoro/qcorotimer.h>
#include <QLocale>
#include <QPointer>
#include <QSet>
#include <QSettings>
#include <QTimer>

namespace monitor {

namespace {

const QString Yes = QStringLiteral("Yes");
const QString Blank = QStringLiteral(" ");
const QString NotTested = QStringLiteral("Not Tested");
const QString Dead = QStringLiteral("Dead");
const QString Dying = QStringLiteral("Dying");
const QString Alive = QStringLiteral("Alive");
const QString Skipped = QStringLiteral("Skipped..");
const QString MessageColumn = QStringLiteral("Message");
const QString StatusColumn = QStringLiteral("Status");
constexpr double LongestIntervalSeconds = 86'400.0; // one day
constexpr double LongestTimeoutSeconds = 60.0;

std::optional<double> secondsOf(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double seconds = QLocale::system().toDouble(trimmed, &ok);
    if (!ok)
        seconds = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(seconds))
        return std::nullopt;
    return seconds;
}

QString deviceErrorText(const QString &address)
{
    return QStringLiteral("Device Error -> ") + address + QLatin1Char(' ') + platform::timeAndDateSuffix();
}

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

// The devices of one pass of the parallel schedule and how far the probes have come through them.
struct PassQueue
{
    std::vector<MonitorEngine::Device> devices;
    size_t next = 0;
    QSet<store::Bookmark> launched; // probed or being probed in this pass
    int workers = 0;
    int timeoutMs = 1800;
};

class MonitorEngine::RunningFlag
{
public:
    explicit RunningFlag(MonitorEngine *engine) : m_engine(engine) { ++engine->m_runsGoing; }
    ~RunningFlag()
    {
        if (m_engine)
            --m_engine->m_runsGoing;
    }
    Q_DISABLE_COPY_MOVE(RunningFlag)

private:
    QPointer<MonitorEngine> m_engine;
};

MonitorEngine::MonitorEngine(QObject *parent)
    : QObject(parent), m_cursor(std::make_unique<store::Recordset>()),
      m_rows(std::make_unique<store::Recordset>())
{
    connect(&store::WatchSignals::instance(), &store::WatchSignals::watchChanged, this,
            &MonitorEngine::reloadWatches);
}

MonitorEngine::~MonitorEngine() = default;

double MonitorEngine::intervalOf(const QString &text)
{
    const std::optional<double> seconds = secondsOf(text);
    if (!seconds || *seconds < 0 || *seconds > LongestIntervalSeconds)
        return DefaultIntervalSeconds;
    return *seconds;
}

int MonitorEngine::timeoutMsOf(const QString &text)
{
    const std::optional<double> seconds = secondsOf(text);
    if (!seconds || *seconds <= 0 || *seconds > LongestTimeoutSeconds)
        return int(DefaultTimeoutSeconds * 1000);
    return std::max(1, int(std::lround(*seconds * 1000)));
}

FailureAlarms &MonitorEngine::Alarms()
{
    if (m_alarms)
        return *m_alarms;
    if (!m_noAlarms)
        m_noAlarms = std::make_unique<NoFailureAlarms>();
    return *m_noAlarms;
}

bool MonitorEngine::openDevices(const store::Statement &statement)
{
    store::StoreError error;
    const std::shared_ptr<store::Database> db = store::Database::open(m_databaseName, &error);
    if (!db) {
        m_lastError = error;
        return false;
    }
    if (!m_cursor->open(db, statement)) {
        m_lastError = m_cursor->lastError();
        return false;
    }
    m_lastError = {};
    return true;
}

void MonitorEngine::setActivity(const QString &text)
{
    m_activity = text;
    emit activityChanged(text);
}

void MonitorEngine::listStoreError(const store::StoreError &error)
{
    // A message box in every step would keep the stop button out of reach; the run notes the failure
    // in its error list and goes on.
    emit badLine(QStringLiteral("Store error ") + QString::number(error.number) + QStringLiteral(": ") +
                 error.text + QLatin1Char(' ') + platform::timeAndDateSuffix());
}

void MonitorEngine::Start()
{
    m_stopRequested = false;
    m_schedule = m_nextSchedule;
    m_limit = m_nextLimit;
    m_pagerTried = false;
    m_pagerBusy = false;
    m_reloadRequested = false;
    m_cycleRun = m_schedule == Schedule::Cycle;
    m_lastProbed.clear();
    {
        const QSettings settings;
        setFlapRule(settings.value(QStringLiteral("monitor/flapChanges"), m_flapChanges).toInt(),
                    settings.value(QStringLiteral("monitor/flapMinutes"), m_flapMinutes).toInt());
    }
    reloadWatches();
    // A run stopped but still inside a wait sees the newer number and returns without probing again.
    const quint64 run = ++m_runGeneration;
    emit runStateChanged(true);
    if (m_schedule == Schedule::Parallel)
        RunParallel(run);
    else
        RunTests(run);
}

void MonitorEngine::Stop()
{
    m_stopRequested = true;
    emit runStateChanged(false);
    if (m_schedule == Schedule::Parallel && isRunning()) {
        // The parallel run ends here: probes still in flight find a newer run and report nothing.
        ++m_runGeneration;
        setActivity(QStringLiteral("Idle..."));
        emit wakeUp();
        emit runEnded();
    }
}

void MonitorEngine::Reload()
{
    // A reload that fails leaves the monitor as it was, without a message.
    if (!openDevices(store::Statements::monitorDevicesOrdered()))
        return;
    reloadWatches();
    if (m_schedule == Schedule::Parallel && isRunning()) {
        m_reloadRequested = true;
        emit wakeUp();
    }
}

// ---------------------------------------------------------------------------------------------------
// The cycle: one device at a time through the cursor.

QCoro::Task<> MonitorEngine::RunTests(quint64 run)
{
    // WaitInterval and ReportProbe hold the engine across their suspensions and say whether it is
    // still there and this run still the newest.
    const RunningFlag running(this);
    for (;;) {
        SelectDevices();
        for (;;) {
            setActivity(QStringLiteral("Testing.."));
            if (!co_await WaitInterval(run))
                co_return;
            setActivity(QStringLiteral("Loading.."));
            if (m_stopRequested) {
                emit runEnded();
                traceCycleStep(QStringLiteral("end"));
                co_return;
            }
            const QString mark = QueueMark();
            if (mark == Blank) {
                WriteDevice(CurrentDevice(), NotTested, Skipped);
                setActivity(QStringLiteral("Loading.."));
                break;
            }
            if (mark != Yes) {
                if (!HasCurrentDevice())
                    break;
                MoveToNextDevice();
                if (!co_await WaitInterval(run))
                    co_return;
            }
            setActivity(QStringLiteral("loading.."));
            if (QueueMark() == Yes) {
                const Device device = CurrentDevice();
                if (!isDottedIPv4(device.address)) {
                    ReportBadAddress(device);
                } else {
                    if (cycleTraceActive())
                        traceCycleStep(QStringLiteral("probe ") + device.address);
                    QPointer<MonitorEngine> self(this);
                    if (IsWatched(device.deviceId)) {
                        // Probed out of turn just now (for a device behind it): its turn is taken.
                        if (!m_probing.contains(device.deviceId))
                            co_await ProbeWatched(run, device, TimeoutMsFor(device.deviceId, EchoTimeoutMs),
                                                  false);
                        if (!self || !runIsCurrent(run))
                            co_return;
                        if (!HasCurrentDevice())
                            break;
                        MoveToNextDevice();
                        continue;
                    }
                    const ProbeResult result = co_await EchoProbe(device.address, 255);
                    if (!self || !runIsCurrent(run))
                        co_return;
                    // The navigator or Reload may have moved the cursor while the answer was awaited:
                    // the result belongs to the device probed, so it is reported only on that row.
                    const bool sameDevice = HasCurrentDevice() && m_cursor->bookmark() == device.key;
                    if (sameDevice && !co_await ReportProbe(run, result, device))
                        co_return;
                }
            }
            if (!HasCurrentDevice())
                break;
            MoveToNextDevice();
        }
    }
}

QCoro::Task<bool> MonitorEngine::ReportProbe(quint64 run, ProbeResult result, Device device)
{
    QPointer<MonitorEngine> self(this);
    const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
    const ProbeOutcome outcome = outcomeOf(result);
    switch (outcome) {
    case ProbeOutcome::NoReply:
        if (!m_pagerTried) {
            // A page that failed (no modem, no "OK") leaves the run's attempt for a later failure.
            const bool paged = co_await Alarms().pagerTrigger(device.address);
            if (!self || !runIsCurrent(run))
                co_return false;
            m_pagerTried = paged;
        }
        ReportNoReply(device, result, answeredAt, false);
        break;
    case ProbeOutcome::ErrorReply:
        co_await Alarms().pagerTrigger(device.address);
        if (!self || !runIsCurrent(run))
            co_return false;
        ReportErrorReply(device, result, answeredAt);
        break;
    case ProbeOutcome::GoodFast:
    case ProbeOutcome::GoodMiddle:
    case ProbeOutcome::GoodSlow:
        ReportGoodReply(device, result, answeredAt);
        break;
    }
    co_return true;
}

QCoro::Task<bool> MonitorEngine::WaitInterval(quint64 run)
{
    QPointer<MonitorEngine> self(this);
    traceCycleStep(QStringLiteral("wait"));
    double seconds = m_intervalSource ? m_intervalSource() : DefaultIntervalSeconds;
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // A monotonic clock: the wait ends after the interval whatever the time of day does meanwhile.
    QElapsedTimer elapsed;
    elapsed.start();
    const double total = std::min(seconds, LongestIntervalSeconds) * 1000.0;
    // Every wait gives the event loop at least one turn, so that an interval of 0 still lets the
    // windows (and the stop button) work between steps.
    do {
        const double remaining = total - static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(remaining <= 0 ? 0 : static_cast<int>(std::ceil(remaining)));
        co_await timer;
        if (!self || !runIsCurrent(run))
            co_return false;
    } while (static_cast<double>(elapsed.nsecsElapsed()) / 1e6 < total);
    co_return true;
}

void MonitorEngine::SelectDevices()
{
    traceCycleStep(QStringLiteral("select"));
    if (!openDevices(store::Statements::monitorDevices()))
        listStoreError(m_lastError);
}

bool MonitorEngine::HasCurrentDevice() const
{
    return m_cursor->isOpen() && !m_cursor->EOF() && !m_cursor->BOF();
}

void MonitorEngine::MoveToNextDevice()
{
    m_cursor->MoveNext();
}

QString MonitorEngine::CurrentText(const QString &column) const
{
    return HasCurrentDevice() ? textOf(m_cursor->Fields(column)) : QString();
}

QString MonitorEngine::QueueMark() const
{
    return CurrentText(QStringLiteral("InTestQue"));
}

MonitorEngine::Device MonitorEngine::CurrentDevice() const
{
    Device device;
    if (!HasCurrentDevice())
        return device;
    device.key = m_cursor->bookmark();
    device.deviceId = m_cursor->Fields(QStringLiteral("DeviceID")).toLongLong();
    device.name = CurrentText(QStringLiteral("DeviceName"));
    device.address = CurrentText(QStringLiteral("DeviceIP"));
    return device;
}

// ---------------------------------------------------------------------------------------------------
// The report rules.

void MonitorEngine::WriteDevice(const Device &device, const QString &message, const QString &status)
{
    if (device.key == 0)
        return;
    const bool onCursor = HasCurrentDevice() && m_cursor->bookmark() == device.key;
    store::Recordset *rs = m_cursor.get();
    if (!onCursor) {
        // The device's own row, wherever the cursor stands now.
        rs = m_rows.get();
        if (!rs->isOpen() || !rs->setBookmark(device.key)) {
            store::StoreError error;
            const auto db = store::Database::open(m_databaseName, &error);
            if (!db || !rs->open(db, store::Statements::table(QStringLiteral("Domain1"))) ||
                !rs->setBookmark(device.key))
                return; // the row has gone meanwhile
        }
    }
    const bool sameMessage = textOf(rs->Fields(MessageColumn)) == message;
    const bool sameStatus = status.isNull() || textOf(rs->Fields(StatusColumn)) == status;
    if (!sameMessage || !sameStatus) {
        // The parallel schedule's burst of reports between two turns of the event loop is saved in one
        // commit. The classic cycle saves each report at once, as before.
        if (m_schedule == Schedule::Parallel) {
            if (const auto db = rs->database()) {
                QPointer<MonitorEngine> self(this);
                db->holdWrites([self](const store::StoreError &error) {
                    if (self)
                        self->listStoreError(error);
                });
            }
        }
        const bool saved = rs->Edit() && rs->setField(MessageColumn, message) &&
                           (status.isNull() || rs->setField(StatusColumn, status)) && rs->Update();
        if (!saved) {
            const store::StoreError error = rs->lastError();
            if (rs->EditMode() != 0)
                rs->CancelUpdate();
            listStoreError(error);
        }
    }
    if (onCursor)
        emit currentRowWritten();
}

void MonitorEngine::ReportBadAddress(const Device &device)
{
    // Nothing is sent to a text that is not an address; the device says why it is not tested.
    const QString text = notAnAddressText(device.address);
    WriteDevice(device, text, Skipped);
    emit badLine(text + QLatin1Char(' ') + platform::timeAndDateSuffix());
}

void MonitorEngine::ReportNoReply(const Device &device, const ProbeResult &result,
                                  const QDateTime &answeredAt, bool newestNotice)
{
    const QString message = deviceErrorText(device.address);
    m_lastFailureText = deviceErrorText(device.address);
    emit lastFailureChanged(m_lastFailureText);
    WriteDevice(device, message, Dead);
    emit badLine(QStringLiteral("Server ") + device.address + QStringLiteral(" did not respond, error ") +
                 QString::number(result.status) + platform::timeAndDateSuffix());
    if (m_beep)
        m_beep();
    if (newestNotice)
        Alarms().showNewestErrorNotice(device.name);
    else
        Alarms().showErrorNotice(device.name);
    Alarms().writeErrorLog(m_lastFailureText);
    Announce(device, ProbeOutcome::NoReply, result, answeredAt, Dead, message);
}

void MonitorEngine::ReportErrorReply(const Device &device, const ProbeResult &result,
                                     const QDateTime &answeredAt)
{
    const QString message = deviceErrorText(device.address);
    WriteDevice(device, message, Dead);
    emit badLine(deviceErrorText(device.address));
    Announce(device, ProbeOutcome::ErrorReply, result, answeredAt, Dead, message);
}

void MonitorEngine::ReportGoodReply(const Device &device, const ProbeResult &result,
                                    const QDateTime &answeredAt)
{
    // A reply is a reply: only one slower than 100 ms reads "Dying".
    const ProbeOutcome outcome = outcomeOf(result);
    const QString status = outcome == ProbeOutcome::GoodSlow ? Dying : Alive;
    const QString success =
        QStringLiteral("Success -> ") + device.address + QLatin1Char(' ') + platform::timeAndDateSuffix();
    WriteDevice(device, success, status);
    emit goodLine(success);
    Announce(device, outcome, result, answeredAt, status, success);
}

void MonitorEngine::Announce(const Device &device, ProbeOutcome outcome, const ProbeResult &result,
                             const QDateTime &answeredAt, const QString &status, const QString &message)
{
    NotePlainOutage(device, status, message);
    const WatchState state = status == Dead    ? WatchState::Dead
                             : status == Dying ? WatchState::Dying
                                               : WatchState::Alive;
    Announce(device, outcome, result, answeredAt, status, message, state, 0, false);
}

void MonitorEngine::NotePlainOutage(const Device &device, const QString &status, const QString &message)
{
    // An outage is one Down and one Up, however many probes fail in between.
    const QString key = device.name + QChar(0) + device.address;
    if (status == Dead) {
        if (!m_plainDown.contains(key)) {
            m_plainDown.insert(key);
            RaiseEvent(NotifyKind::Down, device, status, message);
        }
    } else if (m_plainDown.remove(key)) {
        RaiseEvent(NotifyKind::Up, device, status, message);
    }
}

void MonitorEngine::RaiseEvent(NotifyKind kind, const Device &device, const QString &status,
                               const QString &message, const QString &cause, int behind)
{
    NotifyEvent event;
    event.kind = kind;
    event.device = device.name;
    event.address = device.address;
    event.status = status;
    event.message = message;
    event.time = QDateTime::currentDateTime();
    event.cause = cause;
    event.unreachableBehind = behind;
    emit deviceEvent(event);
}

void MonitorEngine::Announce(const Device &device, ProbeOutcome outcome, const ProbeResult &result,
                             const QDateTime &answeredAt, const QString &status, const QString &message,
                             WatchState state, qint64 behindId, bool flapping)
{
    emit deviceTested(device.name, device.address, status, message);
    DeviceResult reported;
    reported.deviceId = device.deviceId;
    reported.name = device.name;
    reported.address = device.address;
    reported.time = answeredAt;
    reported.outcome = outcome;
    reported.echoStatus = result.status;
    if (outcome != ProbeOutcome::NoReply && outcome != ProbeOutcome::ErrorReply)
        reported.roundTripMs = result.roundTripMs;
    reported.status = status;
    reported.message = message;
    reported.state = state;
    reported.behindId = behindId;
    reported.flapping = flapping;
    emit deviceReported(reported);
}

// ---------------------------------------------------------------------------------------------------
// The parallel schedule: every queued device once per pass, many probes in flight.

bool MonitorEngine::SelectQueuedDevices(std::vector<Device> *devices)
{
    devices->clear();
    store::StoreError error;
    const auto db = store::Database::open(m_databaseName, &error);
    if (!db) {
        listStoreError(error);
        return false;
    }
    if (!m_rows->open(db, store::Statements::monitorDevices())) {
        listStoreError(m_rows->lastError());
        return false;
    }
    for (; m_rows->isOpen() && !m_rows->EOF() && !m_rows->BOF(); m_rows->MoveNext()) {
        if (textOf(m_rows->Fields(QStringLiteral("InTestQue"))) != Yes)
            continue;
        Device device;
        device.key = m_rows->bookmark();
        device.deviceId = m_rows->Fields(QStringLiteral("DeviceID")).toLongLong();
        device.name = textOf(m_rows->Fields(QStringLiteral("DeviceName")));
        device.address = textOf(m_rows->Fields(QStringLiteral("DeviceIP")));
        devices->push_back(std::move(device));
    }
    return true;
}

QCoro::Task<bool> MonitorEngine::WakeOrTimeout(quint64 run, qint64 ms)
{
    QPointer<MonitorEngine> self(this);
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(this, &MonitorEngine::wakeUp, &timer, [&timer] { timer.start(0); });
    timer.start(int(std::clamp<qint64>(ms, 0, 86'400'000)));
    co_await timer;
    co_return self &&runIsCurrent(run);
}

QCoro::Task<> MonitorEngine::RunParallel(quint64 run)
{
    QPointer<MonitorEngine> self(this);
    const RunningFlag running(this);
    for (;;) {
        // The domain's settings are read afresh at every pass.
        const DomainTiming timing = m_timing ? m_timing->domainTiming() : DomainTiming{};
        const double domainIntervalMs = intervalOf(timing.interval) * 1000.0;
        const double intervalMs = PassIntervalMs(domainIntervalMs);
        auto queue = std::make_shared<PassQueue>();
        queue->timeoutMs = timeoutMsOf(timing.pingTimeout);
        QElapsedTimer passClock;
        passClock.start();
        m_reloadRequested = false;
        traceCycleStep(QStringLiteral("select"));
        SelectQueuedDevices(&queue->devices);
        KeepDueDevices(&queue->devices, domainIntervalMs);
        m_pass.probed = 0;
        m_pass.total = int(queue->devices.size());
        m_pass.dead = 0;
        m_pass.dying = 0;
        setActivity(QStringLiteral("Testing.."));
        emit passChanged();
        StartWorkers(run, queue);
        bool freshPassNext = false;
        while (queue->workers > 0) {
            if (!co_await WakeOrTimeout(run, 1000))
                co_return;
            if (m_reloadRequested) {
                // The reloaded selection takes the place of the devices not probed yet in this pass.
                m_reloadRequested = false;
                std::vector<Device> fresh;
                SelectQueuedDevices(&fresh);
                queue->devices = std::move(fresh);
                queue->next = 0;
                int pending = 0;
                for (const Device &device : queue->devices)
                    pending += queue->launched.contains(device.key) ? 0 : 1;
                m_pass.total = int(queue->launched.size()) + pending;
                emit passChanged();
                StartWorkers(run, queue);
                // Every device already had its probe: the reload starts a pass as soon as this one ends.
                freshPassNext = freshPassNext || pending == 0;
            }
        }
        m_pass.lastPassMs = passClock.elapsed();
        emit passChanged();
        setActivity(QStringLiteral("Waiting.."));
        // The next pass begins one interval after this one began (at once when a pass took longer, yet
        // always after a turn of the event loop, so that Stop is heard whatever the interval).
        qint64 remaining = 0;
        do {
            if (!co_await WakeOrTimeout(run, std::max<qint64>(0, remaining)))
                co_return;
            remaining = qint64(std::ceil(intervalMs - double(passClock.nsecsElapsed()) / 1e6));
        } while (remaining > 0 && !m_reloadRequested && !freshPassNext);
        if (!self || !runIsCurrent(run))
            co_return;
    }
}

void MonitorEngine::StartWorkers(quint64 run, const std::shared_ptr<PassQueue> &queue)
{
    int pending = 0;
    for (size_t i = queue->next; i < queue->devices.size(); ++i)
        pending += queue->launched.contains(queue->devices[i].key) ? 0 : 1;
    const int more = std::min(m_limit - queue->workers, pending);
    for (int i = 0; i < more; ++i)
        ProbeWorker(run, queue);
}

QCoro::Task<> MonitorEngine::ProbeWorker(quint64 run, std::shared_ptr<PassQueue> queue)
{
    QPointer<MonitorEngine> self(this);
    ++queue->workers;
    for (;;) {
        while (queue->next < queue->devices.size() &&
               queue->launched.contains(queue->devices[queue->next].key))
            ++queue->next;
        if (queue->next >= queue->devices.size())
            break;
        const Device device = queue->devices[queue->next++];
        queue->launched.insert(device.key);
        if (!isDottedIPv4(device.address)) {
            ReportBadAddress(device);
            ++m_pass.probed;
            emit passChanged();
            continue;
        }
        if (cycleTraceActive())
            traceCycleStep(QStringLiteral("probe ") + device.address);
        QString status;
        const bool watched = IsWatched(device.deviceId);
        ProbeResult result;
        if (watched) {
            // A device probed out of turn at this moment has its probe under way already.
            if (!m_probing.contains(device.deviceId))
                status = co_await ProbeWatched(run, device, TimeoutMsFor(device.deviceId, queue->timeoutMs),
                                               false);
            if (!self || !runIsCurrent(run))
                co_return;
        } else {
            result = co_await EchoProbeShared(device.address, queue->timeoutMs);
            if (!self || !runIsCurrent(run))
                co_return;
        }
        const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
        switch (watched ? ProbeOutcome::GoodFast : outcomeOf(result)) {
        case ProbeOutcome::NoReply:
            // The dialling runs beside the probes; the other alarms go out at once.
            if (!m_pagerTried && !m_pagerBusy) {
                m_pagerBusy = true;
                PageInBackground(run, device.address, true);
            }
            ReportNoReply(device, result, answeredAt, true);
            status = Dead;
            break;
        case ProbeOutcome::ErrorReply:
            PageInBackground(run, device.address, false);
            ReportErrorReply(device, result, answeredAt);
            status = Dead;
            break;
        case ProbeOutcome::GoodFast:
        case ProbeOutcome::GoodMiddle:
        case ProbeOutcome::GoodSlow:
            if (watched)
                break;
            ReportGoodReply(device, result, answeredAt);
            status = outcomeOf(result) == ProbeOutcome::GoodSlow ? Dying : Alive;
            break;
        }
        ++m_pass.probed;
        if (status == Dead)
            ++m_pass.dead;
        else if (status == Dying)
            ++m_pass.dying;
        emit passChanged();
        // Answers that come at once (loopback, a burst read from the socket) would otherwise run report
        // after report in one stretch: after a few milliseconds of them the window gets its turn.
        if (!m_slice.isValid() || m_slice.elapsed() >= SliceMs) {
            QTimer turn;
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
            if (!self || !runIsCurrent(run))
                co_return;
            m_slice.start();
        }
    }
    if (--queue->workers == 0)
        emit wakeUp();
}

QCoro::Task<> MonitorEngine::PageInBackground(quint64 run, QString address, bool noReply)
{
    QPointer<MonitorEngine> self(this);
    const bool paged = co_await Alarms().pagerTrigger(address);
    if (!self || !noReply)
        co_return;
    m_pagerBusy = false;
    // A page that failed leaves the run's attempt for a later failure.
    if (runIsCurrent(run))
        m_pagerTried = paged;
}

} // namespace monitor
