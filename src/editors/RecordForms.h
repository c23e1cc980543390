#pragma once

class QString;
class QWidget;

// The record forms open through these calls, so that the main window, the editor panel and the
// device frame need not know the forms' classes. Each call shows its form modeless; a form that is
// already open comes to the front.
namespace editors {

// The domain record form frmDomainInfo.
void showDomainRecordForm(QWidget *parent);
// The device type form frmDevices.
void showDeviceTypeForm(QWidget *parent);
// The Device Details form frmDeviceInfo, a child window of the main frame window.
void showDeviceDetailsForm(QWidget *mainFrame);
// The Login Information form frmLoginInfo, on the device whose name the device frame shows.
void showLoginInfoForm(QWidget *parent, const QString &deviceName);

} // namespace editors
