#include "ToolWindows.h"

namespace tools {

void showFtp(QWidget *) {}

} // namespace tools
