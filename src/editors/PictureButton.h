#pragma once

#include "monitor/PictureButton.h"

#include <QPixmap>
#include <QPushButton>
#include <QString>

namespace editors {

// The editors' names for the program's one picture button (monitor/PictureButton.h).
QPixmap pictureButtonFace(const QString &label, const QSize &size);

// A picture button of the given size (in pixels) that shows `label`.
QPushButton *makePictureButton(const QString &objectName, const QString &label, const QRect &geometry,
                               QWidget *parent);

// The banner across the top of the panel: `title` in large italic letters on a shaded strip.
QPixmap bannerPicture(const QString &title, const QSize &size);

} // namespace editors
