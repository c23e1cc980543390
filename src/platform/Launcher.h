#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Starts an outside program detached, in its own window; the program does not wait for it or track
// it. A failure to start is reported only through the return value (callers ignore it).
namespace Launcher {
bool startDetached(const QString &program, const QStringList &arguments = {});
// Tests: record the starts instead of starting anything. nullptr restores real starts.
void setForTest(std::function<bool(const QString &, const QStringList &)> fake);
} // namespace Launcher

// The system beep.
void beep();
// Tests count the beeps.
int beepCount();

} // namespace platform
