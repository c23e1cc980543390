#include "platform/Pictures.h"
#include "resources_init.h"

#include <QApplication>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyle>
#include <QtTest>

class TestPictures : public QObject
{
    Q_OBJECT

    static bool imagePluginLoaded()
    {
        QFile maps(QStringLiteral("/proc/self/maps"));
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
    }

private slots:
    void initTestCase() { initQuorvexResources(); }

    void menuBarAndPicturesLoadNoImagePlugin()
    {
        const QString styleName = QApplication::style()->name();
        platform::useDirectIconStyle();
        QStyle *laid = QApplication::style();
        platform::useDirectIconStyle(); // once is enough
        QCOMPARE(QApplication::style(), laid);
        auto *proxy = qobject_cast<QProxyStyle *>(laid);
        QVERIFY(proxy);
        QCOMPARE(proxy->baseStyle()->name(), styleName); // draws as the style it lies over

        QMainWindow window;
        window.menuBar()->addMenu(QStringLiteral("&File"));
        const QIcon arrows = laid->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton);
        QVERIFY(!arrows.isNull());
        QVERIFY(!laid->standardIcon(QStyle::SP_ToolBarVerticalExtensionButton).isNull());

        const QIcon icon =
            platform::pngIcon({QStringLiteral(":/appicon/quorvex-16.png"),
                               QStringLiteral(":/appicon/quorvex-48.png"), QStringLiteral(":/no/such.png")});
        QCOMPARE(icon.availableSizes(), (QList<QSize>{{16, 16}, {48, 48}}));
        QVERIFY(!imagePluginLoaded());

        // What is not a PNG is not read: no other reader is asked.
        QVERIFY(platform::pngPicture(QStringLiteral(":/pictures/marble.raw32")).isNull());
        QVERIFY(!imagePluginLoaded());
    }

    void aLazyIconIsMadeOnceWhenFirstAskedForPictures()
    {
        int made = 0;
        const QIcon icon = platform::lazyIcon([&made] {
            ++made;
            return platform::pngIcon({QStringLiteral(":/appicon/quorvex-16.png")});
        });
        QVERIFY(!icon.isNull());
        QCOMPARE(made, 0);
        QCOMPARE(icon.pixmap(16, 16).size(), QSize(16, 16));
        QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(16, 16)});
        QCOMPARE(made, 1);
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
