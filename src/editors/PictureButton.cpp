#include "PictureButton.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>

namespace editors {

QPixmap pictureButtonFace(const QString &label, const QSize &size)
{
    QPixmap face(size);
    face.fill(QColor(192, 192, 192));
    QPainter painter(&face);
    const QRect r(QPoint(0, 0), size);
    // Raised bevel: light top and left edges, dark bottom and right edges.
    painter.setPen(Qt::white);
    painter.drawLine(r.topLeft(), r.topRight() - QPoint(1, 0));
    painter.drawLine(r.topLeft(), r.bottomLeft() - QPoint(0, 1));
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(r.bottomLeft() + QPoint(1, 0), r.bottomRight());
    painter.drawLine(r.topRight() + QPoint(0, 1), r.bottomRight());
    painter.drawLine(r.bottomLeft() + QPoint(2, -1), r.bottomRight() - QPoint(1, 1));
    painter.drawLine(r.topRight() + QPoint(-1, 2), r.bottomRight() - QPoint(1, 1));

    // The largest of a few sizes at which the label fits the face.
    const QRect textArea = r.adjusted(3, 2, -3, -2);
    QFont font(QStringLiteral("Sans Serif"));
    font.setBold(true);
    for (int size = 11; size >= 7; --size) {
        font.setPixelSize(size);
        const QRect needed =
            QFontMetrics(font).boundingRect(textArea, Qt::AlignCenter | Qt::TextWordWrap, label);
        if (textArea.contains(needed))
            break;
    }
    painter.setFont(font);
    painter.setPen(QColor(0, 0, 96));
    painter.drawText(textArea, Qt::AlignCenter | Qt::TextWordWrap, label);
    return face;
}

QPushButton *makePictureButton(const QString &objectName, const QString &label, const QRect &geometry,
                               QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setGeometry(geometry);
    button->setFlat(true);
    button->setIcon(QIcon(pictureButtonFace(label, geometry.size())));
    button->setIconSize(geometry.size());
    button->setAccessibleName(label);
    button->setToolTip(label);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 0px; }"
                                         "QPushButton:pressed { padding-left: 1px; padding-top: 1px; }"));
    button->setFocusPolicy(Qt::StrongFocus);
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

} // namespace editors
