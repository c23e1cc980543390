#include "Pictures.h"

#include <QApplication>
#include <QImageReader>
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
            icon = rtl ? pngIcon({extensionArrow("h-rtl-8"), extensionArrow("h-rtl-16"), extensionArrow("h-rtl-32")})
                       : pngIcon({extensionArrow("h-8"), extensionArrow("h-16"), extensionArrow("h-32")});
        } else if (which == SP_ToolBarVerticalExtensionButton) {
            icon = pngIcon({extensionArrow("v-5"), extensionArrow("v-10"), extensionArrow("v-20")});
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
    QIcon icon;
    for (const QString &file : files) {
        const QPixmap picture = pngPicture(file);
        if (!picture.isNull())
            icon.addPixmap(picture);
    }
    return icon;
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
