#include "frDeviceInfo.h"

#include "DeviceFrameFields.h"
#include "frDetails.h"
#include "frWatch.h"
#include "RecordForms.h"

using namespace editors::deviceframe;

using namespace editors::deviceframe::grid;

namespace {
constexpr int ButtonHeight = 30;
} // namespace

frDeviceInfo::frDeviceInfo(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("frDeviceInfo"));
    setAccessibleName(QStringLiteral("Device Information"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setFrameBackground(this);

    datDeviceInfo = new store::DataControl(this);
    datDeviceInfo->setObjectName(QStringLiteral("datDeviceInfo"));
    datDeviceInfo->setRecordSource(QStringLiteral("Domain1"));
    datDeviceInfo->setCaption(QStringLiteral("Device Information"));
    datDeviceInfo->setGeometry(64, 62, 380, 24);

    // The name and the address at the top, framed by two empty bordered labels.
    lblNameFrame = new QLabel(this);
    lblNameFrame->setObjectName(QStringLiteral("lblNameFrame"));
    lblNameFrame->setGeometry(6, 6, 52, 52);
    lblAddressFrame = new QLabel(this);
    lblAddressFrame->setObjectName(QStringLiteral("lblAddressFrame"));
    lblAddressFrame->setGeometry(450, 6, 88, 52);
    for (QLabel *frame : {lblNameFrame, lblAddressFrame}) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setAccessibleName(QStringLiteral("Frame"));
    }
    txtFields[0] = boundBox(this, datDeviceInfo, 0, QStringLiteral("DeviceName"), 255, QRect(64, 6, 380, 30));
    styleNameBox(txtFields[0]);
    txtFields[1] = boundBox(this, datDeviceInfo, 1, QStringLiteral("DeviceIP"), 20, QRect(64, 38, 380, 20));
    styleAddressBox(txtFields[1]);

    // The Help button sits at the right end of the Type box's row.
    placeFields(this, datDeviceInfo,
                {{2, "Type:", "DeviceType", 50, 0, false, 44},
                 {3, "MFG:", "DeviceMFG", 50, 1, false},
                 {4, "Make:", "DeviceMake", 50, 2, false},
                 {5, "Model:", "DeviceModel", 50, 3, false},
                 {6, "Ser#:", "DeviceSer", 50, 4, false},
                 {7, "Date:", "DeviceYear", 50, 5, false},
                 {8, "Location:", "DeviceLocation", 50, 6, false},
                 {9, "Description:", "Description", 50, 0, true},
                 {14, "Function:", "DeviceFunction", 50, 1, true},
                 {13, "In Test Que:", "InTestQue", 10, 2, true}},
                txtFields, lblLabels);

    chkFields11 = new QCheckBox(this);
    chkFields11->setObjectName(QStringLiteral("chkFields(11)"));
    chkFields11->setGeometry(row(RightBoxX, 3, RightBoxWidth));
    datDeviceInfo->bind(chkFields11, QStringLiteral("Checked"));
    auto *checkedLabel = new QLabel(QStringLiteral("Checked:"), this);
    checkedLabel->setObjectName(QStringLiteral("lblLabels(11)"));
    checkedLabel->setGeometry(row(RightLabelX, 3, RightLabelWidth));
    checkedLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    checkedLabel->setBuddy(chkFields11);
    chkFields11->setAccessibleName(QStringLiteral("Checked:"));
    lblLabels[11] = checkedLabel;

    QLabel *commentsLabel = nullptr;
    Comments = commentsBox(this, datDeviceInfo, 10,
                           QRect(RightLabelX, RowTop + 5 * RowPitch, RightBoxX + RightBoxWidth - RightLabelX,
                                 2 * RowPitch + RowHeight - 4),
                           QStringLiteral("Comments:"), row(RightLabelX, 4, RightLabelWidth), &commentsLabel);
    lblLabels[10] = commentsLabel;

    auto button = [this](const char *name, const QString &caption, const QRect &rect) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(rect);
        b->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        return b;
    };
    Command24 = button("Command24", QStringLiteral("Help"), row(LeftBoxX + LeftBoxWidth - 40, 0, 40));
    Command25 =
        button("Command25", QStringLiteral("&Login Info"), QRect(ButtonX, RowTop, ButtonWidth, ButtonHeight));
    Command26 = button("Command26", QStringLiteral("&Details"),
                       QRect(ButtonX, RowTop + 40, ButtonWidth, ButtonHeight));
    Command23 = button("Command23", QStringLiteral("&Update"),
                       QRect(ButtonX, RowTop + 80, ButtonWidth, ButtonHeight));
    Command22 = button("Command22", QStringLiteral("&Close"),
                       QRect(ButtonX, RowTop + 120, ButtonWidth, ButtonHeight));
    // Below the original column, so that no other control moves.
    cmdWatch = button("cmdWatch", QStringLiteral("&Watch..."),
                      QRect(ButtonX, RowTop + 160, ButtonWidth, ButtonHeight));

    connect(Command22, &QPushButton::clicked, this, &frDeviceInfo::Command22_Click);
    connect(Command23, &QPushButton::clicked, this, &frDeviceInfo::Command23_Click);
    connect(Command24, &QPushButton::clicked, this, &frDeviceInfo::Command24_Click);
    connect(Command25, &QPushButton::clicked, this, &frDeviceInfo::Command25_Click);
    connect(Command26, &QPushButton::clicked, this, &frDeviceInfo::Command26_Click);
    connect(cmdWatch, &QPushButton::clicked, this, &frDeviceInfo::cmdWatch_Click);
}

frDeviceInfo::~frDeviceInfo() = default;

void frDeviceInfo::setDetailsFrame(frDetails *details)
{
    m_details = details;
}

void frDeviceInfo::setWatchFrame(frWatch *watch)
{
    m_watch = watch;
}

void frDeviceInfo::Command22_Click()
{
    hide();
}

void frDeviceInfo::Command23_Click()
{
    // One row forward saves the shown device's edits, one row back returns to it; on the last device
    // the forward step reaches the end without failing.
    store::Recordset *set = datDeviceInfo->recordset();
    if (set->RecordCount() == 0)
        return; // nothing shown, nothing to save
    if (set->MoveNext() && set->MovePrevious())
        return;
    // The fallback leaves no current row: the fields go blank until the next move.
    set->MoveFirst();
    set->MovePrevious();
}

void frDeviceInfo::Command24_Click()
{
    editors::showDeviceDetailsForm(window());
}

void frDeviceInfo::Command25_Click()
{
    editors::showLoginInfoForm(window(), txtFields[0]->text());
}

void frDeviceInfo::Command26_Click()
{
    if (!m_details)
        return;
    m_details->show();
    m_details->raise();
}

void frDeviceInfo::cmdWatch_Click()
{
    if (!m_watch)
        return;
    m_watch->show();
    m_watch->raise();
}
