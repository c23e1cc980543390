#pragma once

class frmLogo1;

namespace mainwindow {

// For the project's picture script only (scripts/make-previews): when the environment variable
// QUORVEX_GRAB_PREVIEWS names a folder, the window shows each panel in turn, saves window.png,
// viewer.png, editor.png and monitor.png there, and ends. Returns false (and does nothing) otherwise.
bool grabPreviewsIfAsked(frmLogo1 *window);

} // namespace mainwindow
