#include "YieldToEventLoop.h"

#include <QCoreApplication>

namespace platform {

void YieldToEventLoop::await_suspend(std::coroutine_handle<> handle) const
{
    // The application object outlives every window, so the coroutine is always resumed; it checks then
    // whether what it works on is still there.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

} // namespace platform
