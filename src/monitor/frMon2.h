#pragma once

#include "monitor/DeviceResult.h"
#include "monitor/EchoProbe.h"
#include "monitor/FailureAlarms.h"
#include "monitor/MonitorEngine.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace store {
class DataControl;
}

// The monitor panel: the device under test, the run's activity, the interval, the two result lists,
// the start, stop and reload buttons. The run itself is the engine's (monitor::MonitorEngine); the panel
// shows what it reports, passes on Start, Stop and Reload, and its navigator moves the engine's device
// cursor. It lives in the main child window's work area; the main window hands in its state indicator
// Command7.
class frMon2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frMon2)

public:
    explicit frMon2(QPushButton *Command7, QWidget *parent = nullptr);
    ~frMon2() override;

    // Not owned; nullptr restores alarms that raise nothing.
    void setFailureAlarms(monitor::FailureAlarms *alarms);

    // The monitor engine the panel drives; the panel owns it.
    monitor::MonitorEngine *engine() const { return m_engine; }

    bool StopRequested() const;
    void setStopRequested(bool requested);

    // The program's settings (QSettings) of the parallel schedule.
    static constexpr char ParallelSetting[] = "monitor/probeInParallel";
    static constexpr char ParallelLimitSetting[] = "monitor/probesInFlight";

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
    QCheckBox *chkParallel = nullptr; // "Probe devices in parallel"
    QLabel *lblPass = nullptr;        // the parallel schedule's pass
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
    // What the monitor tells beside its alarms: Down, Up, Unreachable, Flapping, quiet times.
    void deviceEvent(const monitor::NotifyEvent &event);

private:
    void datDomain_Error(int dataErr, int *response);
    void chkParallel_Toggled(bool checked);
    // Refuses an interval outside 0 to 86,400 seconds, keeping the previous one.
    void Combo2_Validate();
    static std::optional<double> parseInterval(const QString &text);
    double IntervalSeconds();
    void engine_RunStateChanged(bool testing);
    void engine_PassChanged();
    void AppendResult(QListWidget *list, const QString &line);

    QPushButton *Command7 = nullptr;
    monitor::MonitorEngine *m_engine = nullptr;
    QString m_interval; // the last interval accepted
};
