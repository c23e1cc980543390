#pragma once

#include <coroutine>
#include <QTimer>

namespace platform {

// Lets the event loop run once before a coroutine goes on: `co_await yielder.turn();` resumes the coroutine
// after the loop has looked at its sockets, timers and posted events. Keep it as a local of the
// coroutine, so that it is there to resume the coroutine whatever else goes away meanwhile; the
// coroutine then checks what it works on. A zero-time timer rather than a posted event: posting wakes
// the event loop through a system call every time, which a loop that yields thousands of times a
// second pays for.
class EventLoopYield
{
public:
    EventLoopYield();
    Q_DISABLE_COPY_MOVE(EventLoopYield)

    struct Turn
    {
        EventLoopYield *yielder;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const { yielder->suspend(handle); }
        void await_resume() const noexcept {}
    };
    Turn turn() { return {this}; }

private:
    void suspend(std::coroutine_handle<> handle);

    QTimer m_timer;
    std::coroutine_handle<> m_waiting;
};

} // namespace platform
