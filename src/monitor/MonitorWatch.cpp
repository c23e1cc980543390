#include "MonitorWatch.h"

namespace monitor {

namespace {

const QString Dead = QStringLiteral("Dead");
const QString Dying = QStringLiteral("Dying");

} // namespace

MonitorWatch::MonitorWatch(QObject *parent) : QObject(parent) {}

MonitorWatch::Summary MonitorWatch::summary() const
{
    Summary summary;
    summary.testing = m_testing;
    if (!m_testing)
        return summary;
    auto count = [&summary](const QString &status) {
        ++summary.tested;
        if (status == Dead)
            ++summary.dead;
        else if (status == Dying)
            ++summary.dying;
    };
    for (auto it = m_pass.cbegin(); it != m_pass.cend(); ++it)
        count(it.value());
    for (auto it = m_previousPass.cbegin(); it != m_previousPass.cend(); ++it)
        if (!m_pass.contains(it.key()))
            count(it.value());
    return summary;
}

void MonitorWatch::runStateChanged(bool testing)
{
    if (testing) {
        // A new run counts afresh; an outage that goes on across runs stays one outage.
        m_pass.clear();
        m_previousPass.clear();
    }
    m_testing = testing;
    emit summaryChanged();
}

void MonitorWatch::deviceTested(const QString &name, const QString &address, const QString &status,
                                const QString &message)
{
    const QString key = name + QChar(0) + address;
    if (m_pass.contains(key)) {
        m_previousPass = std::move(m_pass);
        m_pass.clear();
    }
    m_pass.insert(key, status);

    if (!m_fromEvents) {
        auto event = [&](NotifyKind kind, const QString &word) {
            NotifyEvent e;
            e.kind = kind;
            e.device = name;
            e.address = address;
            e.status = word;
            e.message = message;
            e.time = QDateTime::currentDateTime();
            return e;
        };
        if (status == Dead) {
            if (!m_down.contains(key)) {
                m_down.insert(key);
                emit deviceDown(name, address, message);
                emit eventRaised(event(NotifyKind::Down, Dead));
            }
        } else if (m_down.remove(key)) {
            emit deviceBack(name, address, message);
            emit eventRaised(event(NotifyKind::Up, QStringLiteral("Alive")));
        }
    }
    emit summaryChanged();
}

void MonitorWatch::deviceEvent(const NotifyEvent &event)
{
    if (!m_fromEvents)
        return;
    if (event.kind == NotifyKind::Down)
        emit deviceDown(event.device, event.address, event.message);
    else if (event.kind == NotifyKind::Up)
        emit deviceBack(event.device, event.address, event.message);
    emit eventRaised(event);
}

} // namespace monitor
