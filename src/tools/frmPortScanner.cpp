#include "ToolWindows.h"

namespace tools {

void showPortScanner(QWidget *) {}

} // namespace tools
