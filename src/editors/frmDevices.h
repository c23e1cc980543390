#pragma once

#include "RecordForm.h"

class QPlainTextEdit;

// The device type form: the Devices table row by row, the current type shown again in the grid below.
class frmDevices final : public editors::RecordForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDevices)

public:
    explicit frmDevices(QWidget *parent = nullptr);

    QLineEdit *txtDeviceName = nullptr;    // txtFields(0)
    QPlainTextEdit *txtComments = nullptr; // txtFields(1)
    QLineEdit *txtPubID = nullptr;         // txtFields(2), disabled: the store numbers new types itself
    QLabel *lblLabels[3] = {};

protected:
    void refreshDetail() override;
};
