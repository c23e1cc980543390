#include "EventLoopYield.h"

#include <utility>

namespace platform {

EventLoopYield::EventLoopYield()
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    });
}

void EventLoopYield::suspend(std::coroutine_handle<> handle)
{
    m_waiting = handle;
    m_timer.start(0);
}

} // namespace platform
