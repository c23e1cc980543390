#pragma once

#include "store/DataControl.h"

#include <map>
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

// The grid both frames lay their fields on, in pixels: a left and a right column of caption and box.
namespace grid {
constexpr int RowTop = 92;
constexpr int RowPitch = 26;
constexpr int RowHeight = 22;
constexpr int LeftLabelX = 6;
constexpr int LeftLabelWidth = 76;
constexpr int LeftBoxX = 84;
constexpr int LeftBoxWidth = 146;
constexpr int RightLabelX = 232;
constexpr int RightLabelWidth = 82;
constexpr int RightBoxX = 316;
constexpr int RightBoxWidth = 130;
constexpr int ButtonX = 456;
constexpr int ButtonWidth = 82;
// One row of a column.
QRect row(int x, int row, int width);
} // namespace grid

// One captioned box of a frame: txtFields(index) bound to `column`, in a row of the left or right column.
struct Field
{
    int index;
    const char *caption;
    const char *column;
    int length;
    int row;
    bool right;
    int narrower = 0; // pixels the box leaves free at its right end
};

// Lays out the fields on the grid, each with its caption.
void placeFields(QWidget *parent, store::DataControl *cursor, std::initializer_list<Field> fields,
                 std::map<int, QLineEdit *> &boxes, std::map<int, QLabel *> &labels);

// The frames' light grey background.
void setFrameBackground(QWidget *frame);

// The device's name (large bold blue centred text) and address (red centred text) at the top of a frame.
void styleNameBox(QLineEdit *box);
void styleAddressBox(QLineEdit *box);

} // namespace editors::deviceframe
