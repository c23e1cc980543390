#pragma once

#include "store/DataControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRect>

// Building blocks shared by the device frame and the details frame: boxes of the control array
// txtFields bound to the device cursor, each named by its caption.
namespace editors::deviceframe {

// A box txtFields(index) bound to `column`, at most `length` characters (0: no limit). With a caption,
// a label at `labelRect` names it (its buddy and its accessible name).
QLineEdit *boundBox(QWidget *parent, store::DataControl *cursor, int index, const QString &column, int length,
                    const QRect &rect, const QString &caption = {}, const QRect &labelRect = {},
                    QLabel **label = nullptr);

// The several-line Comments box txtFields(index) with a vertical scroll bar.
QPlainTextEdit *commentsBox(QWidget *parent, store::DataControl *cursor, int index, const QRect &rect,
                            const QString &caption, const QRect &labelRect, QLabel **label);

// The device's name (large bold blue centred text) and address (red centred text) at the top of a frame.
void styleNameBox(QLineEdit *box);
void styleAddressBox(QLineEdit *box);

} // namespace editors::deviceframe
