#pragma once

#include <QMainWindow>

// The frame window around the main child window frmLogo1: its caption, size and workspace colour.
// It has no behaviour of its own; frmLogo1 puts its menus into the frame's menu bar.
class MDIStart final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MDIStart)

public:
    explicit MDIStart(QWidget *parent = nullptr);
};
