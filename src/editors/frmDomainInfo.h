#pragma once

#include "RecordForm.h"

class QCheckBox;

// The domain record form: the DomainInfo table row by row, with every row of the current row's name
// in the grid below.
class frmDomainInfo final : public editors::RecordForm
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDomainInfo)

public:
    explicit frmDomainInfo(QWidget *parent = nullptr);

    QLineEdit *txtFields[11] = {}; // 0-2, 4-7, 9, 10 (3 is the check box, 8 is not used)
    QCheckBox *chkFields[4] = {};  // 3
    QLabel *lblLabels[11] = {};
    QLabel *Label2 = nullptr;
    QPushButton *Command1 = nullptr; // Browse beside Logfile Path
    QPushButton *Command2 = nullptr; // Browse beside DataBase

    void Command1_Click();
    void Command2_Click();

protected:
    void refreshDetail() override;
};
