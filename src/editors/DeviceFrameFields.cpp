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
