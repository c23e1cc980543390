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
    // The open notice, or nullptr.
    static frmErr *current();

    QLabel *lblHeadline;
    QLabel *lblDeviceName;
    QPushButton *Command1;

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit frmErr(QWidget *parent);
    void Form_Load(const QString &deviceName);
    void Command1_Click();

    bool m_closing = false;
    static QPointer<frmErr> s_current;
};

} // namespace monitor
