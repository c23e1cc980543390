#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

namespace monitor {

// What the test cycle raises when a device fails. The cycle calls these at the places and in the order
// of its reports; the implementation decides what each does (the pager dialer, the error notice window,
// the error log file).
class FailureAlarms
{
public:
    virtual ~FailureAlarms() = default;
    // Opens the pager dialer if the current domain's pager switch is on; completes when the first
    // dialling of a newly opened dialer has ended (at once when nothing is dialled).
    virtual QCoro::Task<> pagerTrigger() = 0;
    // Shows the error notice for the device (an open notice keeps its earlier device name).
    virtual void showErrorNotice(const QString &deviceName) = 0;
    // Replaces ERRLOG.LOG with the report of this failure.
    virtual void writeErrorLog(const QString &lastFailureText) = 0;
};

// Raises nothing; the monitor uses it until real alarms are handed in.
class NoFailureAlarms final : public FailureAlarms
{
public:
    QCoro::Task<> pagerTrigger() override { co_return; }
    void showErrorNotice(const QString &) override {}
    void writeErrorLog(const QString &) override {}
};

// The current domain's pager settings as the editor panel's bound boxes show them at this moment.
struct PagerSettings
{
    bool dialPager = false;  // the "Dial Pager" box is checked
    QString pagerName;       // PagerName box
    QString pagerNumber;     // PagerNumber box
    QString comPort;         // ComPort box
    QString deviceAddress;   // the editor's own current device address box (DeviceIP)
};

// Handed in by the window that owns the editor panel.
class PagerSettingsSource
{
public:
    virtual ~PagerSettingsSource() = default;
    virtual PagerSettings pagerSettings() const = 0;
};

} // namespace monitor
