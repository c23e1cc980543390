#pragma once

#include "monitor/FailureAlarms.h"

#include <chrono>
#include <qcoro/qcorotask.h>
#include <QDialog>
#include <QPointer>
#include <QStringList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace platform {
class SerialPort;
}

namespace monitor {

// The pager dialer: calls the current domain's pager through the modem ("ATDT" + number + ";" CR),
// waits for the modem's "OK" or Cancel, hangs up ("ATH" CR). Dials once by itself when it opens and
// again on Dial. The port is opened for each dialling and closed after it.
class DIALER final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DIALER)

public:
    // How a dialling ended.
    enum class Outcome
    {
        NotDialled, // the dialer was already open: only brought to the front
        Answered,   // the modem answered "OK"
        Cancelled,  // Cancel (or closing the window) ended it
        Failed,     // no port, no "OK" within the reply time-out, or a failure reply
    };

    // Opens the dialer with the pager settings given. When it is not open, it loads and dials at once,
    // and the task completes when that first dialling has ended. When it is open, it is brought to the
    // front and the task completes at once, dialling nothing, unless its last dialling failed and it is
    // idle: then it takes the new settings and dials again, so that a page that failed is not lost
    // behind a window left open.
    static QCoro::Task<Outcome> open(PagerSettings settings, QWidget *parent = nullptr);
    // The open dialer, or nullptr.
    static DIALER *current();

    // A dialling that hears no "OK" within this time gives up as Cancel would (60 s; tests shorten it).
    static void setReplyTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds replyTimeout();

    bool isDialling() const { return m_dialling; }

    QListWidget *List1;
    QLabel *Status;
    QLabel *Label1;
    QPushButton *DialButton;
    QPushButton *CancelButton;
    QPushButton *QuitButton;
    QLineEdit *txtComPort;
    platform::SerialPort *Comm1;

signals:
    // A dialling has ended (the buttons and Status are back).
    void diallingEnded();

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    explicit DIALER(QWidget *parent);

    QCoro::Task<Outcome> Form_Load(PagerSettings settings);
    void LoadSettings(const PagerSettings &settings);
    void DialButton_Click();
    void CancelButton_Click();
    void QuitButton_Click();
    void List1_DblClick();

    QCoro::Task<Outcome> DialSelected();
    // The outcome, and in `failure` what went wrong when it failed.
    QCoro::Task<Outcome> DialNumber(QString number, QString *failure);

    QStringList m_numbers; // one dial text per line of List1
    bool m_cancel = false;
    Outcome m_lastOutcome = Outcome::NotDialled;
    bool m_dialling = false;
    bool m_closeAfterDialling = false;
    bool m_closing = false;

    static QPointer<DIALER> s_current;
};

} // namespace monitor
