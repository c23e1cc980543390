#pragma once

#include <functional>
#include <QString>

namespace monitor {

// Tests follow the test cycle's steps through this: "select" at each pass start, "wait" at each wait,
// "probe <address>" before each probe and "end" when a run ends at its stop check.
void setCycleTraceForTest(std::function<void(const QString &step)> trace);
bool cycleTraceActive();
void traceCycleStep(const QString &step);

} // namespace monitor
