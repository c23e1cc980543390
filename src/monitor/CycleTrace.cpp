#include "CycleTrace.h"

namespace monitor {

namespace {
std::function<void(const QString &)> &traceSink()
{
    static std::function<void(const QString &)> sink;
    return sink;
}
} // namespace

void setCycleTraceForTest(std::function<void(const QString &step)> trace)
{
    traceSink() = std::move(trace);
}

bool cycleTraceActive()
{
    return static_cast<bool>(traceSink());
}

void traceCycleStep(const QString &step)
{
    if (traceSink())
        traceSink()(step);
}

} // namespace monitor
