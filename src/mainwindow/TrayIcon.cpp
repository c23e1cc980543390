#include "TrayIcon.h"

#include "editors/frmNotify.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "monitor/frMon2.h"
#include "monitor/NotificationCenter.h"
#include "platform/DesktopNotifier.h"
#include "platform/Pictures.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>

namespace mainwindow {

namespace {

const int IconSizes[] = {16, 22, 24, 32, 48, 64};

QIcon paintedIcon(TrayIcon::Picture picture)
{
    QIcon icon;
    const QImage mark = platform::pngPicture(QStringLiteral(":/icons/dialog-error.png")).toImage();
    for (const int size : IconSizes) {
        const int source = size <= 16 ? 16 : size <= 22 ? 22 : size <= 32 ? 32 : size <= 48 ? 48 : 64;
        QImage image = platform::pngPicture(QStringLiteral(":/appicon/quorvex-%1.png").arg(source))
                           .toImage()
                           .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                           .scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (picture == TrayIcon::Picture::Idle) {
            // Idle: the same picture in grey, so a glance tells a watching monitor from a resting one.
            for (int y = 0; y < image.height(); ++y) {
                auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int grey = qGray(line[x]) * 3 / 4 + qAlpha(line[x]) / 8;
                    line[x] = qRgba(std::min(grey, qAlpha(line[x])), std::min(grey, qAlpha(line[x])),
                                    std::min(grey, qAlpha(line[x])), qAlpha(line[x]));
                }
            }
        } else if (picture == TrayIcon::Picture::Dead) {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const int markSize = (size * 5 + 4) / 8;
            painter.drawImage(QRect(size - markSize, size - markSize, markSize, markSize), mark);
        }
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace

TrayIcon::TrayIcon(frmLogo1 *window) : QObject(window), m_window(window)
{
    setObjectName(QStringLiteral("trayIcon"));
    // Each picture is painted when it is first shown: a program that never starts the monitor paints
    // only the idle one, and one without a tray none.
    for (const Picture picture : {Picture::Idle, Picture::Testing, Picture::Dead})
        m_icons[int(picture)] = platform::lazyIcon([picture] { return paintedIcon(picture); });

    m_watch = new monitor::MonitorWatch(this);
    frMon2 *panel = window->frMon2;
    connect(panel, &frMon2::runStateChanged, m_watch, &monitor::MonitorWatch::runStateChanged);
    connect(panel, &frMon2::deviceTested, m_watch, &monitor::MonitorWatch::deviceTested);
    m_watch->setOutagesFromEvents(true);
    connect(panel, &frMon2::deviceEvent, m_watch, &monitor::MonitorWatch::deviceEvent);
    connect(m_watch, &monitor::MonitorWatch::summaryChanged, this, &TrayIcon::updateState);

    m_notifier = new platform::DesktopNotifier(this);
    connect(m_watch, &monitor::MonitorWatch::eventRaised, this, [this](const monitor::NotifyEvent &e) {
        switch (e.kind) {
        case monitor::NotifyKind::Down: {
            QString body = QStringLiteral("%1 (%2) does not answer.\n%3").arg(e.device, e.address, e.message);
            if (e.unreachableBehind > 0)
                body += e.unreachableBehind == 1
                            ? QStringLiteral("\n1 device unreachable behind it.")
                            : QStringLiteral("\n%1 devices unreachable behind it.").arg(e.unreachableBehind);
            m_notifier->notify(QStringLiteral("%1 is Dead").arg(e.device), body,
                               platform::DesktopNotifier::Urgency::Critical);
            break;
        }
        case monitor::NotifyKind::Up:
            m_notifier->notify(
                QStringLiteral("%1 answers again").arg(e.device),
                QStringLiteral("%1 (%2) answers again.\n%3").arg(e.device, e.address, e.message),
                platform::DesktopNotifier::Urgency::Normal);
            break;
        case monitor::NotifyKind::Flapping:
            m_notifier->notify(QStringLiteral("%1 is flapping").arg(e.device),
                               QStringLiteral("%1 (%2): %3").arg(e.device, e.address, e.message),
                               platform::DesktopNotifier::Urgency::Normal);
            break;
        default:
            break; // the channels tell the rest
        }
    });

    m_notifications = new monitor::NotificationCenter(QStringLiteral("quorvex.dat"), this);
    m_notifications->follow(m_watch);

    m_menu = new QMenu;
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    actShowHide = m_menu->addAction(QString());
    actShowHide->setObjectName(QStringLiteral("actShowHide"));
    actStartStop = m_menu->addAction(QString());
    actStartStop->setObjectName(QStringLiteral("actStartStop"));
    actNotifications = m_menu->addAction(QStringLiteral("&Notifications..."));
    actNotifications->setObjectName(QStringLiteral("actNotifications"));
    connect(actNotifications, &QAction::triggered, this, [] { editors::showNotificationsWindow(); });
    m_menu->addSeparator();
    actExit = m_menu->addAction(QStringLiteral("E&xit"));
    actExit->setObjectName(QStringLiteral("actExit"));
    connect(actShowHide, &QAction::triggered, this, &TrayIcon::actShowHide_Triggered);
    connect(actStartStop, &QAction::triggered, this, &TrayIcon::actStartStop_Triggered);
    connect(actExit, &QAction::triggered, window, [window] { window->mnuExit->trigger(); });
    connect(m_menu, &QMenu::aboutToShow, this, &TrayIcon::updateMenu);

    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_menu);
    connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            showMainWindow();
    });
    updateState();
    updateMenu();
    // With the window hidden through the tray, closing the last tool window must not end the
    // program; it ends by Exit or by closing the main window, as before.
    QApplication::setQuitOnLastWindowClosed(false);
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        m_tray->show();
}

TrayIcon::~TrayIcon()
{
    // A tray menu has no parent window; it goes with the icon.
    delete m_menu;
}

QIcon TrayIcon::icon(Picture picture) const
{
    return m_icons[int(picture)];
}

void TrayIcon::updateState()
{
    const monitor::MonitorWatch::Summary summary = m_watch->summary();
    if (!summary.testing) {
        m_stateText = QStringLiteral("Quorvex: idle");
        m_picture = Picture::Idle;
    } else {
        m_stateText = QStringLiteral("Quorvex: testing, %1 dead, %2 dying of %3")
                          .arg(summary.dead)
                          .arg(summary.dying)
                          .arg(summary.tested);
        m_picture = summary.dead > 0 ? Picture::Dead : Picture::Testing;
    }
    m_tray->setToolTip(m_stateText);
    m_tray->setIcon(m_icons[int(m_picture)]);
    updateMenu();
}

void TrayIcon::updateMenu()
{
    if (!m_window)
        return;
    actShowHide->setText(m_window->frame()->isVisible() ? QStringLiteral("&Hide Quorvex")
                                                        : QStringLiteral("&Show Quorvex"));
    actStartStop->setText(m_window->frMon2->cmdStartTesting->isEnabled()
                              ? QStringLiteral("&Start Monitoring")
                              : QStringLiteral("S&top Monitoring"));
}

void TrayIcon::showMainWindow()
{
    if (!m_window)
        return;
    MDIStart *frame = m_window->frame();
    if (frame->isMinimized())
        frame->showNormal();
    else
        frame->show();
    frame->raise();
    frame->activateWindow();
    updateMenu();
}

void TrayIcon::actShowHide_Triggered()
{
    if (!m_window)
        return;
    if (m_window->frame()->isVisible()) {
        m_window->frame()->hide();
        updateMenu();
    } else {
        showMainWindow();
    }
}

void TrayIcon::actStartStop_Triggered()
{
    if (!m_window)
        return;
    // The panel's own buttons, with their rules: start only while the start button is enabled.
    frMon2 *panel = m_window->frMon2;
    if (panel->cmdStartTesting->isEnabled())
        panel->cmdStartTesting->click();
    else
        panel->Command33->click();
}

} // namespace mainwindow
