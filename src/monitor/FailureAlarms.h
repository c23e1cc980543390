#pragma once

#include <qcoro/qcorotask.h>
#include <QString>

namespace monitor {

// What the test cycle raises when a device fails. The cycle calls these at the places and in the order
// of its reports; the implementation decides what each does (the pager dialer, the error notice window,
// the error log file).
class FailureAlarms
{
public:
    virtual ~FailureAlarms() = default;
    // Opens the pager dialer if the current domain's pager switch is on, to page about the device at
    // `failedAddress`; completes when the first dialling of a newly opened dialer has ended (at once
    // when nothing is dialled). True when the page is done with (the modem answered "OK", the person
    // cancelled, or nothing was to be dialled); false when a dialling failed (no modem, no "OK", a
    // failure reply), so that a later failure may page again.
    virtual QCoro::Task<bool> pagerTrigger(QString failedAddress) = 0;
    // Shows the error notice for the device (an open notice keeps its earlier device name).
    virtual void showErrorNotice(const QString &deviceName) = 0;
    // The notice of the parallel schedule, where failures come many at a time: one window that shows
    // the newest failure and how many others came since it was last closed. By default the same as
    // showErrorNotice.
    virtual void showNewestErrorNotice(const QString &deviceName) { showErrorNotice(deviceName); }
    // Replaces ERRLOG.LOG with the report of this failure.
    virtual void writeErrorLog(const QString &lastFailureText) = 0;
};

// Raises nothing; the monitor uses it until real alarms are handed in.
class NoFailureAlarms final : public FailureAlarms
{
public:
    QCoro::Task<bool> pagerTrigger(QString) override { co_return true; }
    void showErrorNotice(const QString &) override {}
    void writeErrorLog(const QString &) override {}
};

// The current domain's pager settings as the editor panel's bound boxes show them at this moment.
struct PagerSettings
{
    bool dialPager = false; // the "Dial Pager" box is checked
    QString pagerName;      // PagerName box
    QString pagerNumber;    // PagerNumber box
    QString comPort;        // ComPort box
    QString deviceAddress;  // appended to the pager number: the failed device's address (the editor's
                            // own device address box when the editor panel's Test Pager dials)
};

// Handed in by the window that owns the editor panel.
class PagerSettingsSource
{
public:
    virtual ~PagerSettingsSource() = default;
    virtual PagerSettings pagerSettings() const = 0;
};

} // namespace monitor
