#pragma once

#include "store/DataControl.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <utility>

class QLineEdit;
class QWidget;

// Steps shared by the editor panel and the domain commands of the main window.
namespace editors {

// The title of the input boxes, file dialogs and messages of the editors.
QString dialogTitle();

// Adds a row to the set with these values, set in this order, saves it and makes it current (the last
// modified row). A refusal by the store is shown to the user; nothing is added then.
bool addRow(QWidget *parent, store::Recordset *set, const QList<std::pair<QString, QVariant>> &values);

// Deletes the current row of the set; false, without a message, when there is none or the store refused.
bool deleteCurrentRow(store::Recordset *set);

// The same for the current row of a data control after asking first, naming the row (`what`, e.g. the
// domain "Main"): a delete cannot be undone. Yes and No, No the default; false when the answer is No,
// or when the control or its current row changed while the question stood.
bool confirmAndDeleteCurrentRow(QWidget *parent, store::DataControl *control, const QString &what);
// How the question names the control's current row: `the domain "Main"` (kind "domain", the name
// from `nameColumn`), or `the domain without a name` for a Null or empty name.
QString currentRowNamed(store::DataControl *control, const QString &kind, const QString &nameColumn);

// Replaces the control's record source and refreshes it: the first row becomes current. Edits pending
// in the bound fields are saved first; if the store refuses one, the control's own message says so and
// nothing else happens. A failure of the new statement itself is dropped without a message.
bool showSelection(store::DataControl *control, const store::Statement &statement);

// The file name "<name>.ini" in the working folder for a domain name. A name that would put the file
// elsewhere or cannot be a file name (a / or \, "..", a control character) is refused with a message.
// An empty name gives ".ini".
bool domainFileName(QWidget *parent, const QString &domainName, QString *fileName);

// Writes the domain name file: one line, the name. False (after a message) when it cannot be written.
bool writeDomainNameFile(QWidget *parent, const QString &domainName);

// Puts a chosen path into `box`, bound to the DomainInfo column `column`. A path longer than the
// column holds is refused with a message naming the limit, and the box is left as it was: cut short,
// it would name another file. False when refused.
bool takePath(QWidget *parent, QLineEdit *box, const QString &column, const QString &path);

// The open-file dialog of the Browse buttons: `filter` lists its entries (";;"-separated) and
// `selectedFilter` is the one it starts with. The full path chosen goes into `box` (see takePath);
// Cancel leaves it.
void browseInto(QWidget *parent, QLineEdit *box, const QString &column, const QString &filter,
                const QString &selectedFilter);
// The same for a log file (LogPath): All Files, Log Files (selected), Batch Files.
void browseForLogFile(QWidget *parent, QLineEdit *box);

} // namespace editors
