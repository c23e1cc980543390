#include "ToolWindows.h"

namespace tools {

void showTelnet(QWidget *) {}

} // namespace tools
