#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace editors {

// The editor's buttons carry no caption: each shows a picture with its label drawn on a raised grey
// face. The label is also the button's accessible name, since a screen reader cannot read the picture.
QPixmap pictureButtonFace(const QString &label, const QSize &size);

// A button of the given size (in pixels) that shows `label` as its picture.
QPushButton *makePictureButton(const QString &objectName, const QString &label, const QRect &geometry,
                               QWidget *parent);

// The banner across the top of the panel: `title` in large italic letters on a shaded strip.
QPixmap bannerPicture(const QString &title, const QSize &size);

} // namespace editors
