#pragma once

#include <QString>

class QTextBrowser;

namespace platform {

// The program's own help window: one small browser window that shows the HTML help file. The file
// name is a bare name: a copy in the current folder wins over the one built into the program.
namespace HelpViewer {

// Opens (or raises) the help window at the contents page of `fileName`.
void showContents(const QString &fileName);

// Where `fileName` is read from: the current folder when the file is there, else the built-in copy
// (a "qrc:" URL); an empty URL text when neither exists.
QString resolve(const QString &fileName);

// The open help window, or nullptr. Tests read what it shows.
QTextBrowser *window();

} // namespace HelpViewer
} // namespace platform
