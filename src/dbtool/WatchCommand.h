#pragma once

#include <QStringList>

class QTextStream;

namespace dbtool {

// quorvex-db watch FILE DEVICE [--parent NAME|--no-parent] [--failures N] [--mute-until WHEN|--unmute]
//                  [--window 'DAY HH:MM-HH:MM' ...|--no-windows] [--interval S] [--timeout S]
// Changes how the monitor watches DEVICE (a name, DeviceID or address) and prints its settings; alone
// it only prints them. 1 when DEVICE or the parent names no device or several, or the change is
// refused (a loop of parents); 2 for wrong usage.
int watchDevice(const QStringList &arguments, QTextStream &out, QTextStream &err);

QString watchUsage();

} // namespace dbtool
