#pragma once

#include <QString>

namespace mainwindow {

// The inventory the program opens: quorvex.dat in the current folder.
// Before the window opens, the file is checked as `quorvex-db check` checks it (every table and column
// the program needs, and whether SQLite can read it at all). When it cannot serve, one message says why
// and what to do, and the function returns false: the program then ends with exit status 1.
bool inventoryReadyAtStart();

// The text of that message for a file; empty when the file can serve.
QString startProblem(const QString &fileName = QStringLiteral("quorvex.dat"));

} // namespace mainwindow
