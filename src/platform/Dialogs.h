#pragma once

#include <deque>
#include <functional>
#include <QMessageBox>
#include <QString>

class QAbstractFileIconProvider;
class QWidget;

namespace platform {

// Message boxes, input boxes and file dialogs go through here, so that a test can answer them ahead
// of time. With no answer queued, a real dialog is shown to the person at the screen.
namespace Dialogs {

struct Shown
{
    enum Kind
    {
        Message,
        Input,
        OpenFile,
        SaveFile
    } kind;
    QString title;
    QString text;
    // File dialogs: the filter list and the entry selected when the dialog opened.
    QString filter = {};
    QString selectedFilter = {};
};

// Shows a message box; returns the button pressed.
QMessageBox::StandardButton message(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::Icon icon = QMessageBox::NoIcon,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Asks for one line of text; returns false when cancelled.
bool input(QWidget *parent, const QString &title, const QString &prompt, QString *text,
           const QString &defaultText = {});

// Asks for a file to open; returns an empty text when cancelled. `selectedFilter` names the entry of
// `filter` (";;"-separated) that the dialog starts with.
QString openFile(QWidget *parent, const QString &title, const QString &folder = {},
                 const QString &filter = {}, const QString &selectedFilter = {});

// Asks for a file to write, starting with `name` in the current folder; an existing file is replaced only
// when the person confirms it. Returns an empty text when cancelled.
QString saveFile(QWidget *parent, const QString &title, const QString &name = {}, const QString &filter = {});

// The same two without waiting for the answer: the dialog opens with open(), not exec(), so that the
// monitor and every window go on while it stands. `chosen` runs with the file once the person accepts
// (never on cancel); `answered` runs with the button pressed. A closed parent takes its dialog along
// and nothing runs. An answer queued by a test is given at once; in non-interactive mode the file
// dialog is cancelled and the question answered with its default button.
void saveFileLater(QWidget *parent, const QString &title, const QString &name, const QString &filter,
                   std::function<void(const QString &file)> chosen);
void askLater(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
              std::function<void(QMessageBox::StandardButton button)> answered);

// --- test hooks ---
// Queues the answer to the next dialog of any kind (a button for a message box, a text for an input box
// or a file dialog; an empty text with `accepted` false cancels).
void queueButton(QMessageBox::StandardButton button);
void queueText(const QString &text, bool accepted = true);
// Every dialog answered from the queue (and every real one) is recorded here; tests read and clear it.
std::deque<Shown> &shown();
// When set, a dialog with nothing queued does not block: it is recorded and answered with the default
// (Ok / cancel). Tests turn this on so that a forgotten answer fails an assertion instead of hanging.
void setNonInteractive(bool on);
void resetTestHooks();

// File icons and type names taken from the name alone. A file dialog or file list that works out a
// file's icon or type by reading it opens and closes the file, and closing any descriptor of a file
// drops every POSIX lock the process holds on it: an SQLite inventory open in the program would lose
// its locks, and another program could then take its write-ahead log away. Every file dialog and file
// list of the program uses this provider (it lives as long as the program).
QAbstractFileIconProvider *plainFileIcons();

// Shows a message box that does not wait for its answer: it stands on the screen while the caller goes
// on (the monitor's cycle, its alarms and the pager dialer must never stop behind a box), and deletes
// itself when closed. The text is plain text. Recorded in shown() like message(); answered from the
// queue or in non-interactive mode, it is not shown and nullptr is returned.
QMessageBox *notice(QWidget *parent, const QString &title, const QString &text,
                    QMessageBox::Icon icon = QMessageBox::NoIcon);

} // namespace Dialogs
} // namespace platform
