#pragma once

#include "store/DataControl.h"

#include <QString>

class QLineEdit;
class QToolButton;

// The device passwords (Password, Password2): sealed at rest, masked on screen.
namespace editors {

// What a password box shows in place of a value sealed under another key (or when no key can be read).
QString unreadablePasswordText();

// The longest password, in bytes of UTF-8, whose sealed form fits the column (146 for 255 characters).
int passwordByteLimit(const QString &column);
// What the password box says of that limit (its tool tip and accessible description).
QString passwordLimitText(const QString &column);

// The column's codec for its data control: shows the opened value, stores the sealed one, and writes
// an older plain value again, sealed, at the row's next save. A value that cannot be opened shows an
// empty box and stays as stored unless a new password is typed. An older plain value too long to be
// sealed stays as stored (the row's other edits are saved around it); a new password that long is
// refused with a message naming the limit.
store::DataControl::FieldCodec sealedColumn(const QString &column);

// Masks `box` and puts beside it a "Show" button that shows the text while the button is pressed in
// (a toggle, so that it works from the keyboard and a screen reader too).
QToolButton *makeRevealButton(QLineEdit *box, const QString &objectName, const QRect &geometry);

// After each move of `control`: masks the box again and, when the stored value cannot be opened, says
// so in the empty box's place-holder text (and its accessible description). The box takes no more than
// passwordByteLimit() bytes as typed and says so; an older, longer value shows as stored and may be
// shortened.
void markPasswordBox(store::DataControl *control, QLineEdit *box, QToolButton *reveal, const QString &column);

} // namespace editors
