#include "DeviceFrameFields.h"

namespace editors::deviceframe {

namespace {

QLabel *caption(QWidget *parent, const QString &text, const QRect &rect, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setGeometry(rect);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    return label;
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Text, color);
    widget->setPalette(pal);
}

} // namespace

QLineEdit *boundBox(QWidget *parent, store::DataControl *cursor, int index, const QString &column, int length,
                    const QRect &rect, const QString &captionText, const QRect &labelRect, QLabel **label)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QStringLiteral("txtFields(%1)").arg(index));
    box->setGeometry(rect);
    if (length > 0)
        box->setMaxLength(length);
    cursor->bind(box, column);
    if (!captionText.isEmpty()) {
        QLabel *made = caption(parent, captionText, labelRect, box);
        made->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
        if (label)
            *label = made;
    }
    return box;
}

QPlainTextEdit *commentsBox(QWidget *parent, store::DataControl *cursor, int index, const QRect &rect,
                            const QString &captionText, const QRect &labelRect, QLabel **label)
{
    auto *box = new QPlainTextEdit(parent);
    box->setObjectName(QStringLiteral("txtFields(%1)").arg(index));
    box->setGeometry(rect);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->setTabChangesFocus(true);
    cursor->bind(box, QStringLiteral("Comments"));
    QLabel *made = caption(parent, captionText, labelRect, box);
    made->setObjectName(QStringLiteral("lblLabels(%1)").arg(index));
    made->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    *label = made;
    return box;
}

QRect grid::row(int x, int row, int width)
{
    return QRect(x, RowTop + row * RowPitch, width, RowHeight);
}

void placeFields(QWidget *parent, store::DataControl *cursor, std::initializer_list<Field> fields,
                 std::map<int, QLineEdit *> &boxes, std::map<int, QLabel *> &labels)
{
    using namespace grid;
    for (const Field &f : fields) {
        const QRect box =
            row(f.right ? RightBoxX : LeftBoxX, f.row, (f.right ? RightBoxWidth : LeftBoxWidth) - f.narrower);
        const QRect label =
            row(f.right ? RightLabelX : LeftLabelX, f.row, f.right ? RightLabelWidth : LeftLabelWidth);
        QLabel *made = nullptr;
        boxes[f.index] = boundBox(parent, cursor, f.index, QLatin1String(f.column), f.length, box,
                                  QLatin1String(f.caption), label, &made);
        labels[f.index] = made;
    }
}

void setFrameBackground(QWidget *frame)
{
    frame->setAutoFillBackground(true);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
    frame->setPalette(pal);
}

void styleNameBox(QLineEdit *box)
{
    QFont font = box->font();
    font.setPointSize(14);
    font.setBold(true);
    box->setFont(font);
    box->setAlignment(Qt::AlignCenter);
    box->setFrame(false);
    setTextColor(box, QColor(0x00, 0x00, 0xFF));
    box->setAccessibleName(QStringLiteral("Device Name"));
}

void styleAddressBox(QLineEdit *box)
{
    box->setAlignment(Qt::AlignCenter);
    box->setFrame(false);
    setTextColor(box, QColor(0xFF, 0x00, 0x00));
    box->setAccessibleName(QStringLiteral("Device IP"));
}

} // namespace editors::deviceframe
