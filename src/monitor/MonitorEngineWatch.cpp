// The watch rules of the monitor: failures before Dead, devices reached through others, quiet times
// and flapping. They apply to the devices that have watch settings of their own and to the devices
// those are reached through; every other device is reported by the plain rules of MonitorEngine.cpp.

#include "MonitorEngine.h"
#include "platform/Clock.h"
#include "store/Database.h"
#include "store/Statements.h"

#include <algorithm>
#include <qcoro/qcorosignal.h>
#include <QPointer>
#include <QSet>

namespace monitor {

namespace {

const QString Dead = QStringLiteral("Dead");
const QString Dying = QStringLiteral("Dying");
const QString Alive = QStringLiteral("Alive");
const QString Yes = QStringLiteral("Yes");
constexpr int MessageWidth = 50;

QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

bool answeredOf(const ProbeResult &result)
{
    const ProbeOutcome outcome = outcomeOf(result);
    return outcome != ProbeOutcome::NoReply && outcome != ProbeOutcome::ErrorReply;
}

QString behindText(int behind)
{
    return behind == 1 ? QStringLiteral("1 device unreachable behind it")
                       : QStringLiteral("%1 devices unreachable behind it").arg(behind);
}

} // namespace

void MonitorEngine::setFlapRule(int changes, int minutes)
{
    m_flapChanges = std::clamp(changes, 2, 1000);
    m_flapMinutes = std::clamp(minutes, 1, 24 * 60);
}

WatchState MonitorEngine::watchStateOf(qint64 deviceId) const
{
    const auto it = m_tracked.constFind(deviceId);
    return it == m_tracked.cend() ? WatchState::NotTested : it->state;
}

void MonitorEngine::reloadWatches()
{
    store::StoreError error;
    const auto db = store::Database::open(m_databaseName, &error);
    if (!db)
        return; // the run says so when it selects its devices
    m_watches = store::loadWatches(*db, &error);
    m_directory.clear();
    m_children.clear();
    m_queued.clear();
    if (m_watches.isEmpty())
        return;
    for (const store::DeviceWatch &watch : std::as_const(m_watches))
        if (watch.parentId != 0)
            m_children.insert(watch.parentId, watch.deviceId);
    // Every device a watched one may be compared with or probed for: its row key, name and address.
    const auto rows = db->OpenRecordset(store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!rows)
        return;
    for (; rows->isOpen() && !rows->EOF() && !rows->BOF(); rows->MoveNext()) {
        const qint64 id = rows->Fields(QStringLiteral("DeviceID")).toLongLong();
        if (id == 0 || (!m_watches.contains(id) && !m_children.contains(id)))
            continue;
        Device device;
        device.key = rows->bookmark();
        device.deviceId = id;
        device.name = textOf(rows->Fields(QStringLiteral("DeviceName")));
        device.address = textOf(rows->Fields(QStringLiteral("DeviceIP")));
        m_directory.insert(id, device);
        if (textOf(rows->Fields(QStringLiteral("InTestQue"))) == Yes)
            m_queued.insert(id);
    }
}

bool MonitorEngine::IsWatched(qint64 deviceId) const
{
    return deviceId != 0 && m_directory.contains(deviceId);
}

QList<qint64> MonitorEngine::AncestorsOf(qint64 deviceId) const
{
    // A loop written into the file by another program ends where it comes round.
    QList<qint64> ancestors;
    QSet<qint64> seen{deviceId};
    for (qint64 id = m_watches.value(deviceId).parentId; id != 0 && !seen.contains(id);
         id = m_watches.value(id).parentId) {
        seen.insert(id);
        ancestors.append(id);
    }
    return ancestors;
}

QList<qint64> MonitorEngine::DescendantsOf(qint64 deviceId) const
{
    QList<qint64> found;
    QSet<qint64> seen{deviceId};
    QList<qint64> next{deviceId};
    while (!next.isEmpty()) {
        const qint64 id = next.takeFirst();
        const QList<qint64> children = m_children.values(id);
        for (const qint64 child : children) {
            if (seen.contains(child))
                continue;
            seen.insert(child);
            found.append(child);
            next.append(child);
        }
    }
    return found;
}

bool MonitorEngine::MutedNow(qint64 deviceId, const QDateTime &now) const
{
    if (m_watches.value(deviceId).mutedAt(now))
        return true;
    const QList<qint64> ancestors = AncestorsOf(deviceId);
    return std::any_of(ancestors.cbegin(), ancestors.cend(),
                       [&](qint64 id) { return m_watches.value(id).mutedAt(now); });
}

int MonitorEngine::TimeoutMsFor(qint64 deviceId, int domainTimeoutMs) const
{
    const double seconds = m_watches.value(deviceId).timeoutSec;
    return seconds > 0 ? std::max(1, int(seconds * 1000)) : domainTimeoutMs;
}

QString MonitorEngine::RowText(const Device &device, const QString &column)
{
    if (HasCurrentDevice() && m_cursor->bookmark() == device.key)
        return textOf(m_cursor->Fields(column));
    if (!m_rows->isOpen() || !m_rows->setBookmark(device.key)) {
        const auto db = store::Database::open(m_databaseName);
        if (!db || !m_rows->open(db, store::Statements::table(QStringLiteral("Domain1"))) ||
            !m_rows->setBookmark(device.key))
            return {};
    }
    return textOf(m_rows->Fields(column));
}

QCoro::Task<> MonitorEngine::WaitProbed(quint64 run, qint64 deviceId)
{
    QPointer<MonitorEngine> self(this);
    while (self && runIsCurrent(run) && m_probing.contains(deviceId))
        co_await qCoro(this, &MonitorEngine::watchProbed, std::chrono::milliseconds(250));
}

QCoro::Task<QString> MonitorEngine::ProbeWatched(quint64 run, Device device, int timeoutMs,
                                                 bool ancestorsChecked)
{
    QPointer<MonitorEngine> self(this);
    const qint64 id = device.deviceId;
    if (m_probing.contains(id) || !isDottedIPv4(device.address))
        co_return QString();
    m_probing.insert(id);
    const ProbeResult result = co_await EchoProbeShared(device.address, timeoutMs);
    if (!self)
        co_return QString();
    m_probing.remove(id);
    m_tracked[id].lastFailed = !answeredOf(result);
    emit watchProbed(id);
    if (!runIsCurrent(run))
        co_return QString();
    co_return co_await DecideWatched(run, device, result, ancestorsChecked);
}

void MonitorEngine::NoteMute(const Device &device, bool muted)
{
    Tracked &tracked = m_tracked[device.deviceId];
    if (tracked.muted == muted)
        return;
    tracked.muted = muted;
    const QString status = RowText(device, QStringLiteral("Status"));
    if (muted)
        RaiseEvent(NotifyKind::MaintenanceBegun, device, status, QStringLiteral("Maintenance begun"));
    else
        RaiseEvent(NotifyKind::MaintenanceEnded, device, status, QStringLiteral("Maintenance ended"));
}

void MonitorEngine::NoteFlapping(const Device &device, bool answered, const QDateTime &now)
{
    Tracked &tracked = m_tracked[device.deviceId];
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 windowMs = qint64(m_flapMinutes) * 60'000;
    if (tracked.answeredKnown && tracked.answered != answered)
        tracked.changes.append(nowMs);
    tracked.answeredKnown = true;
    tracked.answered = answered;
    if (tracked.flapping) {
        // Steady for the whole window: the device is judged on its probes again.
        if (tracked.changes.isEmpty() || nowMs - tracked.changes.last() >= windowMs) {
            tracked.flapping = false;
            tracked.changes.clear();
        }
        return;
    }
    while (!tracked.changes.isEmpty() && nowMs - tracked.changes.first() > windowMs)
        tracked.changes.removeFirst();
    if (tracked.changes.size() >= m_flapChanges)
        tracked.flapping = true;
}

QCoro::Task<QString> MonitorEngine::DecideWatched(quint64 run, Device device, ProbeResult result,
                                                  bool ancestorsChecked)
{
    QPointer<MonitorEngine> self(this);
    const qint64 id = device.deviceId;
    const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
    const QDateTime now = QDateTime::currentDateTime();
    const ProbeOutcome outcome = outcomeOf(result);
    const bool answered = answeredOf(result);
    const bool muted = MutedNow(id, now);
    NoteMute(device, m_watches.value(id).mutedAt(now));

    const bool wasFlapping = m_tracked[id].flapping;
    NoteFlapping(device, answered, now);
    const bool flapping = m_tracked[id].flapping;
    const QString flapStatus = RowText(device, QStringLiteral("Status"));
    if (flapping && !wasFlapping && !muted)
        RaiseEvent(NotifyKind::Flapping, device, answered ? Alive : flapStatus,
                   QStringLiteral("Changes between answering and not answering %1 times within %2 minutes")
                       .arg(m_flapChanges)
                       .arg(m_flapMinutes));
    const bool quiet = muted || flapping;
    const auto shownState = [muted](WatchState state) { return muted ? WatchState::Maintenance : state; };

    if (answered) {
        Tracked &tracked = m_tracked[id];
        const bool wasFailing = tracked.state == WatchState::Dead || tracked.state == WatchState::Unreachable;
        const bool wasDown = tracked.down;
        tracked.failures = 0;
        tracked.behindId = 0;
        const QString status = outcome == ProbeOutcome::GoodSlow ? Dying : Alive;
        tracked.state = status == Dying ? WatchState::Dying : WatchState::Alive;
        const QString success =
            QStringLiteral("Success -> ") + device.address + QLatin1Char(' ') + platform::timeAndDateSuffix();
        WriteDevice(device, success, status);
        emit goodLine(success);
        if (wasDown && !quiet) {
            tracked.down = false;
            RaiseEvent(NotifyKind::Up, device, status, success);
        } else if (wasDown && muted) {
            tracked.down = false;
        }
        Announce(device, outcome, result, answeredAt, status, success, shownState(tracked.state), 0,
                 flapping);
        // Failures that had not made it Dead yet may have cut off the devices behind it too.
        const QList<qint64> children = m_children.values(id);
        const bool cutOff = std::any_of(children.cbegin(), children.cend(), [this](qint64 child) {
            const WatchState state = m_tracked.value(child).state;
            return state == WatchState::Unreachable || state == WatchState::Dead;
        });
        if (wasFailing || cutOff)
            co_await ProbeChildren(run, id);
        co_return status;
    }

    ++m_tracked[id].failures;
    if (!ancestorsChecked && m_watches.value(id).parentId != 0) {
        m_awaitingFront.insert(id);
        co_await CheckAncestors(run, device);
        if (!self)
            co_return QString();
        m_awaitingFront.remove(id);
        if (!runIsCurrent(run))
            co_return QString();
    }

    // The nearest device in front that is Dead, or failing on its way there; one that is itself
    // unreachable points on to the device it is behind.
    qint64 blocker = 0;
    const QList<qint64> ancestors = AncestorsOf(id);
    for (const qint64 ancestor : ancestors) {
        const Tracked up = m_tracked.value(ancestor);
        if (up.state == WatchState::Unreachable && up.lastFailed) {
            blocker = up.behindId != 0 ? up.behindId : ancestor;
            break;
        }
        if (up.state == WatchState::Dead || up.lastFailed) {
            blocker = ancestor;
            break;
        }
    }
    const QString errorText = QStringLiteral("Device Error -> ") + device.address + QLatin1Char(' ') +
                              platform::timeAndDateSuffix();
    const QString failureLine = outcome == ProbeOutcome::NoReply
                                    ? QStringLiteral("Server ") + device.address +
                                          QStringLiteral(" did not respond, error ") +
                                          QString::number(result.status) + platform::timeAndDateSuffix()
                                    : errorText;
    // The error list says why a failure raised nothing.
    const QString failureNote = muted      ? QStringLiteral(" (maintenance)")
                                : flapping ? QStringLiteral(" (flapping)")
                                           : QString();

    if (blocker != 0) {
        const Device front = m_directory.value(blocker);
        const QString message =
            QString(QStringLiteral("Unreachable behind ") + front.name).left(MessageWidth);
        Tracked &tracked = m_tracked[id];
        const bool news = tracked.state != WatchState::Unreachable || tracked.behindId != blocker;
        tracked.state = WatchState::Unreachable;
        tracked.behindId = blocker;
        WriteDevice(device, message, Dead);
        emit badLine(QStringLiteral("Server ") + device.address + QStringLiteral(" is unreachable behind ") +
                     front.name + QLatin1Char(' ') + platform::timeAndDateSuffix());
        if (news && !quiet)
            RaiseEvent(NotifyKind::Unreachable, device, Dead, message, front.name);
        Announce(device, outcome, result, answeredAt, Dead, message, shownState(WatchState::Unreachable),
                 blocker, flapping);
        co_return Dead;
    }

    const int needed = std::max(1, m_watches.value(id).failuresBeforeDead);
    if (m_tracked[id].failures < needed) {
        // Not yet: the row stays as it was; the failure goes into the error list.
        emit badLine(failureLine + failureNote);
        const Tracked &tracked = m_tracked[id];
        const QString status = RowText(device, QStringLiteral("Status"));
        Announce(device, outcome, result, answeredAt, status, RowText(device, QStringLiteral("Message")),
                 shownState(tracked.state), 0, flapping);
        co_return status;
    }

    // Dead. The first failure of an outage raises the alarms, once, after the devices behind it
    // have been probed, so that they say how many of them it has cut off.
    const bool first = m_tracked[id].state != WatchState::Dead;
    m_tracked[id].state = WatchState::Dead;
    m_tracked[id].behindId = 0;
    int behind = 0;
    if (first && m_children.contains(id)) {
        behind = co_await SweepBehind(run, id);
        if (!self || !runIsCurrent(run))
            co_return QString();
    }
    // One alarm for an outage; one held back by a quiet time or by flapping goes out when the device
    // is still Dead after it.
    const bool alarm = !quiet && !m_tracked[id].down;
    if (alarm && !first) {
        const QList<qint64> cut = DescendantsOf(id);
        behind = int(std::count_if(cut.cbegin(), cut.cend(), [this](qint64 d) {
            return m_tracked.value(d).state == WatchState::Unreachable;
        }));
    }
    if (alarm) {
        if (m_cycleRun) {
            if (!m_pagerTried) {
                const bool paged = co_await Alarms().pagerTrigger(device.address);
                if (!self || !runIsCurrent(run))
                    co_return QString();
                m_pagerTried = paged;
            }
        } else if (!m_pagerTried && !m_pagerBusy) {
            m_pagerBusy = true;
            PageInBackground(run, device.address, true);
        }
    }
    WriteDevice(device, errorText, Dead);
    emit badLine(failureLine + failureNote);
    if (alarm) {
        const QString cutOff =
            behind > 0 ? QStringLiteral(" (") + behindText(behind) + QLatin1Char(')') : QString();
        m_lastFailureText = errorText + cutOff;
        emit lastFailureChanged(m_lastFailureText);
        if (m_beep)
            m_beep();
        if (m_cycleRun)
            Alarms().showErrorNotice(device.name + cutOff);
        else
            Alarms().showNewestErrorNotice(device.name + cutOff);
        Alarms().writeErrorLog(m_lastFailureText);
        m_tracked[id].down = true;
        RaiseEvent(NotifyKind::Down, device, Dead, errorText, QString(), behind);
    }
    Announce(device, outcome, result, answeredAt, Dead, errorText, shownState(WatchState::Dead), 0, flapping);
    co_return Dead;
}

QCoro::Task<> MonitorEngine::CheckAncestors(quint64 run, Device device)
{
    QPointer<MonitorEngine> self(this);
    // From the farthest device in front to the nearest: a failure higher up explains the rest.
    QList<qint64> ancestors = AncestorsOf(device.deviceId);
    std::reverse(ancestors.begin(), ancestors.end());
    for (const qint64 ancestor : std::as_const(ancestors)) {
        if (!m_directory.contains(ancestor) || !m_queued.contains(ancestor))
            continue;
        if (m_probing.contains(ancestor)) {
            co_await WaitProbed(run, ancestor);
        } else if (m_tracked.value(ancestor).state != WatchState::Dead) {
            // Its own probe decides (and, when it turns Dead, probes the devices behind it).
            co_await ProbeWatched(run, m_directory.value(ancestor), TimeoutMsFor(ancestor, EchoTimeoutMs),
                                  true);
        }
        if (!self || !runIsCurrent(run))
            co_return;
        const Tracked up = m_tracked.value(ancestor);
        if (up.state == WatchState::Dead || up.lastFailed)
            co_return;
    }
}

QCoro::Task<int> MonitorEngine::SweepBehind(quint64 run, qint64 deviceId)
{
    QPointer<MonitorEngine> self(this);
    const QList<qint64> behind = DescendantsOf(deviceId);
    std::vector<QCoro::Task<QString>> probes;
    QList<qint64> waited;
    for (const qint64 id : behind) {
        if (!m_directory.contains(id) || !m_queued.contains(id))
            continue;
        if (m_probing.contains(id)) {
            waited.append(id);
            continue;
        }
        // A device whose own failure led here decides by itself once this returns.
        if (m_awaitingFront.contains(id))
            continue;
        probes.push_back(ProbeWatched(run, m_directory.value(id), TimeoutMsFor(id, EchoTimeoutMs), true));
    }
    // The probes run side by side; each is awaited in turn.
    for (auto &probe : probes)
        co_await probe;
    for (const qint64 id : std::as_const(waited))
        co_await WaitProbed(run, id);
    if (!self || !runIsCurrent(run))
        co_return 0;
    int count = 0;
    for (const qint64 id : behind)
        count += m_tracked.value(id).lastFailed ? 1 : 0;
    co_return count;
}

QCoro::Task<> MonitorEngine::ProbeChildren(quint64 run, qint64 deviceId)
{
    std::vector<QCoro::Task<QString>> probes;
    const QList<qint64> children = m_children.values(deviceId);
    for (const qint64 id : children)
        if (m_directory.contains(id) && m_queued.contains(id) && !m_probing.contains(id))
            probes.push_back(ProbeWatched(run, m_directory.value(id), TimeoutMsFor(id, EchoTimeoutMs), true));
    for (auto &probe : probes)
        co_await probe;
}

} // namespace monitor

namespace monitor {

double MonitorEngine::PassIntervalMs(double domainMs) const
{
    double shortest = domainMs;
    for (const store::DeviceWatch &watch : m_watches)
        if (watch.intervalSec > 0 && m_directory.contains(watch.deviceId))
            shortest = std::min(shortest, watch.intervalSec * 1000.0);
    return shortest;
}

void MonitorEngine::KeepDueDevices(std::vector<Device> *devices, double domainMs)
{
    const bool own = std::any_of(m_watches.cbegin(), m_watches.cend(),
                                 [](const store::DeviceWatch &watch) { return watch.intervalSec > 0; });
    if (!own)
        return;
    // A device is due when its interval (its own, else the domain's) has passed since its last probe;
    // a little early counts, so that a pass that starts a moment before the time does not skip it.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const double slackMs = 100;
    std::erase_if(*devices, [&](const Device &device) {
        const auto last = m_lastProbed.constFind(device.key);
        if (last == m_lastProbed.cend())
            return false;
        const int own = IsWatched(device.deviceId) ? m_watches.value(device.deviceId).intervalSec : 0;
        const double intervalMs = own > 0 ? own * 1000.0 : domainMs;
        return double(now - *last) + slackMs < intervalMs;
    });
    for (const Device &device : *devices)
        m_lastProbed.insert(device.key, now);
}

} // namespace monitor
