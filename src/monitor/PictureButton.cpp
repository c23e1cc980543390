#include "PictureButton.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>

namespace monitor {

namespace {
const QColor FaceGrey(0xC0, 0xC0, 0xC0);
const QColor ShadowGrey(0x80, 0x80, 0x80);

QString withoutMnemonic(QString text)
{
    // "E&xit" shows as "Exit"; "&&" stands for one ampersand.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

void drawFace(QPainter &p, const QRect &r, const QString &word, const QPixmap &mark, bool down, bool enabled)
{
    p.fillRect(r, FaceGrey);
    // The classic two-step bevel: light outside edge and shadow inside it, swapped when pressed.
    p.setPen(down ? Qt::black : Qt::white);
    p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
    p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
    p.setPen(down ? Qt::white : Qt::black);
    p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p.drawLine(r.right(), r.top(), r.right(), r.bottom());
    p.setPen(down ? FaceGrey : ShadowGrey);
    p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
    p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
    if (down) {
        p.setPen(ShadowGrey);
        p.drawLine(r.left() + 1, r.top() + 1, r.right() - 2, r.top() + 1);
        p.drawLine(r.left() + 1, r.top() + 1, r.left() + 1, r.bottom() - 2);
    }

    // Inside the bevel: one light line at the top and left, two dark ones at the bottom and right.
    QRect area = r.adjusted(2, 1, -3, -2);
    if (down)
        area.translate(1, 1);
    if (!mark.isNull()) {
        const int side = qMin(area.height(), mark.height());
        const QRect markRect(area.left(), area.top() + (area.height() - side) / 2, side, side);
        p.drawPixmap(markRect, mark);
        area.setLeft(markRect.right() + 4);
    }
    // The word fills the face: small buttons get small letters, a long word may take two lines. A word
    // on one line needs only the height of its letters, not of the whole line: the strips of the main
    // window are 13 pixels high.
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    for (int size = 12; size >= 6; --size) {
        font.setPixelSize(size);
        const QFontMetrics metrics(font);
        const QRect needed = metrics.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, word);
        if (area.contains(needed))
            break;
        if (size <= area.height() && !word.contains(QLatin1Char('\n')) &&
            metrics.horizontalAdvance(word) <= area.width() &&
            metrics.tightBoundingRect(word).height() <= area.height())
            break;
    }
    p.setFont(font);
    p.setPen(enabled ? QColor(Qt::black) : ShadowGrey);
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, word);
}

} // namespace

PictureButton::PictureButton(const QString &word, QWidget *parent) : QPushButton(parent), m_word(word)
{
    // Tab reaches it; a mouse click does not take the focus from the box being edited.
    setFocusPolicy(Qt::TabFocus);
    setAutoDefault(false);
    setAccessibleName(withoutMnemonic(word));
    setAttribute(Qt::WA_Hover);
}

QString PictureButton::word() const
{
    return text().isEmpty() ? withoutMnemonic(m_word) : withoutMnemonic(text());
}

QSize PictureButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(word()) + 12, fontMetrics().height() + 6};
}

QPixmap PictureButton::face(const QString &word, const QSize &size, const QPixmap &mark, bool down,
                            bool enabled)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    drawFace(p, QRect(QPoint(0, 0), size), withoutMnemonic(word), mark, down, enabled);
    return pixmap;
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap mark = icon().isNull() ? QPixmap() : icon().pixmap(iconSize());
    drawFace(p, rect(), word(), mark, isDown() || isChecked(), isEnabled());
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // Enter and Return press it like Space, also outside a dialog.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

PictureButton *makePictureButton(const QString &objectName, const QString &word, const QRect &geometry,
                                 QWidget *parent)
{
    auto *button = new PictureButton(word, parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    return button;
}

QPixmap bannerPicture(const QString &title, const QSize &size)
{
    QPixmap banner(size);
    QPainter painter(&banner);
    QLinearGradient shade(0, 0, size.width(), 0);
    shade.setColorAt(0, QColor(0, 0, 128));
    shade.setColorAt(1, QColor(224, 224, 224));
    painter.fillRect(QRect(QPoint(0, 0), size), shade);

    QFont font(QStringLiteral("Times New Roman"));
    font.setPixelSize(size.height() * 3 / 4);
    font.setBold(true);
    font.setItalic(true);
    painter.setFont(font);
    const QRect textArea(12, 0, size.width() - 12, size.height());
    painter.setPen(QColor(0, 0, 0, 140));
    painter.drawText(textArea.translated(2, 2), Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.setPen(Qt::white);
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter, title);
    return banner;
}

} // namespace monitor
