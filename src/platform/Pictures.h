#pragma once

#include <functional>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

namespace platform {

// A PNG picture, read by Qt's built-in PNG reader alone. A reader left to guess the format first offers
// the file to every image-format plugin, which loads all of them (WebP, TIFF, JPEG, MNG and their
// libraries): at start-up that was about a twelfth of the time to the first painted window. A file that
// is not a PNG gives a null pixmap.
QPixmap pngPicture(const QString &file);

// An icon made by `make` the first time it is asked for its pictures or sizes, not before: an icon
// that nothing shows costs nothing. Until then it is not null.
QIcon lazyIcon(std::function<QIcon()> make);

// An icon of the given PNG files (one per size), each read as pngPicture() reads it; files that cannot
// be read are left out. The files are read when the icon is first asked for them, as lazyIcon() says.
QIcon pngIcon(const QStringList &files);

// Lays a thin style over the application's own (the desktop's, or the one -style names) that draws
// everything as that style does, but gives the menu bar's overflow arrows as PNG icons read directly:
// every menu bar asks for them when it is made, and the style would read them with a guessing reader.
// Does nothing when the style is already laid.
void useDirectIconStyle();

} // namespace platform
