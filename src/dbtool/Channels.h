#pragma once

#include <QStringList>

class QIODevice;
class QTextStream;

namespace dbtool {

// What run() returns for a command that goes on in the event loop (channels … test): the command
// ends the application with its exit status (QCoreApplication::exit) when it is done.
inline constexpr int Pending = -1;

// `quorvex-db channels FILE list|add|remove|test …`: the notification channels of an inventory.
// A password, a webhook's address and its extra headers are read from `in`, never from an option, so
// that they appear on no command line.
int runChannels(const QStringList &arguments, QIODevice &in, QTextStream &out, QTextStream &err);

// The usage lines of the channels command.
QString channelsUsage();

} // namespace dbtool
