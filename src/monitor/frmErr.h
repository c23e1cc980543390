#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace monitor {

// The error notice: names the device that failed. Modeless; while it is open a newer failure only
// brings it to the front, so it keeps the first device's name until OK closes it.
class frmErr final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmErr)

public:
    // Loads the notice with `deviceName` when it is not open; otherwise only brings it to the front.
    static frmErr *showNotice(const QString &deviceName, QWidget *parent = nullptr);
    // The parallel schedule's notice: one window that shows the newest failure's device, and below it
    // how many other failures came since the notice opened.
    static frmErr *showNewest(const QString &deviceName, QWidget *parent = nullptr);
    // The open notice, or nullptr.
    static frmErr *current();

    // Failures after the first that this notice stands for (showNewest only).
    int otherFailures() const { return m_others; }

    QLabel *lblHeadline;
    QLabel *lblDeviceName;
    QLabel *lblOthers; // "N other failures since this notice opened"; hidden while there are none
    QPushButton *Command1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit frmErr(QWidget *parent);
    void Form_Load(const QString &deviceName);
    void Command1_Click();

    bool m_closing = false;
    int m_others = 0;
    static QPointer<frmErr> s_current;
};

} // namespace monitor
