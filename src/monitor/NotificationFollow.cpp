#include "monitor/MonitorWatch.h"
#include "monitor/NotificationCenter.h"

namespace monitor {

// Apart from the rest of the center: the watch follows the monitor panel, which a program without
// windows does not link.
void NotificationCenter::follow(MonitorWatch *watch)
{
    connect(watch, &MonitorWatch::eventRaised, this, &NotificationCenter::post);
}

} // namespace monitor
