#pragma once

#include <QPointer>

namespace tools {

// A tool window that exists at most once: shows the window kept in `open`, made by `make()` when none
// is open (a window that closes deletes itself and `open` forgets it); an open one comes to the front.
template <typename Window, typename Make> Window *showSingleWindow(QPointer<Window> &open, Make make)
{
    if (!open) {
        open = make();
        open->show();
        return open;
    }
    open->raise();
    open->activateWindow();
    return open;
}

} // namespace tools
