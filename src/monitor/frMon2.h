#pragma once

#include "monitor/DeviceResult.h"
#include "monitor/EchoProbe.h"
#include "monitor/FailureAlarms.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace store {
class DataControl;
}

// The monitor panel: the device under test, the cycle's activity, the interval, the two result lists,
// the start, stop and reload buttons, and the test cycle itself. It lives in the main child window's
// work area; the main window hands in its state indicator Command7.
class frMon2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frMon2)

public:
    explicit frMon2(QPushButton *Command7, QWidget *parent = nullptr);
    ~frMon2() override;

    // Not owned; nullptr restores alarms that raise nothing.
    void setFailureAlarms(monitor::FailureAlarms *alarms);

    bool StopRequested() const { return m_stopRequested; }
    void setStopRequested(bool requested) { m_stopRequested = requested; }

    // Each result list keeps this many of its newest lines.
    static constexpr int ResultListLimit = 1000;

    // Controls.
    QPushButton *cmdStartTesting = nullptr;
    QPushButton *Command33 = nullptr; // stop
    QPushButton *Command18 = nullptr; // reload
    QLineEdit *Text16 = nullptr;      // DeviceName
    QLineEdit *Text15 = nullptr;      // DeviceIP
    QLineEdit *txtStatus = nullptr;   // Status
    QLineEdit *txtActivity = nullptr;
    QComboBox *Combo2 = nullptr; // interval in seconds
    store::DataControl *datDomain = nullptr;
    QListWidget *lbGood = nullptr;
    QListWidget *lbBad = nullptr;
    // Hidden boxes through which the cycle reads and writes the current device.
    QLineEdit *dvcAdd = nullptr;       // DeviceIP
    QLineEdit *txtMessage = nullptr;   // Message
    QLineEdit *txtInTestQue = nullptr; // InTestQue
    QLineEdit *txtBadMsg = nullptr;    // the newest no-reply text, for the error log

    QLabel *lblDeviceName = nullptr;
    QLabel *lblIPAddress = nullptr;
    QLabel *lblStatus = nullptr;
    QLabel *lblActivity = nullptr;
    QLabel *lblEvery = nullptr;
    QLabel *lblReturnInfo = nullptr;
    QLabel *lblBad = nullptr;
    QLabel *lblGood = nullptr;
    QLabel *picBanner = nullptr;
    QLabel *picLogo = nullptr;

    void cmdStartTesting_Click();
    void Command33_Click();
    void Command18_Click();

signals:
    // A run has begun (true) or been asked to stop (false): what the indicator Command7 shows.
    void runStateChanged(bool testing);
    // One device has been probed and reported. `status` is this probe's word ("Alive", "Dying" or
    // "Dead"; a reply from 10 to 100 ms, which leaves the Status box as it was, counts as "Alive"),
    // `message` the text written to its Message.
    void deviceTested(const QString &name, const QString &address, const QString &status,
                      const QString &message);
    // The same report with the probe's figures, for the history and the notification channels.
    void deviceReported(const monitor::DeviceResult &result);

private:
    // How the data control's Error event is met while the panel itself works the cursor.
    enum class StoreFailures
    {
        Show,
        Swallow,
        List
    };
    class QuietStore
    {
    public:
        QuietStore(frMon2 *panel, StoreFailures mode) : m_panel(panel), m_saved(panel->m_storeFailures)
        {
            panel->m_storeFailures = mode;
        }
        ~QuietStore() { m_panel->m_storeFailures = m_saved; }
        Q_DISABLE_COPY_MOVE(QuietStore)

    private:
        frMon2 *m_panel;
        StoreFailures m_saved;
    };

    // Marks the run as going for its lifetime.
    class RunningFlag
    {
    public:
        explicit RunningFlag(frMon2 *panel) : m_panel(panel) { ++panel->m_runsGoing; }
        ~RunningFlag()
        {
            if (m_panel)
                --m_panel->m_runsGoing;
        }
        Q_DISABLE_COPY_MOVE(RunningFlag)

    private:
        QPointer<frMon2> m_panel;
    };

    void datDomain_Error(int dataErr, int *response);
    void AppendStoreError(int dataErr);
    // Refuses an interval outside 0 to 86,400 seconds, keeping the previous one.
    void Combo2_Validate();
    static std::optional<double> parseInterval(const QString &text);
    QCoro::Task<> RunTests(quint64 run);
    // The wait between steps; false when the window has gone or a newer run has started.
    QCoro::Task<bool> WaitInterval(quint64 run);
    // The report after a probe; false when the window has gone or a newer run has started meanwhile.
    QCoro::Task<bool> ReportProbe(quint64 run, monitor::ProbeResult result, bool *pagerTried);
    void ReportBadAddress(const QString &address);
    QString DeviceErrorText() const;
    void ReportNoReply(quint32 status);
    void ReportErrorReply();
    void ReportGoodReply(monitor::ProbeOutcome outcome);
    double IntervalSeconds();
    void SelectDevices();
    bool HasCurrentDevice() const;
    void MoveToNextDevice();
    QString QueueMark() const;
    void AppendResult(QListWidget *list, const QString &line);
    bool RunIsCurrent(quint64 run) const { return run == m_runGeneration; }
    monitor::FailureAlarms &Alarms();

    QPushButton *Command7 = nullptr;
    monitor::FailureAlarms *m_alarms = nullptr;
    std::unique_ptr<monitor::NoFailureAlarms> m_noAlarms;
    bool m_stopRequested = false;
    int m_runsGoing = 0; // a stopped run may still be inside its wait when the next one starts
    QString m_interval;  // the last interval accepted
    quint64 m_runGeneration = 0;
    StoreFailures m_storeFailures = StoreFailures::Show;
};
