#pragma once

#include <functional>
#include <QtGlobal>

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
// "Import Devices" into the inventory file `inventory`; the devices get the type `currentType` (the one
// the viewer shows, 0: none) unless the person picks another. `imported` runs after devices went in.
void showImportWindow(QWidget *parent, const QString &inventory, qint64 currentType,
                      std::function<void()> imported);
// "Export Devices" of the inventory file `inventory`, all or those of one type (`currentType` at first).
void showExportWindow(QWidget *parent, const QString &inventory, qint64 currentType);

} // namespace editors
