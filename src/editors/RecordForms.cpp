#include "RecordForms.h"

#include "frmDeviceInfo.h"
#include "frmDevices.h"
#include "frmDomainInfo.h"
#include "frmExport.h"
#include "frmImport.h"
#include "frmLoginInfo.h"

#include <QPointer>

namespace editors {

namespace {

// Shows the window kept in `slot`, making it first if it is not open; an open one comes to the front.
template <typename Form, typename Make> void showOnce(QPointer<Form> &slot, Make make)
{
    // A form that was closed may wait a moment for its deletion: it is gone all the same.
    if (!slot || slot->isHidden())
        slot = make();
    slot->show();
    slot->raise();
    slot->activateWindow();
}

} // namespace

void showDomainRecordForm(QWidget *parent)
{
    static QPointer<frmDomainInfo> open;
    showOnce(open, [parent] { return new frmDomainInfo(parent); });
}

void showDeviceTypeForm(QWidget *parent)
{
    static QPointer<frmDevices> open;
    showOnce(open, [parent] { return new frmDevices(parent); });
}

void showDeviceDetailsForm(QWidget *mainFrame)
{
    static QPointer<frmDeviceInfo> open;
    showOnce(open, [mainFrame] { return new frmDeviceInfo(mainFrame); });
}

void showLoginInfoForm(QWidget *parent, const QString &deviceName)
{
    // The device is chosen when the form is made: an open form stays on the device it was opened for.
    static QPointer<frmLoginInfo> open;
    showOnce(open, [parent, deviceName] { return new frmLoginInfo(deviceName, parent); });
}

void showImportWindow(QWidget *parent, const QString &inventory, qint64 currentType,
                      std::function<void()> imported)
{
    static QPointer<frmImport> open;
    showOnce(open, [&] {
        auto *window = new frmImport(inventory, currentType, parent);
        QObject::connect(window, &frmImport::imported, window, [imported](int) {
            if (imported)
                imported();
        });
        return window;
    });
}

void showExportWindow(QWidget *parent, const QString &inventory, qint64 currentType)
{
    static QPointer<frmExport> open;
    showOnce(open, [&] { return new frmExport(inventory, currentType, parent); });
}

} // namespace editors
