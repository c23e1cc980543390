#include "ShellWidgets.h"

#include <cstdlib>
#include <cstring>
#include <QResource>
#include <QSysInfo>
#include <QtEndian>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace mainwindow {

QPixmap storedPicture(const QString &resource)
{
    constexpr qint64 Header = 16;
    const QResource file(resource);
    const uchar *data = file.data();
    if (!data || file.compressionAlgorithm() != QResource::NoCompression || file.size() < Header ||
        std::memcmp(data, "QVXRAW32", 8) != 0)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(data + 8);
    const quint32 height = qFromLittleEndian<quint32>(data + 12);
    if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
        file.size() < Header + qint64(width) * qint64(height) * 4)
        return {};
    QImage image(data + Header, int(width), int(height), qsizetype(width) * 4, QImage::Format_RGB32);
    if (QSysInfo::ByteOrder != QSysInfo::LittleEndian || quintptr(data + Header) % alignof(quint32) != 0) {
        image = image.copy(); // aligned, and in the machine's own order below
        if (QSysInfo::ByteOrder != QSysInfo::LittleEndian) {
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x)
                    line[x] = qFromLittleEndian(line[x]);
            }
        }
    }
    return QPixmap::fromImage(std::move(image));
}

PreviewImage::PreviewImage(QWidget *parent) : QLabel(parent)
{
    setScaledContents(true);
}

void PreviewImage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
}

void PreviewImage::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool wasPressed = m_pressed;
    const bool endsDoubleClick = m_doubleClicked;
    m_pressed = false;
    m_doubleClicked = false;
    if (wasPressed && !endsDoubleClick && rect().contains(event->position().toPoint()))
        emit Click();
}

void PreviewImage::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    m_doubleClicked = true;
    emit DblClick();
}

PictureBox::PictureBox(const QSize &size, const QColor &background, QWidget *parent)
    : QWidget(parent), m_image(size, QImage::Format_RGB32)
{
    m_image.fill(background);
    setFixedSize(size);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::plot(int x, int y, const QColor &color)
{
    if (m_image.rect().contains(x, y))
        m_image.setPixel(x, y, color.rgb());
}

void PictureBox::box(int x1, int y1, int x2, int y2, const QColor &color)
{
    const int left = std::min(x1, x2), right = std::max(x1, x2);
    const int top = std::min(y1, y2), bottom = std::max(y1, y2);
    for (int x = left; x <= right; ++x) {
        plot(x, top, color);
        plot(x, bottom, color);
    }
    for (int y = top; y <= bottom; ++y) {
        plot(left, y, color);
        plot(right, y, color);
    }
    update();
}

void PictureBox::line(int x1, int y1, int x2, int y2, const QColor &color)
{
    // Bresenham from the start point up to, but not including, the end point.
    const int dx = std::abs(x2 - x1), sx = x1 < x2 ? 1 : -1;
    const int dy = -std::abs(y2 - y1), sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1, y = y1;
    while (x != x2 || y != y2) {
        plot(x, y, color);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    update();
}

void PictureBox::addDecoration(const QRect &rect, const QColor &color)
{
    m_decorations.append({rect, color});
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(rect(), m_image);
    for (const auto &[r, color] : std::as_const(m_decorations))
        p.fillRect(r, color);
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMove(event->buttons(), event->position().toPoint());
}

ToolIcon::ToolIcon(std::function<QPixmap()> picture, const QSize &size, QWidget *parent)
    : QAbstractButton(parent), m_picture(std::move(picture))
{
    setFixedSize(size);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
}

void ToolIcon::paintEvent(QPaintEvent *)
{
    if (m_picture) {
        m_icon = m_picture();
        m_picture = nullptr;
    }
    QPainter p(this);
    p.drawPixmap(QPoint(0, 0), m_icon);
    if (hasFocus()) {
        p.setPen(QPen(Qt::black, 1, Qt::DotLine));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void ToolIcon::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ToolIcon::mousePressEvent(QMouseEvent *event)
{
    // A second button pressed while one is held belongs to the same press.
    if (m_down)
        return;
    m_down = true;
    emit MouseDown(event->button());
}

void ToolIcon::mouseDoubleClickEvent(QMouseEvent *)
{
    // The window system delivers the second press of a double-click as a press and a double-click; the
    // icon sinks once for it.
    if (m_down)
        return;
    m_down = true;
    emit DblClick();
}

void ToolIcon::mouseReleaseEvent(QMouseEvent *event)
{
    // Only the release of the last button held ends the press, and only a press reported as down.
    if (!m_down || event->buttons() != Qt::NoButton)
        return;
    m_down = false;
    emit MouseUp(event->button());
}

void ToolIcon::mouseMoveEvent(QMouseEvent *event)
{
    emit MouseMove(event->buttons());
}

ListView::ListView(QWidget *parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(0);
    setView(3);
}

void ListView::setView(int mode)
{
    m_view = mode;
    const bool report = mode == 3;
    setHeaderHidden(!report);
    for (int c = 1; c < columnCount(); ++c)
        setColumnHidden(c, !report);
    setIconSize(mode == 0 ? QSize(32, 32) : QSize(16, 16));
}

QPixmap pingIcon()
{
    // The word in a small pixel font, navy on a white label with a grey edge; blanks are transparent.
    static const char *const rows[] = {
        "                ", //
        "                ", //
        "                ", //
        "################", //
        "#..............#", //
        "#xx..x.x..x..xx#", //
        "#x.x.x.xx.x.x..#", //
        "#xx..x.x.xx.x.x#", //
        "#x...x.x..x.x.x#", //
        "#x...x.x..x..xx#", //
        "#..............#", //
        "################", //
        "                ", //
        "                ", //
        "                ", //
        "                ", //
    };
    QImage image(16, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            QRgb color = qRgba(0, 0, 0, 0);
            switch (rows[y][x]) {
            case '#':
                color = qRgb(0x80, 0x80, 0x80);
                break;
            case 'x':
                color = qRgb(0, 0, 0x80);
                break;
            case '.':
                color = qRgb(0xFF, 0xFF, 0xFF);
                break;
            default:
                break;
            }
            image.setPixel(x, y, color);
        }
    }
    return QPixmap::fromImage(image);
}

} // namespace mainwindow
