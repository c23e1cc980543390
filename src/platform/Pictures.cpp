#include "Pictures.h"

#include <optional>
#include <QApplication>
#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace platform {

namespace {

// The arrows of Qt's common style, as its resources hold them.
QString extensionArrow(const char *name)
{
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1.png").arg(QLatin1String(name));
}

QIcon readIcon(const QStringList &files)
{
    QIcon icon;
    for (const QString &file : files) {
        const QPixmap picture = pngPicture(file);
        if (!picture.isNull())
            icon.addPixmap(picture);
    }
    return icon;
}

// Reads its files the first time it is asked for pixels or sizes, then answers as the read icon does.
class PngIconEngine final : public QIconEngine
{
public:
    explicit PngIconEngine(QStringList files) : m_files(std::move(files)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return m_read ? m_read->isNull() : m_files.isEmpty(); }
    QString key() const override { return QStringLiteral("QuorvexPngFiles"); }
    QIconEngine *clone() const override { return new PngIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_read)
            m_read = readIcon(m_files);
        return *m_read;
    }

    QStringList m_files;
    std::optional<QIcon> m_read;
};

class DirectIconStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    explicit DirectIconStyle(QStyle *base) : QProxyStyle(base)
    {
        setObjectName(QStringLiteral("directIconStyle"));
    }

    QIcon standardIcon(StandardPixmap which, const QStyleOption *option, const QWidget *widget) const override
    {
        const bool rtl = option ? option->direction == Qt::RightToLeft
                                : (widget ? widget->layoutDirection() : QGuiApplication::layoutDirection()) ==
                                      Qt::RightToLeft;
        QIcon icon;
        if (which == SP_ToolBarHorizontalExtensionButton) {
            icon = rtl ? readIcon({extensionArrow("h-rtl-8"), extensionArrow("h-rtl-16"), extensionArrow("h-rtl-32")})
                       : readIcon({extensionArrow("h-8"), extensionArrow("h-16"), extensionArrow("h-32")});
        } else if (which == SP_ToolBarVerticalExtensionButton) {
            icon = readIcon({extensionArrow("v-5"), extensionArrow("v-10"), extensionArrow("v-20")});
        }
        // A Qt without these files keeps its own way of reading them.
        return icon.isNull() ? QProxyStyle::standardIcon(which, option, widget) : icon;
    }
};

} // namespace

QPixmap pngPicture(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon pngIcon(const QStringList &files)
{
    return QIcon(new PngIconEngine(files));
}

void useDirectIconStyle()
{
    QStyle *current = QApplication::style();
    if (!current || qobject_cast<DirectIconStyle *>(current))
        return;
    if (QStyle *base = QStyleFactory::create(current->name()))
        QApplication::setStyle(new DirectIconStyle(base));
}

} // namespace platform

#include "Pictures.moc"
