#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace platform {

// Window layouts are given in twips; 15 twips make one pixel on a standard 96-dpi screen.
constexpr int TwipsPerPixel = 15;
constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}
inline QRect pxRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

// Centres a window on its screen: left = (screen width - inner width) / 2, top likewise.
void CenterForm(QWidget *window);

} // namespace platform
