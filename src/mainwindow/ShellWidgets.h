#pragma once

#include "monitor/PictureButton.h"

#include <functional>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTreeWidget>

namespace mainwindow {

// The picture buttons of the window are the program's one picture button.
using PictureButton = monitor::PictureButton;

// A picture stored in the program as "QVXRAW32", its width and height (32-bit little-endian), then its
// pixels as 32-bit little-endian 0xffRRGGBB, uncompressed: the pixmap shows the stored pixels in place,
// with nothing to decode (decoding the introduction's pictures took about a tenth of the start-up). A
// resource that is not such a picture gives a null pixmap.
QPixmap storedPicture(const QString &resource);

// A stretched picture of the introduction that reports clicks and double-clicks the classic way: the
// first click of a double-click is a click, the second press is the double-click and no click.
class PreviewImage final : public QLabel
{
    Q_OBJECT

public:
    explicit PreviewImage(QWidget *parent);

signals:
    void Click();
    void DblClick();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
    bool m_doubleClicked = false;
};

// A picture box drawn pixel by pixel into a backing image that it shows (so its drawing persists),
// in pixel coordinates. Used for the viewer's toolbar.
class PictureBox : public QWidget
{
    Q_OBJECT

public:
    PictureBox(const QSize &size, const QColor &background, QWidget *parent);

    // A box outline from corner (x1, y1) to corner (x2, y2): all four edges, both corners included.
    void box(int x1, int y1, int x2, int y2, const QColor &color);
    // A plain line from (x1, y1) to (x2, y2), leaving out the end point.
    void line(int x1, int y1, int x2, int y2, const QColor &color);

    const QImage &image() const { return m_image; }
    // Fixed decoration painted over the drawing (the toolbar's separators), as filled rectangles.
    void addDecoration(const QRect &rect, const QColor &color);

signals:
    void MouseMove(Qt::MouseButtons buttons, QPoint position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void plot(int x, int y, const QColor &color);

    QImage m_image;
    QList<QPair<QRect, QColor>> m_decorations;
};

// A borderless box holding a 16 x 16 icon, drawn at its top-left corner. It reports the classic mouse
// events: MouseDown, MouseUp, MouseMove with the buttons held, and DblClick for a press that the
// system marks as the second of a double-click. A chord of buttons is one press: MouseDown for the
// first button down, MouseUp when the last one comes up. It is a button for the keyboard (Tab, then
// Space, Enter or Return) and for assistive technology (named by its tooltip, with a press action):
// those emit clicked() and no mouse events.
class ToolIcon final : public QAbstractButton
{
    Q_OBJECT

public:
    // The picture is made when the icon is first painted (the toolbar starts hidden).
    ToolIcon(std::function<QPixmap()> picture, const QSize &size, QWidget *parent);

signals:
    void MouseDown(Qt::MouseButton button);
    void MouseUp(Qt::MouseButton button);
    void MouseMove(Qt::MouseButtons buttons);
    void DblClick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<QPixmap()> m_picture;
    QPixmap m_icon;
    bool m_down = false;
};

// A list view with the four classic view modes: 0 large icons, 1 small icons, 2 list, 3 report.
// Outside the report view only the first column shows and there is no header.
class ListView final : public QTreeWidget
{
    Q_OBJECT

public:
    explicit ListView(QWidget *parent);
    int View() const { return m_view; }
    void setView(int mode);

private:
    int m_view = 3;
};

// The picture of the word PING for the toolbar, 16 x 16.
QPixmap pingIcon();

} // namespace mainwindow
