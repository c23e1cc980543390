#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/TrayIcon.h"
#include "monitor/frMon2.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "TestSupport.h"

#include <memory>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QToolTip>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

using mainwindow::TrayIcon;

Q_DECLARE_METATYPE(TrayIcon::Picture)

// The tray icon that the main window creates: its state text and picture follow the monitor, and
// its menu drives the window and the monitor with the panel's own commands.

namespace {

const QString Silent = QStringLiteral("198.51.100.2");

// The test process moves into a network namespace of its own: loopback answers as usual, and
// 198.51.100.0/24 is routed into loopback without being local, so the kernel drops the requests and
// 198.51.100.2 never answers. Making the address local later brings the device back.
QString makeNetwork()
{
    return testsupport::enterRootNetwork({QStringLiteral("route add 198.51.100.0/24 dev lo")});
}

struct Window
{
    testsupport::WorkingFolder folder;
    frmLogo1 *window = nullptr;
    std::unique_ptr<MDIStart> frame;
    TrayIcon *tray = nullptr;

    explicit Window(const QList<std::pair<QString, QString>> &devices = {})
    {
        testsupport::createInventory();
        for (const auto &[name, address] : devices)
            testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                         {{QStringLiteral("DeviceName"), name},
                                          {QStringLiteral("DeviceIP"), address},
                                          {QStringLiteral("InTestQue"), QStringLiteral("Yes")}});
        window = frmLogo1::open();
        frame.reset(window->frame());
        tray = window->findChild<TrayIcon *>(QStringLiteral("trayIcon"));
        window->frMon2->Combo2->setEditText(QStringLiteral("0"));
    }
};

// An entry's words as the menu shows them when it opens.
QString shown(TrayIcon *tray, QAction *action)
{
    emit tray->menu()->aboutToShow();
    return action->text();
}

bool isGrey(const QIcon &icon)
{
    const QImage image = icon.pixmap(32, 32).toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 0 && (c.red() != c.green() || c.green() != c.blue()))
                return false;
        }
    return true;
}

// With a tray host on the display (scripts/make-tray-shot starts one): the docked icon with its
// real menu open and its tooltip shown, grabbed from the screen. The main window is hidden for the
// picture, as when the program sits in the tray, and comes back afterwards.
bool saveRealTrayShot(TrayIcon *tray, QWidget *frame, const QString &path)
{
    QSystemTrayIcon *icon = tray->trayIcon();
    if (!QSystemTrayIcon::isSystemTrayAvailable() || !icon->isVisible())
        return false;
    if (!QTest::qWaitFor([icon] { return icon->geometry().isValid(); }, 5000))
        return false;
    const bool frameWasShown = frame->isVisible();
    frame->hide();
    QTest::qWait(300);
    const QRect place = icon->geometry();
    QMenu *menu = tray->menu();
    menu->popup(place.bottomLeft() + QPoint(0, 2));
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000)) {
        if (frameWasShown)
            frame->show();
        return false;
    }
    const QPoint tipAt = menu->geometry().topLeft() - QPoint(8, 0);
    QToolTip::showText(tipAt, tray->stateText());
    QTest::qWait(600);
    QToolTip::showText(tipAt, tray->stateText());
    QTest::qWait(300);
    // QToolTip puts the tip below and right of the point given; move it left of the menu now that
    // its size is known.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            top->move(menu->geometry().left() - top->width() - 6, menu->geometry().top() + 14);
    QTest::qWait(400);
    QRect area = place.united(menu->geometry());
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel") && top->isVisible())
            area = area.united(top->geometry());
    QScreen *screen = QGuiApplication::primaryScreen();
    area = area.adjusted(-16, -place.top(), 16, 16).intersected(screen->geometry());
    // Keep the whole height of the panel and the icons around ours.
    area.setRight(screen->geometry().right());
    const QPixmap shot = screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    menu->hide();
    QToolTip::hideText();
    if (frameWasShown)
        frame->show();
    return shot.save(path);
}

// For scripts/make-tray-shot: the icon on a panel with its menu open and its tooltip, as the
// desktop shows them, saved where QUORVEX_TRAY_SHOT says. Without a tray host they are painted
// onto a made-up panel instead.
void saveTrayShotIfAsked(TrayIcon *tray, QWidget *frame)
{
    const QString path = qEnvironmentVariable("QUORVEX_TRAY_SHOT");
    if (path.isEmpty())
        return;
    if (saveRealTrayShot(tray, frame, path))
        return;
    QMenu *menu = tray->menu();
    menu->ensurePolished();
    menu->adjustSize();
    const QPixmap menuPicture = menu->grab();
    QLabel tip(tray->stateText());
    tip.setObjectName(QStringLiteral("shotTip"));
    tip.setTextFormat(Qt::PlainText);
    tip.setMargin(4);
    tip.setStyleSheet(QStringLiteral("background: #ffffdc; color: black; border: 1px solid #767676;"));
    tip.adjustSize();
    const QPixmap tipPicture = tip.grab();

    const int bar = 30;
    const int width = std::max(tipPicture.width() + menuPicture.width() + 60, 480);
    QImage shot(width, bar + std::max(menuPicture.height(), tipPicture.height() + 40) + 20,
                QImage::Format_RGB32);
    shot.fill(QColor(0x3c, 0x6e, 0x9a));
    QPainter painter(&shot);
    painter.fillRect(0, 0, width, bar, QColor(0x2b, 0x2b, 0x2b));
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, width - 12, bar), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("10:24"));
    const QRect iconPlace(width - 90, (bar - 22) / 2, 22, 22);
    painter.drawPixmap(iconPlace, tray->trayIcon()->icon().pixmap(22, 22));
    painter.drawPixmap(iconPlace.right() - menuPicture.width() + 8, bar, menuPicture);
    painter.drawPixmap(iconPlace.right() - menuPicture.width() - tipPicture.width() - 4, bar + 12,
                       tipPicture);
    painter.end();
    shot.save(path);
}

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

    QString m_networkProblem;
    int m_ends = 0;

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([this] { ++m_ends; });
        m_networkProblem = makeNetwork();
    }
    void cleanupTestCase()
    {
        frmLogo1::setEndProgramHookForTest(nullptr);
        platform::Launcher::setForTest(nullptr);
        platform::Dialogs::resetTestHooks();
    }

    void picturesTellTheStatesApart()
    {
        Window w;
        QVERIFY(w.tray);
        QCOMPARE(w.tray->picture(), TrayIcon::Picture::Idle);
        QCOMPARE(w.tray->trayIcon()->icon().cacheKey(), w.tray->icon(TrayIcon::Picture::Idle).cacheKey());
        QVERIFY(isGrey(w.tray->icon(TrayIcon::Picture::Idle)));
        QVERIFY(!isGrey(w.tray->icon(TrayIcon::Picture::Testing)));
        // The Dead picture is the Testing one with a mark in its lower right corner.
        const QImage testing = w.tray->icon(TrayIcon::Picture::Testing).pixmap(32, 32).toImage();
        const QImage dead = w.tray->icon(TrayIcon::Picture::Dead).pixmap(32, 32).toImage();
        QCOMPARE(dead.copy(0, 0, 8, 8), testing.copy(0, 0, 8, 8));
        QVERIFY(dead.copy(20, 20, 12, 12) != testing.copy(20, 20, 12, 12));
        for (const int size : {16, 22, 32, 48})
            QVERIFY(!w.tray->icon(TrayIcon::Picture::Dead).pixmap(size, size).isNull());
    }

    void menuDrivesWindowAndMonitor()
    {
        Window w;
        QVERIFY(w.tray);
        frMon2 *panel = w.window->frMon2;
        QCOMPARE(w.tray->trayIcon()->contextMenu(), w.tray->menu());
        QCOMPARE(w.tray->menu()->actions().size(),
                 5); // show/hide, start/stop, notifications, separator, exit

        // Show and hide the main window; a click on the icon brings it back to the front.
        QVERIFY(w.frame->isVisible());
        QCOMPARE(shown(w.tray, w.tray->actShowHide), QStringLiteral("&Hide Quorvex"));
        w.tray->actShowHide->trigger();
        QVERIFY(!w.frame->isVisible());
        QCOMPARE(shown(w.tray, w.tray->actShowHide), QStringLiteral("&Show Quorvex"));
        w.tray->actShowHide->trigger();
        QVERIFY(w.frame->isVisible());
        w.frame->hide();
        emit w.tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QVERIFY(w.frame->isVisible());
        w.frame->showMinimized();
        emit w.tray->trayIcon()->activated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(!w.frame->isMinimized());
        QVERIFY(w.frame->isVisible());
        // A right click only opens the menu.
        w.frame->hide();
        emit w.tray->trayIcon()->activated(QSystemTrayIcon::Context);
        QVERIFY(!w.frame->isVisible());
        w.frame->show();

        // Start and stop are the panel's buttons, with the indicator, and the panel's rules.
        QCOMPARE(shown(w.tray, w.tray->actStartStop), QStringLiteral("&Start Monitoring"));
        w.tray->actStartStop->trigger();
        QVERIFY(!panel->cmdStartTesting->isEnabled());
        QCOMPARE(w.window->Command7->text(), QStringLiteral("Testing"));
        QCOMPARE(w.tray->stateText(), QStringLiteral("Quorvex: testing, 0 dead, 0 dying of 0"));
        QCOMPARE(w.tray->picture(), TrayIcon::Picture::Testing);
        QCOMPARE(w.tray->trayIcon()->toolTip(), w.tray->stateText());
        QCOMPARE(shown(w.tray, w.tray->actStartStop), QStringLiteral("S&top Monitoring"));
        w.tray->actStartStop->trigger();
        QVERIFY(panel->cmdStartTesting->isEnabled());
        QCOMPARE(w.window->Command7->text(), QStringLiteral("Idle"));
        QCOMPARE(w.tray->stateText(), QStringLiteral("Quorvex: idle"));
        QCOMPARE(shown(w.tray, w.tray->actStartStop), QStringLiteral("&Start Monitoring"));
        // The panel's own Start is seen by the menu too.
        QTest::mouseClick(panel->cmdStartTesting, Qt::LeftButton);
        QCOMPARE(shown(w.tray, w.tray->actStartStop), QStringLiteral("S&top Monitoring"));
        QTest::mouseClick(panel->Command33, Qt::LeftButton);

        // Exit is the File menu's Exit.
        const int ends = m_ends;
        w.tray->actExit->trigger();
        QCOMPARE(m_ends, ends + 1);
    }

    void stateFollowsARealCycle()
    {
        if (!m_networkProblem.isEmpty())
            QSKIP(qPrintable(m_networkProblem));
        Window w({{QStringLiteral("alpha"), QStringLiteral("127.0.0.1")},
                  {QStringLiteral("beta"), QStringLiteral("127.0.0.2")},
                  {QStringLiteral("gamma"), Silent}});
        QVERIFY(w.tray);
        frMon2 *panel = w.window->frMon2;
        w.tray->actStartStop->trigger();

        // After one pass: two answer, the silent one is Dead, and the picture says so.
        QTRY_COMPARE_WITH_TIMEOUT(w.tray->stateText(),
                                  QStringLiteral("Quorvex: testing, 1 dead, 0 dying of 3"), 20000);
        QCOMPARE(w.tray->picture(), TrayIcon::Picture::Dead);
        QCOMPARE(w.tray->trayIcon()->icon().cacheKey(), w.tray->icon(TrayIcon::Picture::Dead).cacheKey());
        QCOMPARE(w.tray->trayIcon()->toolTip(), w.tray->stateText());
        saveTrayShotIfAsked(w.tray, w.frame.get());

        // Later passes count the same three devices, not their sum.
        QTRY_VERIFY_WITH_TIMEOUT(panel->lbBad->count() >= 2, 20000);
        QCOMPARE(w.tray->stateText(), QStringLiteral("Quorvex: testing, 1 dead, 0 dying of 3"));

        // The device comes back.
        QVERIFY(testsupport::ip(QStringLiteral("addr add 198.51.100.2/32 dev lo")));
        QTRY_COMPARE_WITH_TIMEOUT(w.tray->stateText(),
                                  QStringLiteral("Quorvex: testing, 0 dead, 0 dying of 3"), 20000);
        QCOMPARE(w.tray->picture(), TrayIcon::Picture::Testing);
        QVERIFY(testsupport::ip(QStringLiteral("addr del 198.51.100.2/32 dev lo")));

        w.tray->actStartStop->trigger();
        QCOMPARE(w.tray->stateText(), QStringLiteral("Quorvex: idle"));
        QCOMPARE(w.tray->picture(), TrayIcon::Picture::Idle);
    }
};

QTEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
