#include "frDetails.h"

#include "DeviceFrameFields.h"

using namespace editors::deviceframe;

using namespace editors::deviceframe::grid;

frDetails::frDetails(store::DataControl *datDeviceInfo, QWidget *parent)
    : QGroupBox(QStringLiteral("Details"), parent)
{
    setObjectName(QStringLiteral("frDetails"));
    setAccessibleName(QStringLiteral("Details"));
    setFrameBackground(this);

    txtFields[11] =
        boundBox(this, datDeviceInfo, 11, QStringLiteral("DeviceName"), 255, QRect(64, 20, 380, 30));
    styleNameBox(txtFields[11]);
    txtFields[12] = boundBox(this, datDeviceInfo, 12, QStringLiteral("DeviceIP"), 20, QRect(64, 52, 380, 20));
    styleAddressBox(txtFields[12]);

    placeFields(this, datDeviceInfo,
                {{15, "User Name:", "UserName", 50, 0, false},
                 {16, "Department:", "UserDept", 50, 1, false},
                 {17, "Title:", "UserTitle", 50, 2, false},
                 {18, "Phone:", "UserPhone", 50, 3, false},
                 {21, "Fax:", "UserFax", 50, 4, false},
                 {19, "E-Mail:", "UserEmail", 50, 5, false},
                 {20, "JackID:", "JackID", 50, 6, false},
                 {22, "Description:", "Description", 50, 0, true},
                 {25, "Termserver:", "DeviceFunction", 50, 1, true},
                 {24, "Setup Info:", "InTestQue", 10, 2, true}},
                txtFields, lblLabels);
    QLabel *commentsLabel = nullptr;
    Comments = commentsBox(
        this, datDeviceInfo, 23,
        QRect(RightLabelX, RowTop + 4 * RowPitch, RightBoxX + RightBoxWidth - RightLabelX, 3 * RowPitch - 4),
        QStringLiteral("Comments:"), row(RightLabelX, 3, RightLabelWidth), &commentsLabel);
    lblLabels[23] = commentsLabel;

    Command28 = new QPushButton(QStringLiteral("&Done"), this);
    Command28->setObjectName(QStringLiteral("Command28"));
    Command28->setGeometry(ButtonX, RowTop, ButtonWidth, 100);
    Command28->setAccessibleName(QStringLiteral("Done"));
    connect(Command28, &QPushButton::clicked, this, &frDetails::Command28_Click);

    // The details cursor: a small navigator; no box of the frame is bound to it.
    Data1 = new store::DataControl(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->setRecordSource(QStringLiteral("Domain1"));
    Data1->setCaption(QStringLiteral("Device Information"));
    Data1->setGeometry(6, RowTop + 7 * RowPitch + 4, 224, 22);
    QFont small = Data1->font();
    small.setPixelSize(10);
    Data1->setFont(small);
}

frDetails::~frDetails() = default;

void frDetails::Command28_Click()
{
    hide();
}
