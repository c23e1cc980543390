#pragma once

#include "store/DataControl.h"

#include <QString>

class QLineEdit;
class QToolButton;

// The device passwords (Password, Password2): sealed at rest, masked on screen.
namespace editors {

// What a password box shows in place of a value sealed under another key (or when no key can be read).
QString unreadablePasswordText();

// The column's codec for its data control: shows the opened value, stores the sealed one, and writes
// an older plain value again, sealed, at the row's next save. A value that cannot be opened shows an
// empty box and stays as stored unless a new password is typed.
store::DataControl::FieldCodec sealedColumn(const QString &column);

// Masks `box` and puts beside it a "Show" button that shows the text while the button is pressed in
// (a toggle, so that it works from the keyboard and a screen reader too).
QToolButton *makeRevealButton(QLineEdit *box, const QString &objectName, const QRect &geometry);

// After each move of `control`: masks the box again and, when the stored value cannot be opened, says
// so in the empty box's place-holder text (and its accessible description).
void markPasswordBox(store::DataControl *control, QLineEdit *box, QToolButton *reveal, const QString &column);

} // namespace editors
