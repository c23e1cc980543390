#pragma once

#include "monitor/FailureAlarms.h"
#include "monitor/MonitorEngine.h"
#include "store/DataControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// The editor panel: the editor's own current device (datEdit), the current device type (datDevices)
// and the current domain's settings (the main window's domain cursor), all as bound fields, with the
// buttons that add, delete, refresh and search them. The monitor and the pager dialer read the domain's
// pager settings, and the parallel schedule the domain's interval and time-out, from its boxes.
class frEdit final : public QWidget, public monitor::PagerSettingsSource, public monitor::DomainTimingSource
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frEdit)

public:
    explicit frEdit(store::DataControl *datDomainInfo, QWidget *parent = nullptr);
    ~frEdit() override;

    monitor::PagerSettings pagerSettings() const override;
    monitor::DomainTiming domainTiming() const override;
    // The device Status box; the monitor's queue check writes "Not Tested" here.
    void setEditorStatus(const QString &text);

    store::DataControl *domainCursor() const { return m_datDomainInfo; }

    // --- controls ---
    QLabel *Image1 = nullptr; // the banner

    QLabel *lblDeviceName = nullptr;
    QLineEdit *Text1 = nullptr;
    QLabel *lblDeviceIP = nullptr;
    QLineEdit *Text2 = nullptr;
    QLabel *lblInTestQue = nullptr;
    QComboBox *Combo1 = nullptr;
    QLabel *lblComPort = nullptr;
    QComboBox *txtComPort = nullptr;
    QLabel *lblPagerName = nullptr;
    QLineEdit *txtPagerName = nullptr;
    QLabel *lblPagerNumber = nullptr;
    QLineEdit *txtPagerNumber = nullptr;
    QCheckBox *chkPagerOption = nullptr;
    QPushButton *cmdTestPager = nullptr;
    QLabel *lblStatus = nullptr;
    QLineEdit *Text4 = nullptr;
    QLabel *lblType = nullptr;
    QLineEdit *Text5 = nullptr;
    QPushButton *cmdEditType = nullptr;
    QLabel *lblCycle = nullptr;
    QLineEdit *txtCycle = nullptr;
    QLabel *lblCycleUnit = nullptr;
    QLabel *lblFunction = nullptr;
    QLineEdit *Text3 = nullptr;
    QLabel *lblMessage = nullptr;
    QLineEdit *Text8 = nullptr;

    store::DataControl *datEdit = nullptr;    // the editor's device cursor, navigator "Device Information"
    store::DataControl *datDevices = nullptr; // the type cursor, small navigator "Device Settings"

    QLabel *lblDeviceID = nullptr;
    QLabel *Label18 = nullptr;
    QLabel *lblTypeName = nullptr;
    QLineEdit *Text10 = nullptr;
    QLabel *lblPingTO = nullptr;
    QLineEdit *txtPingTO = nullptr;
    QLabel *lblPingTOUnit = nullptr;
    QLabel *lblDomainName = nullptr;
    QLineEdit *txtDomainName = nullptr;
    QLabel *lblLogDays = nullptr;
    QLineEdit *txtLogDays = nullptr;
    QLabel *lblLogDaysUnit = nullptr;
    QCheckBox *Check1 = nullptr;
    QLabel *lblLogPath = nullptr;
    QLineEdit *txtLogPath = nullptr;
    QPushButton *cmdBrowseLog = nullptr;

    QPushButton *cmdAddDevice = nullptr;
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdSearch = nullptr;
    QPushButton *Command12 = nullptr;

    QPushButton *cmdAddDomain = nullptr;
    QPushButton *Command20 = nullptr;
    QPushButton *Command19 = nullptr;
    QPushButton *cmdSaveSettings = nullptr;
    QPushButton *Command21 = nullptr;

    // --- handlers ---
    void cmdTestPager_Click();
    void cmdEditType_Click();
    void cmdAddDevice_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdSearch_Click();
    void Command12_Click();
    void cmdBrowseLog_Click();
    void cmdAddDomain_Click();
    void Command20_Click();
    void Command19_Click();
    void cmdSaveSettings_Click();
    void Command21_Click();
    void Combo1_Click(int index);

signals:
    // A choice in the In Test Que box: the view mode for both device lists (0 large icons, 1 small).
    void viewModeChosen(int mode);
    // Type Edit and the device row's Edit: open the device type form.
    void deviceTypeFormRequested();
    // The domain row's Edit: open the domain record form.
    void domainFormRequested();

private:
    void setUpControls();
    void bindFields();

    store::DataControl *m_datDomainInfo;
};
