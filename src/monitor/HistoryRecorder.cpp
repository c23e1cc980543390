#include "HistoryRecorder.h"

#include <QDateTime>

namespace monitor {

namespace {
HistoryRecorder *s_active = nullptr;

int storedOutcome(ProbeOutcome outcome)
{
    switch (outcome) {
    case ProbeOutcome::NoReply:
        return store::HistoryStore::NoReply;
    case ProbeOutcome::ErrorReply:
        return store::HistoryStore::ErrorReply;
    case ProbeOutcome::GoodFast:
        return store::HistoryStore::GoodFast;
    case ProbeOutcome::GoodMiddle:
        return store::HistoryStore::GoodMiddle;
    case ProbeOutcome::GoodSlow:
        return store::HistoryStore::GoodSlow;
    }
    return store::HistoryStore::NoReply;
}
} // namespace

HistoryRecorder::HistoryRecorder(const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(FlushIntervalMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &HistoryRecorder::flush);
    m_maintainTimer.setInterval(MaintainIntervalMs);
    connect(&m_maintainTimer, &QTimer::timeout, this, &HistoryRecorder::maintainInSlices);
    if (!s_active)
        s_active = this;
}

HistoryRecorder::~HistoryRecorder()
{
    flush();
    if (s_active == this)
        s_active = nullptr;
}

HistoryRecorder *HistoryRecorder::active()
{
    return s_active;
}

qint64 HistoryRecorder::now() const
{
    return m_now ? m_now() : QDateTime::currentMSecsSinceEpoch();
}

bool HistoryRecorder::open()
{
    if (m_store)
        return true;
    if (!m_problem.isEmpty())
        return false;
    QString why;
    m_store = store::HistoryStore::open(m_fileName, true, &why);
    if (!m_store) {
        lose(why);
        return false;
    }
    m_maintainTimer.start();
    return true;
}

void HistoryRecorder::record(const monitor::DeviceResult &result)
{
    // The file is made with the first result, so a program that never monitors leaves none behind.
    if (result.deviceId <= 0 || (!m_store && !open()))
        return;
    store::HistoryStore::Probe probe;
    probe.device = result.deviceId;
    probe.time = result.time.isValid() ? result.time.toMSecsSinceEpoch() : now();
    probe.outcome = storedOutcome(result.outcome);
    probe.roundTripMs = probe.outcome >= store::HistoryStore::GoodFast ? std::max(result.roundTripMs, 0) : -1;
    m_pending.push_back(probe);
    const auto written = m_written.constFind(result.deviceId);
    if (written == m_written.constEnd() || written->name != result.name ||
        written->address != result.address || probe.time - written->lastSeen >= store::HistoryStore::Hour) {
        const store::HistoryStore::Device device{result.deviceId, result.name, result.address, probe.time};
        m_pendingDevices.push_back(device);
        m_written.insert(device.id, device);
    }
    if (int(m_pending.size()) >= BatchSize)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void HistoryRecorder::flush()
{
    m_flushTimer.stop();
    if (!m_store || m_pending.empty())
        return;
    // A file deleted under the program would swallow every write without a word.
    if (!m_store->stillOnDisk()) {
        lose(QStringLiteral("the history file %1 was deleted or replaced").arg(m_store->fileName()));
        return;
    }
    if (!m_store->write(m_pending, m_pendingDevices)) {
        lose(m_store->lastError());
        return;
    }
    m_pending.clear();
    m_pendingDevices.clear();
}

// Writes what waits; false when there is no file (any longer) to maintain.
bool HistoryRecorder::flushedAndOnDisk()
{
    flush();
    if (!m_store)
        return false;
    if (!m_store->stillOnDisk()) {
        lose(QStringLiteral("the history file %1 was deleted or replaced").arg(m_store->fileName()));
        return false;
    }
    return true;
}

void HistoryRecorder::maintain(int hours)
{
    endSlices();
    if (!flushedAndOnDisk())
        return;
    const qint64 t = now();
    const int summed = m_store->rollUp(t, hours);
    // Thinning follows the summing: at most once an hour, or when an hour has just been summed.
    const bool thinNow = summed > 0 || t - m_thinnedAt >= store::HistoryStore::Hour;
    if (summed < 0 || (thinNow && !m_store->thin(t))) {
        lose(m_store->lastError());
        return;
    }
    if (thinNow)
        m_thinnedAt = t;
}

void HistoryRecorder::maintainInSlices()
{
    if (m_stepping || !flushedAndOnDisk())
        return;
    m_stepping = true;
    m_rollUpBegun = false;
    m_hourSummed = false;
    const quint64 run = ++m_stepRun;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_stepRun)
            maintainStep();
    });
}

void HistoryRecorder::endSlices()
{
    m_stepping = false;
    ++m_stepRun;
    m_rollUp.reset();
    m_thin.reset();
}

// One slice: part of the hour's summing, then part of the thinning; the next slice is queued behind
// whatever else the event loop has to do.
void HistoryRecorder::maintainStep()
{
    if (!m_store) {
        endSlices();
        return;
    }
    const qint64 t = now();
    bool ok = true;
    bool finished = false;
    if (!m_rollUpBegun) {
        m_rollUp = m_store->beginRollUp(t, &ok);
        m_rollUpBegun = true;
        // Thinning follows the summing: at most once an hour, or when an hour has just been summed.
        if (ok && !m_rollUp && t - m_thinnedAt >= store::HistoryStore::Hour)
            m_thin = m_store->beginThin(t);
        finished = ok && !m_rollUp && !m_thin;
    } else if (m_rollUp) {
        ok = m_store->continueRollUp(*m_rollUp, m_sliceMs);
        if (ok && m_rollUp->done()) {
            m_rollUp.reset();
            m_hourSummed = true;
            m_thin = m_store->beginThin(t);
        }
    } else if (m_thin) {
        ok = m_store->continueThin(*m_thin, m_sliceMs);
        if (ok && m_thin->done()) {
            m_thin.reset();
            m_thinnedAt = t;
            finished = true;
        }
    }
    if (!ok) {
        endSlices();
        lose(m_store->lastError());
        return;
    }
    if (finished) {
        const bool summedAnHour = m_hourSummed;
        endSlices();
        // Hours left behind (the program was off) are caught up a second apart.
        if (summedAnHour &&
            m_store->rolledUpTo() + store::HistoryStore::Hour <= t - store::HistoryStore::Minute)
            QTimer::singleShot(1000, this, &HistoryRecorder::maintainInSlices);
        return;
    }
    const quint64 run = m_stepRun;
    QTimer::singleShot(0, this, [this, run] {
        if (run == m_stepRun)
            maintainStep();
    });
}

void HistoryRecorder::lose(const QString &why)
{
    const bool first = m_problem.isEmpty();
    m_problem = why;
    m_store.reset();
    m_pending.clear();
    m_pendingDevices.clear();
    m_written.clear();
    m_flushTimer.stop();
    m_maintainTimer.stop();
    endSlices();
    if (first)
        emit historyLost(why);
}

} // namespace monitor
