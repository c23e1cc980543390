#pragma once

#include "monitor/MonitorWatch.h"

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class frmLogo1;
class QAction;
class QMenu;
class QSystemTrayIcon;
namespace monitor {
class NotificationCenter;
}
namespace platform {
class DesktopNotifier;
}

namespace mainwindow {

// The monitor on the desktop: an icon in the system tray whose picture and tooltip give the
// monitor's state, with a menu to show or hide the window, start or stop monitoring and exit; and a
// desktop notification when a device turns Dead and when it answers again. These come beside the
// monitor's own alarms, never instead of them. Without a tray or a notification service the
// program works as before and says nothing about it.
class TrayIcon final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrayIcon)

public:
    enum class Picture
    {
        Idle,
        Testing,
        Dead
    };

    // Follows `window`'s monitor panel; a child of the window.
    explicit TrayIcon(frmLogo1 *window);
    ~TrayIcon() override;

    QString stateText() const { return m_stateText; }
    Picture picture() const { return m_picture; }
    QIcon icon(Picture picture) const;
    QSystemTrayIcon *trayIcon() const { return m_tray; }
    QMenu *menu() const { return m_menu; }
    monitor::MonitorWatch *watch() const { return m_watch; }
    platform::DesktopNotifier *notifier() const { return m_notifier; }
    // Sends the outages to the e-mail and webhook channels of quorvex.dat.
    monitor::NotificationCenter *notifications() const { return m_notifications; }

    // The menu's entries.
    QAction *actShowHide = nullptr;
    QAction *actStartStop = nullptr;
    QAction *actNotifications = nullptr;
    QAction *actExit = nullptr;

    // A click on the icon: the main window shown and brought to the front.
    void showMainWindow();

private:
    void updateState();
    // The menu's words follow the window and the monitor; they are set again before it opens.
    void updateMenu();
    void actShowHide_Triggered();
    void actStartStop_Triggered();

    QPointer<frmLogo1> m_window;
    monitor::MonitorWatch *m_watch = nullptr;
    platform::DesktopNotifier *m_notifier = nullptr;
    monitor::NotificationCenter *m_notifications = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_menu = nullptr;
    QIcon m_icons[3];
    QString m_stateText;
    Picture m_picture = Picture::Idle;
};

} // namespace mainwindow
