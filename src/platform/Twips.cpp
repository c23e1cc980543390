#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace platform {

void CenterForm(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    // The inner (client) size is used, so the outer frame sits slightly right of and below centre.
    const int left = (area.width() - window->width()) / 2;
    const int top = (area.height() - window->height()) / 2;
    window->move(area.left() + left, area.top() + top);
}

} // namespace platform
