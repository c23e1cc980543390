#include "Pictures.h"

#include <algorithm>
#include <optional>
#include <QApplication>
#include <QFile>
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
    return QStringLiteral(":/qt-project.org/styles/commonstyle/images/toolbar-ext-%1.png")
        .arg(QLatin1String(name));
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

// Makes its icon the first time it is asked for pixels or sizes, then answers as that icon does.
class LazyIconEngine final : public QIconEngine
{
public:
    explicit LazyIconEngine(std::function<QIcon()> make) : m_make(std::move(make)) {}

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return m_made && m_made->isNull(); }
    QString key() const override { return QStringLiteral("QuorvexLazyIcon"); }
    QIconEngine *clone() const override { return new LazyIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_made)
            m_made = m_make();
        return *m_made;
    }

    std::function<QIcon()> m_make;
    std::optional<QIcon> m_made;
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
        QStringList files;
        if (which == SP_ToolBarHorizontalExtensionButton) {
            files = rtl ? QStringList{extensionArrow("h-rtl-8"), extensionArrow("h-rtl-16"),
                                      extensionArrow("h-rtl-32")}
                        : QStringList{extensionArrow("h-8"), extensionArrow("h-16"), extensionArrow("h-32")};
        } else if (which == SP_ToolBarVerticalExtensionButton) {
            files = {extensionArrow("v-5"), extensionArrow("v-10"), extensionArrow("v-20")};
        }
        // A Qt without these files keeps its own way of reading them.
        if (files.isEmpty() || !std::all_of(files.cbegin(), files.cend(),
                                            [](const QString &file) { return QFile::exists(file); }))
            return QProxyStyle::standardIcon(which, option, widget);
        return pngIcon(files);
    }
};

} // namespace

QPixmap pngPicture(const QString &file)
{
    QImageReader reader(file, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon lazyIcon(std::function<QIcon()> make)
{
    return QIcon(new LazyIconEngine(std::move(make)));
}

QIcon pngIcon(const QStringList &files)
{
    return lazyIcon([files] { return readIcon(files); });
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
