#pragma once

#include <coroutine>

namespace platform {

// Lets the event loop run once before the coroutine goes on: the coroutine is resumed from a posted
// event, after the loop has looked at its sockets and timers. `co_await yieldToEventLoop();`
struct YieldToEventLoop
{
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};
inline YieldToEventLoop yieldToEventLoop()
{
    return {};
}

} // namespace platform
