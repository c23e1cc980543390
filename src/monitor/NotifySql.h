#pragma once

#include "store/SqlStatement.h"

namespace monitor {

// One statement of the notification tables, every value bound.
using NotifySql = store::SqlStatement;

} // namespace monitor
