#include "frEdit.h"

#include "monitor/DIALER.h"
#include "PictureButton.h"
#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "platform/Twips.h"
#include "RecordCommands.h"

#include <QPalette>

using platform::px;

namespace {

// Grid of the panel, in pixels: three columns of label + box, rows 28 pixels apart.
constexpr int Margin = 6;
constexpr int ColumnPitch = 178;
constexpr int LabelWidth = 86;
constexpr int BoxWidth = 86;
constexpr int RowHeight = 22;
constexpr int BannerHeight = 40;

int columnX(int column)
{
    return Margin + column * ColumnPitch;
}
int boxX(int column)
{
    return columnX(column) + LabelWidth + 2;
}
int rowY(int row)
{
    // Rows 0-3 hold the device and pager boxes, the device navigator sits between rows 3 and 4.
    return row < 4 ? BannerHeight + 10 + row * 28 : BannerHeight + 10 + 4 * 28 + 38 + (row - 4) * 28;
}
constexpr int NavigatorY = BannerHeight + 10 + 4 * 28 + 4;
constexpr int ButtonRowY = BannerHeight + 10 + 7 * 28 + 38 + 8;
constexpr int ButtonHeight = 36;
constexpr int ButtonWidth = 64;
constexpr int ButtonGap = 4;
constexpr int FirstButtonX = 200;

} // namespace

frEdit::frEdit(store::DataControl *datDomainInfo, QWidget *parent)
    : QWidget(parent), m_datDomainInfo(datDomainInfo)
{
    setObjectName(QStringLiteral("frEdit"));
    setUpControls();
    bindFields();
}

frEdit::~frEdit() = default;

void frEdit::setUpControls()
{
    resize(px(8175), px(6015));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    QFont panelFont = font();
    panelFont.setPixelSize(11);
    setFont(panelFont);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, width(), BannerHeight);
    Image1->setPixmap(editors::bannerPicture(QStringLiteral("Editor"), Image1->size()));
    Image1->setAccessibleName(QStringLiteral("Editor"));

    auto label = [this](QLabel *&member, const char *name, const QString &caption, int x, int y, int w) {
        member = new QLabel(caption, this);
        member->setObjectName(QLatin1String(name));
        member->setGeometry(x, y, w, RowHeight);
        member->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    };
    auto lineEdit = [this](QLineEdit *&member, const char *name, QLabel *caption, int x, int y, int w) {
        member = new QLineEdit(this);
        member->setObjectName(QLatin1String(name));
        member->setGeometry(x, y, w, RowHeight);
        member->setAccessibleName(caption->text());
        caption->setBuddy(member);
    };
    auto unit = [this](QLabel *&member, const char *name, const QString &caption, int x, int y) {
        member = new QLabel(caption, this);
        member->setObjectName(QLatin1String(name));
        member->setGeometry(x, y, 54, RowHeight);
        member->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    };
    constexpr int ShortBox = 30;

    // Row 0: the device's name, address and queue switch.
    label(lblDeviceName, "lblDeviceName", QStringLiteral("Device Name:"), columnX(0), rowY(0), LabelWidth);
    lineEdit(Text1, "Text1", lblDeviceName, boxX(0), rowY(0), BoxWidth);
    Text1->setAlignment(Qt::AlignCenter);
    label(lblDeviceIP, "lblDeviceIP", QStringLiteral("Device IP:"), columnX(1), rowY(0), LabelWidth);
    lineEdit(Text2, "Text2", lblDeviceIP, boxX(1), rowY(0), BoxWidth);
    Text2->setAlignment(Qt::AlignCenter);
    label(lblInTestQue, "lblInTestQue", QStringLiteral("In Test Que:"), columnX(2), rowY(0), LabelWidth);
    Combo1 = new QComboBox(this);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->addItems({QStringLiteral("No"), QStringLiteral("Yes")});
    Combo1->setGeometry(boxX(2), rowY(0), BoxWidth, RowHeight);
    Combo1->setAccessibleName(lblInTestQue->text());
    lblInTestQue->setBuddy(Combo1);

    // Row 1: the domain's pager.
    label(lblComPort, "lblComPort", QStringLiteral("Port:"), columnX(0), rowY(1), LabelWidth);
    txtComPort = new QComboBox(this);
    txtComPort->setObjectName(QStringLiteral("txtComPort"));
    txtComPort->setEditable(true);
    txtComPort->setInsertPolicy(QComboBox::NoInsert);
    txtComPort->setGeometry(boxX(0), rowY(1), ShortBox + 16, RowHeight);
    txtComPort->setAccessibleName(lblComPort->text());
    lblComPort->setBuddy(txtComPort);
    label(lblPagerName, "lblPagerName", QStringLiteral("Pager Name:"), columnX(1), rowY(1), LabelWidth);
    lineEdit(txtPagerName, "txtPagerName", lblPagerName, boxX(1), rowY(1), BoxWidth);
    label(lblPagerNumber, "lblPagerNumber", QStringLiteral("Pager #:"), columnX(2), rowY(1), LabelWidth);
    lineEdit(txtPagerNumber, "txtPagerNumber", lblPagerNumber, boxX(2), rowY(1), BoxWidth);
    txtPagerNumber->setEnabled(false);

    // Row 2: pager switch and test, the device's status and type number.
    chkPagerOption = new QCheckBox(QStringLiteral("Dial Pager"), this);
    chkPagerOption->setObjectName(QStringLiteral("chkPagerOption"));
    chkPagerOption->setGeometry(columnX(0) + 4, rowY(2), LabelWidth - 2, RowHeight);
    chkPagerOption->setAccessibleName(chkPagerOption->text());
    cmdTestPager = editors::makePictureButton(QStringLiteral("cmdTestPager"), QStringLiteral("Test Pager"),
                                              QRect(boxX(0), rowY(2), BoxWidth, RowHeight), this);
    label(lblStatus, "lblStatus", QStringLiteral("Status:"), columnX(1), rowY(2), LabelWidth);
    lineEdit(Text4, "Text4", lblStatus, boxX(1), rowY(2), BoxWidth);
    Text4->setEnabled(false);
    label(lblType, "lblType", QStringLiteral("Type:"), columnX(2), rowY(2), LabelWidth);
    lineEdit(Text5, "Text5", lblType, boxX(2), rowY(2), 28);
    cmdEditType = editors::makePictureButton(QStringLiteral("cmdEditType"), QStringLiteral("Type Edit"),
                                             QRect(boxX(2) + 32, rowY(2), BoxWidth - 32, RowHeight), this);

    // Row 3: the domain's cycle, the device's function and last message.
    label(lblCycle, "lblCycle", QStringLiteral("Test every:"), columnX(0), rowY(3), LabelWidth);
    lineEdit(txtCycle, "txtCycle", lblCycle, boxX(0), rowY(3), ShortBox);
    unit(lblCycleUnit, "lblCycleUnit", QStringLiteral("(seconds)"), boxX(0) + ShortBox + 4, rowY(3));
    label(lblFunction, "lblFunction", QStringLiteral("Function:"), columnX(1), rowY(3), LabelWidth);
    lineEdit(Text3, "Text3", lblFunction, boxX(1), rowY(3), BoxWidth);
    label(lblMessage, "lblMessage", QStringLiteral("Last Message:"), columnX(2), rowY(3), LabelWidth);
    lineEdit(Text8, "Text8", lblMessage, boxX(2), rowY(3), BoxWidth);
    Text8->setEnabled(false);

    // The device navigator runs across the middle of the panel.
    datEdit = new store::DataControl(this);
    datEdit->setObjectName(QStringLiteral("datEdit"));
    datEdit->setRecordSource(QStringLiteral("Domain1"));
    datEdit->setCaption(QStringLiteral("Device Information"));
    datEdit->setAccessibleName(datEdit->caption());
    datEdit->setGeometry(Margin, NavigatorY, width() - 2 * Margin, 24);

    // Row 4: the device type, the domain's time-out.
    label(lblDeviceID, "lblDeviceID", QStringLiteral("Device ID:"), columnX(0), rowY(4), LabelWidth);
    Label18 = new QLabel(this);
    Label18->setObjectName(QStringLiteral("Label18"));
    Label18->setGeometry(boxX(0), rowY(4), ShortBox, RowHeight);
    Label18->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label18->setAlignment(Qt::AlignCenter);
    Label18->setEnabled(false); // greyed: the number is looked up here, not typed
    Label18->setAccessibleName(lblDeviceID->text());
    lblDeviceID->setBuddy(Label18);
    label(lblTypeName, "lblTypeName", QStringLiteral("Type:"), columnX(1), rowY(4), LabelWidth);
    lineEdit(Text10, "Text10", lblTypeName, boxX(1), rowY(4), BoxWidth);
    label(lblPingTO, "lblPingTO", QStringLiteral("Time Out after:"), columnX(2), rowY(4), LabelWidth);
    lineEdit(txtPingTO, "txtPingTO", lblPingTO, boxX(2), rowY(4), 30);
    unit(lblPingTOUnit, "lblPingTOUnit", QStringLiteral("(seconds)"), boxX(2) + 34, rowY(4));

    // Row 5: the domain's name and log keeping.
    label(lblDomainName, "lblDomainName", QStringLiteral("Domain Name:"), columnX(0), rowY(5), LabelWidth);
    lineEdit(txtDomainName, "txtDomainName", lblDomainName, boxX(0), rowY(5), BoxWidth);
    label(lblLogDays, "lblLogDays", QStringLiteral("Keep LogFile:"), columnX(1), rowY(5), LabelWidth);
    lineEdit(txtLogDays, "txtLogDays", lblLogDays, boxX(1), rowY(5), ShortBox);
    unit(lblLogDaysUnit, "lblLogDaysUnit", QStringLiteral("(days)"), boxX(1) + ShortBox + 4, rowY(5));
    Check1 = new QCheckBox(QStringLiteral("Enabled"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(boxX(2), rowY(5), BoxWidth, RowHeight);
    Check1->setAccessibleName(Check1->text());

    // Row 6: the log file path.
    label(lblLogPath, "lblLogPath", QStringLiteral("LogFile Path:"), columnX(0), rowY(6), LabelWidth);
    lineEdit(txtLogPath, "txtLogPath", lblLogPath, boxX(0), rowY(6), boxX(2) + 28 - boxX(0));
    cmdBrowseLog = editors::makePictureButton(QStringLiteral("cmdBrowseLog"), QStringLiteral("Browse"),
                                              QRect(boxX(2) + 32, rowY(6), BoxWidth - 32, RowHeight), this);

    // The two button rows: devices above, domains below; the type navigator at the left of the first.
    datDevices = new store::DataControl(this);
    datDevices->setObjectName(QStringLiteral("datDevices"));
    datDevices->setRecordSource(QStringLiteral("Devices"));
    datDevices->setCaption(QStringLiteral("Device Settings"));
    datDevices->setAccessibleName(datDevices->caption());
    datDevices->setGeometry(Margin, ButtonRowY + 6, FirstButtonX - Margin - 6, 24);
    QFont smallFont = datDevices->font();
    smallFont.setPixelSize(10);
    datDevices->setFont(smallFont);

    auto buttonRect = [&](int row, int index) {
        return QRect(FirstButtonX + index * (ButtonWidth + ButtonGap), ButtonRowY + row * (ButtonHeight + 8),
                     ButtonWidth, ButtonHeight);
    };
    cmdAddDevice = editors::makePictureButton(QStringLiteral("cmdAddDevice"), QStringLiteral("Add Device"),
                                              buttonRect(0, 0), this);
    cmdDelete = editors::makePictureButton(QStringLiteral("cmdDelete"), QStringLiteral("Delete"),
                                           buttonRect(0, 1), this);
    cmdRefresh = editors::makePictureButton(QStringLiteral("cmdRefresh"), QStringLiteral("Refresh"),
                                            buttonRect(0, 2), this);
    cmdSearch = editors::makePictureButton(QStringLiteral("cmdSearch"), QStringLiteral("Search"),
                                           buttonRect(0, 3), this);
    Command12 = editors::makePictureButton(QStringLiteral("Command12"), QStringLiteral("Edit"),
                                           buttonRect(0, 4), this);
    cmdAddDomain = editors::makePictureButton(QStringLiteral("cmdAddDomain"), QStringLiteral("Add Domain"),
                                              buttonRect(1, 0), this);
    Command20 = editors::makePictureButton(QStringLiteral("Command20"), QStringLiteral("Delete"),
                                           buttonRect(1, 1), this);
    Command19 = editors::makePictureButton(QStringLiteral("Command19"), QStringLiteral("Refresh"),
                                           buttonRect(1, 2), this);
    cmdSaveSettings = editors::makePictureButton(QStringLiteral("cmdSaveSettings"),
                                                 QStringLiteral("Save Info"), buttonRect(1, 3), this);
    Command21 = editors::makePictureButton(QStringLiteral("Command21"), QStringLiteral("Edit"),
                                           buttonRect(1, 4), this);

    connect(cmdTestPager, &QPushButton::clicked, this, &frEdit::cmdTestPager_Click);
    connect(cmdEditType, &QPushButton::clicked, this, &frEdit::cmdEditType_Click);
    connect(cmdAddDevice, &QPushButton::clicked, this, &frEdit::cmdAddDevice_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frEdit::cmdDelete_Click);
    connect(cmdRefresh, &QPushButton::clicked, this, &frEdit::cmdRefresh_Click);
    connect(cmdSearch, &QPushButton::clicked, this, &frEdit::cmdSearch_Click);
    connect(Command12, &QPushButton::clicked, this, &frEdit::Command12_Click);
    connect(cmdBrowseLog, &QPushButton::clicked, this, &frEdit::cmdBrowseLog_Click);
    connect(cmdAddDomain, &QPushButton::clicked, this, &frEdit::cmdAddDomain_Click);
    connect(Command20, &QPushButton::clicked, this, &frEdit::Command20_Click);
    connect(Command19, &QPushButton::clicked, this, &frEdit::Command19_Click);
    connect(cmdSaveSettings, &QPushButton::clicked, this, &frEdit::cmdSaveSettings_Click);
    connect(Command21, &QPushButton::clicked, this, &frEdit::Command21_Click);
    connect(Combo1, &QComboBox::activated, this, &frEdit::Combo1_Click);
}

void frEdit::bindFields()
{
    datEdit->bind(Text1, QStringLiteral("DeviceName"));
    datEdit->bind(Text2, QStringLiteral("DeviceIP"));
    datEdit->bind(Combo1, QStringLiteral("InTestQue"));
    datEdit->bind(Text4, QStringLiteral("Status"));
    datEdit->bind(Text5, QStringLiteral("PubID"));
    datEdit->bind(Text3, QStringLiteral("DeviceFunction"));
    datEdit->bind(Text8, QStringLiteral("Message"));

    datDevices->bind(Label18, QStringLiteral("PubID"));
    datDevices->bind(Text10, QStringLiteral("DeviceName"));

    if (!m_datDomainInfo)
        return;
    m_datDomainInfo->bind(txtComPort, QStringLiteral("ComPort"));
    m_datDomainInfo->bind(txtPagerName, QStringLiteral("PagerName"));
    m_datDomainInfo->bind(txtPagerNumber, QStringLiteral("PagerNumber"));
    m_datDomainInfo->bind(chkPagerOption, QStringLiteral("PagerOption"));
    m_datDomainInfo->bind(txtCycle, QStringLiteral("Interval"));
    m_datDomainInfo->bind(txtPingTO, QStringLiteral("PingTO"));
    m_datDomainInfo->bind(txtDomainName, QStringLiteral("DomainName"));
    m_datDomainInfo->bind(txtLogDays, QStringLiteral("LogDays"));
    m_datDomainInfo->bind(Check1, QStringLiteral("LogOption"));
    m_datDomainInfo->bind(txtLogPath, QStringLiteral("LogPath"));
}

monitor::PagerSettings frEdit::pagerSettings() const
{
    monitor::PagerSettings settings;
    settings.dialPager = chkPagerOption->isChecked();
    settings.pagerName = txtPagerName->text();
    settings.pagerNumber = txtPagerNumber->text();
    settings.comPort = txtComPort->currentText();
    settings.deviceAddress = Text2->text();
    return settings;
}

monitor::DomainTiming frEdit::domainTiming() const
{
    return {txtCycle->text(), txtPingTO->text()};
}

void frEdit::setEditorStatus(const QString &text)
{
    Text4->setText(text);
}

void frEdit::cmdTestPager_Click()
{
    // Modeless: the dialer dials by itself as it opens; an open dialer only comes to the front.
    QCoro::connect(monitor::DIALER::open(pagerSettings(), window()), this, [](monitor::DIALER::Outcome) {});
}

// The record forms open from the window that owns the panel.
void frEdit::cmdEditType_Click()
{
    emit deviceTypeFormRequested();
}

void frEdit::Command12_Click()
{
    emit deviceTypeFormRequested();
}

void frEdit::Command21_Click()
{
    emit domainFormRequested();
}

void frEdit::Combo1_Click(int index)
{
    emit viewModeChosen(index);
}

void frEdit::cmdAddDevice_Click()
{
    editors::addRow(this, datEdit->recordset(),
                    {{QStringLiteral("DeviceName"), QStringLiteral("New")},
                     {QStringLiteral("PubID"), QStringLiteral("1")},
                     {QStringLiteral("DeviceType"), QStringLiteral("1")},
                     {QStringLiteral("DeviceMake"), QStringLiteral("N/A")},
                     {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.1")},
                     {QStringLiteral("InTestQue"), QStringLiteral("No")},
                     {QStringLiteral("Status"), QStringLiteral("Not Tested")},
                     {QStringLiteral("Message"), QStringLiteral("Not Tested")}});
}

void frEdit::cmdDelete_Click()
{
    if (!editors::deleteCurrentRow(datEdit->recordset()))
        return;
    editors::showSelection(datEdit, store::Statements::devicesNamed(QStringLiteral("*")));
}

void frEdit::cmdRefresh_Click()
{
    editors::showSelection(datEdit, store::Statements::devicesNamed(QStringLiteral("*")));
}

void frEdit::cmdSearch_Click()
{
    // Cancel gives an empty pattern, which matches no device: the fields go blank until Refresh.
    QString pattern;
    platform::Dialogs::input(this, editors::dialogTitle(), QStringLiteral("Enter Device Name, i.e. BARR*"),
                             &pattern);
    editors::showSelection(datEdit, store::Statements::devicesNamed(pattern));
}

void frEdit::cmdBrowseLog_Click()
{
    editors::browseForLogFile(this, txtLogPath);
}

void frEdit::cmdAddDomain_Click()
{
    if (!m_datDomainInfo)
        return;
    editors::addRow(this, m_datDomainInfo->recordset(),
                    {{QStringLiteral("DomainName"), QStringLiteral("New")},
                     {QStringLiteral("LogDays"), QStringLiteral("30")},
                     {QStringLiteral("PingTO"), QStringLiteral("2")},
                     {QStringLiteral("Interval"), QStringLiteral("5")}});
}

void frEdit::Command20_Click()
{
    if (!m_datDomainInfo || !editors::deleteCurrentRow(m_datDomainInfo->recordset()))
        return;
    editors::showSelection(m_datDomainInfo, store::Statements::domainsNamed(QStringLiteral("*")));
}

void frEdit::Command19_Click()
{
    if (m_datDomainInfo)
        editors::showSelection(m_datDomainInfo, store::Statements::domainsNamed(QStringLiteral("*")));
}

void frEdit::cmdSaveSettings_Click()
{
    // What the boxes show, pending edits included.
    QString fileName;
    if (!editors::domainFileName(this, txtDomainName->text(), &fileName))
        return;
    const QStringList lines = {
        QStringLiteral("Domain Name:") + txtDomainName->text(),
        QStringLiteral("Keep Log:") + txtLogDays->text(),
        QStringLiteral("Logfile Path:") + txtLogPath->text(),
        QStringLiteral("Test Cycle:") + txtCycle->text(),
        QStringLiteral("Com Port:") + txtComPort->currentText(),
        QStringLiteral("Ping TimeOut:") + txtPingTO->text(),
        QStringLiteral("Pager Number:") + txtPagerNumber->text(),
    };
    QString error;
    if (!platform::writeTextFile(fileName, lines, &error))
        platform::Dialogs::message(this, editors::dialogTitle(), error, QMessageBox::Warning);
}
