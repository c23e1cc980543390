#include "PictureButton.h"

namespace editors {

QPixmap pictureButtonFace(const QString &label, const QSize &size)
{
    return monitor::PictureButton::face(label, size);
}

QPushButton *makePictureButton(const QString &objectName, const QString &label, const QRect &geometry,
                               QWidget *parent)
{
    QPushButton *button = monitor::makePictureButton(objectName, label, geometry, parent);
    button->setToolTip(label);
    return button;
}

QPixmap bannerPicture(const QString &title, const QSize &size)
{
    return monitor::bannerPicture(title, size);
}

} // namespace editors
