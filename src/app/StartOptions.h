#pragma once

#include <optional>
#include <QString>

class QTextStream;
class QWidget;

namespace startup {

// What the command line asks of the program. Qt's own options (-platform, -style, ...) are left to
// QApplication.
struct StartOptions
{
    // Work in the user's data folder (the desktop menu entry starts the program this way).
    bool dataFolder = false;
    // Set when the program is to end at once with this status (--help, --version).
    std::optional<int> exitCode;
};

// Reads the options; prints the help or the version to `out`. Runs before QApplication exists, so
// that `quorvex --help` works without a display.
StartOptions parseStartOptions(int argc, char **argv, QTextStream &out);

// The user's data folder: $QUORVEX_HOME when set, otherwise $XDG_DATA_HOME/quorvex
// (~/.local/share/quorvex by default).
QString dataFolderPath();

// Makes the data folder the working folder, creating it and an empty inventory on the first start
// and telling the user so in plain words. Returns false, after saying why, when that fails.
bool enterDataFolder(QWidget *parent = nullptr);

// Names the program for the desktop (window icon, the menu entry it belongs to), lays the program's
// thin style over the desktop's (platform::useDirectIconStyle), then, when the options ask for it,
// enters the data folder. Returns false when the program cannot go on.
bool prepareDesktopStart(const StartOptions &options);

} // namespace startup
