#pragma once

#include "RecordForm.h"

#include <QPointer>

class QCheckBox;
class QPlainTextEdit;
class frWatch;

// The Device Details form: every column of a device, one row each, over the whole Domain1 table. It
// belongs to the main frame window and opens on the table's first device.
class frmDeviceInfo final : public editors::RecordForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDeviceInfo)

public:
    explicit frmDeviceInfo(QWidget *mainFrame = nullptr);

    QWidget *txtFields[16] = {}; // QLineEdit, but row 10 is a QPlainTextEdit and row 11 a QCheckBox
    QLabel *lblLabels[16] = {};
    QPushButton *cmdWatch = nullptr; // &Watch..., in the strip after Close

    void cmdWatch_Click();
    // The Watch window of the device shown, once opened (it follows the form's current device).
    frWatch *watchWindow() const;

protected:
    void cmdClose_Click() override;

private:
    QPointer<QWidget> m_mainFrame;
    QPointer<frWatch> m_watch;
};
