#include "frmLogo1.h"

#include "editors/DomainCommands.h"
#include "editors/frDetails.h"
#include "editors/frDeviceInfo.h"
#include "editors/frEdit.h"
#include "editors/frWatch.h"
#include "editors/RecordForms.h"
#include "editors/frmNotify.h"
#include "mainwindow/frmHistory.h"
#include "mainwindow/frmNetworkMap.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/TrayIcon.h"
#include "mainwindow/RemoteProbes.h"
#include "monitor/HistoryRecorder.h"
#include "monitor/PagerAlarms.h"
#include "platform/Clock.h"
#include "platform/HelpViewer.h"
#include "platform/Launcher.h"
#include "platform/Pictures.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "store/Database.h"
#include "store/DataControl.h"
#include "tools/frmPing.h"
#include "tools/ToolWindows.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>

using mainwindow::PictureButton;
using mainwindow::PreviewImage;
using mainwindow::ToolIcon;
using platform::px;
using platform::pxRect;

const QString frmLogo1::HelpFileName = QStringLiteral("quorvex.hlp");
const QString frmLogo1::TerminalProgram = QStringLiteral("C:\\MEDITECH\\T.exe");

namespace {

std::function<void()> &endHook()
{
    static std::function<void()> hook;
    return hook;
}

// Colours of the window's design, from its &H00BBGGRR values.
const QColor WindowGrey(0xE0, 0xE0, 0xE0);
const QColor TitleBlue(0x00, 0x00, 0xFF);
const QColor TitleShadow(0x80, 0x80, 0x80);
const QColor DarkRed(0x80, 0x00, 0x00);
const QColor DarkGreen(0x00, 0x80, 0x00);
const QColor ToolbarGrey(0xC0, 0xC0, 0xC0);

// One toolbar icon: its index, left edge in toolbar pixels, size, tooltip and picture.
struct ToolEntry
{
    int index;
    int left;
    int width;
    int height;
    const char *tooltip;
    const char *icon; // resource name, or nullptr for the drawn PING word
};

// Left to right; the indexes are not in order.
constexpr ToolEntry Tools[] = {
    {0, 16, 17, 14, "Exit", "window-close"},
    {1, 48, 17, 20, "Load/Refresh Devices", "folder-open"},
    {2, 88, 17, 17, "Report View", "document-preview"},
    {3, 120, 17, 17, "List View", "view-list-text"},
    {4, 152, 17, 17, "Small Icon", "view-list-icons"},
    {5, 184, 17, 17, "Large Icon", "computer"},
    {6, 224, 17, 17, "Quorvex Editor", "preferences-system-windows"},
    {8, 256, 17, 17, "Start Quorvex Monitor", "network-workgroup"},
    {9, 296, 17, 17, "Port Scanner", "network-wired"},
    {7, 328, 17, 17, "Telnet Client", "krdc"},
    {10, 360, 17, 17, "FTP Client", "network-server-database"},
    {13, 392, 17, 17, "Ping Utility", nullptr},
    {11, 424, 17, 17, "MediTech Login", "utilities-terminal"},
    {12, 456, 17, 17, "Help with Quorvex", "system-help"},
};
constexpr int ToolTop = 5;

QLabel *makeLabel(const QString &name, const QString &text, const QRect &geometry, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(geometry);
    label->setTextFormat(Qt::PlainText); // a domain named <b>x</b> is shown as typed
    return label;
}

QFrame *makeFrame(const QString &name, const QRect &geometry, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    frame->setGeometry(geometry);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
    return frame;
}

PictureButton *makePictureButton(const QString &name, const QString &word, const QRect &geometry,
                                 QWidget *parent)
{
    return monitor::makePictureButton(name, word, geometry, parent);
}

void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, color);
    widget->setPalette(pal);
}

void setBackground(QWidget *widget, const QColor &color)
{
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, color);
    widget->setPalette(pal);
    widget->setAutoFillBackground(true);
}

} // namespace

frmLogo1::frmLogo1(MDIStart *frame) : QWidget(frame), m_frame(frame)
{
    setObjectName(QStringLiteral("frmLogo1"));
    setAccessibleName(QStringLiteral("Quorvex"));
    setBackground(this, WindowGrey);
    setMouseTracking(true);

    // The controls keep their designed size; a larger window shows them centred.
    m_form = new QWidget(this);
    m_form->setObjectName(QStringLiteral("frmLogo1Controls"));
    m_form->setFixedSize(px(9420), px(6450));
    m_form->setMouseTracking(true);
    m_form->installEventFilter(this);
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form, 0, 0, Qt::AlignCenter);

    buildTitleAndNavigation();
    buildWorkArea();
    buildViewer();
    buildButtonColumn();
    buildMenus();
    buildDataControls();
    buildPanels();
    connectHandlers();
    new mainwindow::TrayIcon(this);
    // The panels start hidden: their texts are fitted when each is first shown.
    for (QWidget *panel : {static_cast<QWidget *>(frView), static_cast<QWidget *>(frEdit),
                           static_cast<QWidget *>(frMon2)})
        platform::fitTextsWhenShown(panel);
    platform::fitTexts(m_form);

    frame->setCentralWidget(this);
    // Ahead of every filter on the frame (the data controls save on close): the application's filters
    // see the close first.
    qApp->installEventFilter(this);
    // The session ending saves as Exit does.
    connect(qApp, &QGuiApplication::commitDataRequest, this, [] { store::DataControl::saveAll(); });
    const int menuHeight = frame->menuBar()->sizeHint().height();
    frame->resize(std::max(frame->width(), m_form->width()),
                  std::max(frame->height(), m_form->height() + menuHeight));

    Form_Load();
}

frmLogo1::~frmLogo1()
{
    // The alarms go before the panels (which are children); the monitor must not keep them.
    frMon2->setFailureAlarms(nullptr);
    frMon2->engine()->setDomainTimingSource(nullptr);
}

frmLogo1 *frmLogo1::open()
{
    auto *frame = new MDIStart;
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *window = new frmLogo1(frame);
    platform::CenterForm(frame);
    frame->show();
    return window;
}

void frmLogo1::setEndProgramHookForTest(std::function<void()> hook)
{
    endHook() = std::move(hook);
}

QColor frmLogo1::activeBorderColor()
{
    // The active window border of the classic standard scheme: the same grey as the toolbar, so a
    // frame drawn over in it disappears.
    return {0xC0, 0xC0, 0xC0};
}

QColor frmLogo1::highlight3DColor()
{
    return {0xFF, 0xFF, 0xFF};
}

QColor frmLogo1::buttonShadowColor()
{
    return {0x80, 0x80, 0x80};
}

void frmLogo1::buildTitleAndNavigation()
{
    QWidget *w = m_form;
    // The shadow first, so that the title lies in front of it.
    Label3 = makeLabel(QStringLiteral("Label3"), {}, pxRect(45, 15, 8160, 375), w);
    lblDomainName = makeLabel(QStringLiteral("lblDomainName"), {}, pxRect(45, 0, 8175, 375), w);
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPointSizeF(14.25);
    titleFont.setBold(true);
    for (QLabel *label : {Label3, lblDomainName}) {
        label->setFont(titleFont);
        label->setAlignment(Qt::AlignCenter);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    setTextColor(Label3, TitleShadow);
    setTextColor(lblDomainName, TitleBlue);
    lblDomainName->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Labels that show data are read by their text; what the text is, is their description.
    lblDomainName->setAccessibleDescription(QStringLiteral("Domain"));
    Label3->setAccessibleDescription(QStringLiteral("Domain"));

    Label2 = makeLabel(QStringLiteral("Label2"), {}, pxRect(8280, 0, 1335, 375), w);
    Label2->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label2->setAccessibleName(QStringLiteral("Record counter"));

    QFont counterFont(QStringLiteral("Arial"));
    counterFont.setPixelSize(10);
    lblRecords =
        makeLabel(QStringLiteral("lblRecords"), QStringLiteral("Rec."), pxRect(8400, 120, 360, 210), w);
    lblNow = makeLabel(QStringLiteral("lblNow"), {}, pxRect(8760, 120, 300, 210), w);
    Label4 = makeLabel(QStringLiteral("Label4"), QStringLiteral("of"), pxRect(9060, 120, 180, 210), w);
    lblRecNum = makeLabel(QStringLiteral("lblRecNum"), {}, pxRect(9240, 120, 330, 210), w);
    for (QLabel *label : {lblRecords, lblNow, Label4, lblRecNum}) {
        label->setFont(counterFont);
        setTextColor(label, DarkRed);
    }
    lblNow->setAlignment(Qt::AlignCenter);
    Label4->setAlignment(Qt::AlignCenter);
    lblNow->setAccessibleDescription(QStringLiteral("Rec."));
    lblRecNum->setAccessibleDescription(QStringLiteral("of"));

    Image4 = makeFrame(QStringLiteral("Image4"), pxRect(120, 390, 9540, 255), w);
    Image4->setFrameStyle(QFrame::Box | QFrame::Plain);

    Command5 = makePictureButton(QStringLiteral("Command5"), QStringLiteral("Previous Domain"),
                                 pxRect(0, 420, 3255, 195), w);
    Command5->setToolTip(QStringLiteral("Click here to move to the Previous Domain in your list."));

    Command7 = new QPushButton(QStringLiteral("Idle"), w);
    Command7->setObjectName(QStringLiteral("Command7"));
    // Its foot lies under the work area; the part above it is what shows the state.
    Command7->setGeometry(pxRect(3240, 420, 1815, 600 - 420));
    Command7->setFlat(true);
    Command7->setEnabled(false);
    QFont stateFont(QStringLiteral("Arial"));
    stateFont.setPointSize(8);
    stateFont.setBold(true);
    Command7->setFont(stateFont);
    setBackground(Command7, ToolbarGrey);
    {
        // Never enabled, so its word must stay readable in the disabled look.
        QPalette pal = Command7->palette();
        pal.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x40, 0x40, 0x40));
        Command7->setPalette(pal);
    }
    // Read by its word (Idle, Testing), which is the state it shows.
    Command7->setAccessibleDescription(QStringLiteral("Monitor state"));
    platform::setLaterTexts(Command7, {QStringLiteral("Testing")});

    Command6 = makePictureButton(QStringLiteral("Command6"), QStringLiteral("Next Domain"),
                                 pxRect(5040, 420, 3135, 195), w);
    Command6->setToolTip(QStringLiteral("Click here to move to the Next Domain in your list."));

    Command9 = new QPushButton(w);
    Command9->setObjectName(QStringLiteral("Command9"));
    Command9->setGeometry(pxRect(8160, 420, 135, 195));
    Command9->setAccessibleName(QStringLiteral("Blank"));
    Command9->setFocusPolicy(Qt::NoFocus);

    Command8 = makePictureButton(QStringLiteral("Command8"), QStringLiteral("Ping"),
                                 pxRect(8280, 420, 1215, 195), w);
    Command8->setToolTip(QStringLiteral("Click here to close Quorvex."));

    // The hidden domain-name box of the domain commands.
    cboFacility = new QComboBox(w);
    cboFacility->setObjectName(QStringLiteral("cboFacility"));
    cboFacility->setEditable(true);
    cboFacility->setGeometry(pxRect(0, 0, 1215, 315));
    cboFacility->setAccessibleName(QStringLiteral("Domain name"));
    cboFacility->hide();
}

void frmLogo1::buildDataControls()
{
    datDomainInfo = new store::DataControl(m_form);
    datDomainInfo->setObjectName(QStringLiteral("datDomainInfo"));
    datDomainInfo->setRecordSource(QStringLiteral("DomainInfo"));
    datDomainInfo->hide();
    datDomainInfo->bind(lblDomainName, QStringLiteral("DomainName"));
    datDomainInfo->bind(Label3, QStringLiteral("DomainName"));

    // The details cursor lives in the viewer's details frame.
    Data1 = frDetails->Data1;
    Data1->bind(lblNow, QStringLiteral("RecNum"));
    Data1->bind(cboFacility, QStringLiteral("DomainName"));

    // The record sets open as the window loads.
    datDomainInfo->Refresh();
    Data1->Refresh();
}

void frmLogo1::buildButtonColumn()
{
    QWidget *w = m_form;
    Frame3 = makeFrame(QStringLiteral("Frame3"), pxRect(8400, 600, 975, 735), w);
    Frame3->setAccessibleName(QStringLiteral("Pattern"));
    // A fixed pattern of twelve squares, three columns of four.
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column) {
            auto *square = new QFrame(Frame3);
            square->setObjectName(QStringLiteral("Shape(%1)").arg(row * 3 + column));
            square->setGeometry(8 + column * 18, 6 + row * 10, 13, 8);
            square->setFrameStyle(QFrame::Box | QFrame::Plain);
            QColor fill = Qt::white;
            if (row == 0 && column == 2)
                fill = DarkRed;
            else if ((row == 1 && column == 0) || (row == 3 && column == 1))
                fill = DarkGreen;
            setBackground(square, fill);
        }
    }

    frRmt = makeFrame(QStringLiteral("frRmt"), pxRect(8400, 1320, 975, 4695), w);
    frRmt->setAccessibleName(QStringLiteral("Panels and tools"));
    struct ColumnButton
    {
        PictureButton **member;
        const char *name;
        const char *word;
        int top;
    };
    const ColumnButton column[] = {
        {&Command2, "Command2", "Monitor", 200},    {&Command3, "Command3", "Editor", 670},
        {&Command4, "Command4", "Viewer", 1150},    {&Command10, "Command10", "PortScan", 1630},
        {&Command11, "Command11", "Telnet", 2120},  {&Command13, "Command13", "FTP", 2600},
        {&Command14, "Command14", "Devices", 3080}, {&Command15, "Command15", "Domain", 3560},
        {&Command16, "Command16", "System", 4040},
    };
    for (const ColumnButton &button : column)
        *button.member = makePictureButton(QLatin1String(button.name), QLatin1String(button.word),
                                           pxRect(120, button.top, 735, 495), frRmt);

    Frame4 = makeFrame(QStringLiteral("Frame4"), pxRect(8400, 6000, 975, 375), w);
    Frame4->setAccessibleName(QStringLiteral("Exit"));
    Command17 = makePictureButton(QStringLiteral("Command17"), QStringLiteral("Exit"),
                                  pxRect(120, 120, 735, 195), Frame4);
}

void frmLogo1::buildWorkArea()
{
    Frame1 = makeFrame(QStringLiteral("Frame1"), pxRect(120, 600, 8160, 6525), m_form);
    Frame1->setAccessibleName(QStringLiteral("Introduction"));

    Image5 = makeLabel(QStringLiteral("Image5"), {}, pxRect(0, 120, 8175, 5775), Frame1);
    Image5->setPixmap(mainwindow::storedPicture(QStringLiteral(":/pictures/marble.raw32")));
    Image5->setScaledContents(true);
    Image5->setFrameStyle(QFrame::Box | QFrame::Plain);
    Image5->setAccessibleName(QStringLiteral("Marble"));

    // Viewer at the back, editor in front.
    auto makeImage = [this](const QString &name, const QString &picture, const QRect &geometry) {
        auto *image = new PreviewImage(Frame1);
        image->setObjectName(name);
        image->setGeometry(geometry);
        image->setPixmap(mainwindow::storedPicture(picture));
        image->setFrameStyle(QFrame::Box | QFrame::Plain);
        return image;
    };
    Image1 = makeImage(QStringLiteral("Image1"), QStringLiteral(":/pictures/preview-viewer.raw32"),
                       pxRect(120, 240, 4890, 3840));
    Image3 = makeImage(QStringLiteral("Image3"), QStringLiteral(":/pictures/preview-monitor.raw32"),
                       pxRect(1200, 1080, 5250, 3825));
    Image2 = makeImage(QStringLiteral("Image2"), QStringLiteral(":/pictures/preview-editor.raw32"),
                       pxRect(2760, 2040, 5130, 3735));
    Image1->setAccessibleName(QStringLiteral("Quorvex Viewer"));
    Image3->setAccessibleName(QStringLiteral("Quorvex Monitor"));
    Image2->setAccessibleName(QStringLiteral("Quorvex Editor"));

    QFont descriptionFont(QStringLiteral("Arial"));
    descriptionFont.setPointSize(8);
    descriptionFont.setBold(true);
    auto makeDescription = [&](const QString &name, const QString &text, const QRect &geometry) {
        QLabel *label = makeLabel(name, text, geometry, Frame1);
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setFont(descriptionFont);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    };
    lblView =
        makeDescription(QStringLiteral("lblView"),
                        QStringLiteral("This is the Quorvex Viewer, a graphical way to view your network "
                                       "information, also Telnet, FTP and other network utillities."),
                        pxRect(5280, 240, 2415, 855));
    lblMon =
        makeDescription(QStringLiteral("lblMon"),
                        QStringLiteral("This is the Quorvex Monitor, it sits in your icon tray and test the "
                                       "network devices."),
                        pxRect(6600, 1080, 1455, 975));
    lblEdit = makeDescription(
        QStringLiteral("lblEdit"),
        QStringLiteral("This is the Quorvex Editor, all configuration can be done from Adding "
                       "new devices, to new Domains."),
        pxRect(480, 4920, 2295, 975));
    lblView->hide();
    lblMon->hide();
}

void frmLogo1::buildPanels()
{
    // The panels of the work area, hidden at start, in front of the introduction.
    frEdit = new ::frEdit(datDomainInfo, Frame1);
    frEdit->setGeometry(pxRect(0, 0, 8175, 6015));
    frEdit->setAccessibleName(QStringLiteral("Quorvex Editor"));
    frEdit->hide();

    frMon2 = new ::frMon2(Command7, Frame1);
    frMon2->setObjectName(QStringLiteral("frMon2"));
    frMon2->setGeometry(pxRect(0, 0, 8175, 6015));
    frMon2->setAccessibleName(QStringLiteral("Quorvex Monitor"));
    frMon2->hide();

    // The alarms read the pager settings from the editor panel's domain boxes.
    m_alarms = std::make_unique<monitor::PagerAlarms>(frEdit, this);
    frMon2->setFailureAlarms(m_alarms.get());
    frMon2->engine()->setDomainTimingSource(frEdit); // the parallel schedule's interval and time-out
    // The viewer's lists follow the monitor's reports without a reload.
    connect(frMon2, &::frMon2::deviceReported, frView, &::frView::ShowDeviceResult);
    connectHistory();
    m_domainCommands = std::make_unique<DomainCommands>(datDomainInfo, Data1, cboFacility, frEdit, this);
}

void frmLogo1::connectHistory()
{
    // Every reported probe is kept in the history file beside the inventory; a line of either result
    // list opens its device's history.
    const QString historyFile = store::HistoryStore::besideInventory(QStringLiteral("quorvex.dat"));
    m_history = new monitor::HistoryRecorder(historyFile, this);
    connect(frMon2, &::frMon2::deviceReported, m_history, &monitor::HistoryRecorder::record);
    connect(m_history, &monitor::HistoryRecorder::historyLost, frMon2, [this](const QString &why) {
        frMon2->lbBad->addItem(QStringLiteral("History is not being kept: ") + why + QLatin1Char(' ') +
                               platform::timeAndDateSuffix());
        frMon2->lbBad->setCurrentRow(frMon2->lbBad->count() - 1);
    });
    for (QListWidget *list : {frMon2->lbGood, frMon2->lbBad}) {
        connect(list, &QListWidget::itemDoubleClicked, this, [historyFile](QListWidgetItem *item) {
            const QString address = frmHistory::addressInLine(item->text());
            if (!address.isEmpty())
                frmHistory::showForAddress(historyFile, QStringLiteral("quorvex.dat"), address);
        });
    }
}

void frmLogo1::buildViewer()
{
    frView = new ::frView(lblDomainName, m_form);
    frView->setGeometry(pxRect(0, 600, 8415, 6015));
    setBackground(frView, WindowGrey);
    lvwDB = frView->lvwDB;
    m_remoteProbes = new mainwindow::RemoteProbes(frView->tvwDB, this);
    lvlDB = frView->lvlDB;
    frDeviceInfo = frView->frDeviceInfo;
    frDetails = frView->frDetails;

    buildToolbar();
    frView->hide();
}

void frmLogo1::buildToolbar()
{
    pctToolbar = new mainwindow::PictureBox(QSize(px(8175), px(420)), ToolbarGrey, frView);
    pctToolbar->setObjectName(QStringLiteral("pctToolbar"));
    pctToolbar->move(px(120), px(120));
    pctToolbar->setAccessibleName(QStringLiteral("Toolbar"));

    // Three separators, each a 2-pixel dark line and a white line 8 pixels to its right.
    const QColor white(0xFF, 0xFF, 0xFF);
    for (int x : {72, 208, 280}) {
        pctToolbar->addDecoration(QRect(x, 0, 2, 25), buttonShadowColor());
        pctToolbar->addDecoration(QRect(x + 8, 0, 1, 25), white);
    }

    for (const ToolEntry &entry : Tools) {
        std::function<QPixmap()> picture = mainwindow::pingIcon;
        if (entry.icon) {
            picture = [file = QStringLiteral(":/icons/%1.png").arg(QLatin1String(entry.icon))] {
                return platform::pngPicture(file);
            };
        }
        auto *tool = new ToolIcon(std::move(picture), QSize(entry.width, entry.height), pctToolbar);
        tool->setObjectName(QStringLiteral("pctTool(%1)").arg(entry.index));
        tool->move(entry.left, ToolTop);
        tool->setToolTip(QLatin1String(entry.tooltip));
        tool->setAccessibleName(QLatin1String(entry.tooltip));
        pctTool[entry.index] = tool;
    }
}

void frmLogo1::buildMenus()
{
    QMenuBar *bar = m_frame->menuBar();
    auto addMenu = [&](const QString &name, const QString &title) {
        QMenu *menu = bar->addMenu(title);
        menu->setObjectName(name);
        menu->menuAction()->setObjectName(name);
        return menu;
    };
    auto addEntry = [](QMenu *menu, const QString &name, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setObjectName(name);
        return action;
    };
    auto addSeparator = [](QMenu *menu, const QString &name) {
        QAction *action = menu->addSeparator();
        action->setObjectName(name);
        return action;
    };

    mnuFile = addMenu(QStringLiteral("mnuFile"), QStringLiteral("&File"));
    mnuLoad = addEntry(mnuFile, QStringLiteral("mnuLoad"), QStringLiteral("&Load Domain"));
    mnuOpen = addEntry(mnuFile, QStringLiteral("mnuOpen"), QStringLiteral("&Open"));
    mnuImport = addEntry(mnuFile, QStringLiteral("mnuImport"), QStringLiteral("&Import Devices…"));
    mnuExport = addEntry(mnuFile, QStringLiteral("mnuExport"), QStringLiteral("Export De&vices…"));
    // The e-mail and webhook channels that carry the monitor's alarms away from the desk.
    connect(addEntry(mnuFile, QStringLiteral("mnuNotifications"), QStringLiteral("&Notifications...")),
            &QAction::triggered, this, [] { editors::showNotificationsWindow(); });
    mnuBrake1 = addSeparator(mnuFile, QStringLiteral("mnuBrake1"));
    mnuExit = addEntry(mnuFile, QStringLiteral("mnuExit"), QStringLiteral("&Exit"));

    mnuDomain = addMenu(QStringLiteral("mnuDomain"), QStringLiteral("&Domain"));
    mnuDMNHelp = addEntry(mnuDomain, QStringLiteral("mnuDMNHelp"), QStringLiteral("Do&main Help"));
    mnuBreak2 = addSeparator(mnuDomain, QStringLiteral("mnuBreak2"));
    mnuDMNNew = addEntry(mnuDomain, QStringLiteral("mnuDMNNew"), QStringLiteral("&New Domain"));
    mnuDMNSave = addEntry(mnuDomain, QStringLiteral("mnuDMNSave"), QStringLiteral("&Save Domain"));
    mnuDMNDel = addEntry(mnuDomain, QStringLiteral("mnuDMNDel"), QStringLiteral("&Delete Domain"));
    mnuBreak3 = addSeparator(mnuDomain, QStringLiteral("mnuBreak3"));
    mnuDMNSearch = addEntry(mnuDomain, QStringLiteral("mnuDMNSearch"), QStringLiteral("S&earch Domains"));
    mnuRefreshDomains =
        addEntry(mnuDomain, QStringLiteral("mnuRefreshDomains"), QStringLiteral("&Refresh Domains"));
    addSeparator(mnuDomain, QStringLiteral("mnuBreakDiscover"));
    mnuDiscover = addEntry(mnuDomain, QStringLiteral("mnuDiscover"), QStringLiteral("Disco&ver Devices..."));
    mnuNetworkMap = addEntry(mnuDomain, QStringLiteral("mnuNetworkMap"), QStringLiteral("Net&work Map..."));

    mnuGlobal = addMenu(QStringLiteral("mnuGlobal"), QStringLiteral("&Global"));
    mnuHome = addEntry(mnuGlobal, QStringLiteral("mnuHome"), QStringLiteral("&Quorvex Home Page"));
    mnuBreak4 = addSeparator(mnuGlobal, QStringLiteral("mnuBreak4"));
    mnuInternet = addEntry(mnuGlobal, QStringLiteral("mnuInternet"), QStringLiteral("I&nternet"));
    mnuUpdates = addEntry(mnuGlobal, QStringLiteral("mnuUpdates"), QStringLiteral("&UpDates"));
    mnuRemoteProbes = addEntry(mnuGlobal, QStringLiteral("mnuRemoteProbes"), QStringLiteral("Remote &Probes..."));
    connect(mnuRemoteProbes, &QAction::triggered, this, [this] {
        if (!m_remoteProbesWindow)
            m_remoteProbesWindow = new mainwindow::frmRemoteProbes(m_remoteProbes, this);
        m_remoteProbesWindow->show();
        m_remoteProbesWindow->raise();
        m_remoteProbesWindow->activateWindow();
    });

    mnuHelp = addMenu(QStringLiteral("mnuHelp"), QStringLiteral("&Help"));
    mnuTopics = addEntry(mnuHelp, QStringLiteral("mnuTopics"), QStringLiteral("&Topics"));
    mnuSearchHelp = addEntry(mnuHelp, QStringLiteral("mnuSearchHelp"), QStringLiteral("&Search Help"));
}

void frmLogo1::connectHandlers()
{
    for (int i = 0; i < int(pctTool.size()); ++i) {
        ToolIcon *tool = pctTool[i];
        connect(tool, &ToolIcon::MouseMove, this, [this, i](Qt::MouseButtons b) { pctTool_MouseMove(i, b); });
        connect(tool, &ToolIcon::MouseDown, this, [this, i] { pctTool_MouseDown(i); });
        connect(tool, &ToolIcon::DblClick, this, [this, i] { pctTool_DblClick(i); });
        connect(tool, &ToolIcon::MouseUp, this, [this, i] { pctTool_MouseUp(i); });
        // The keyboard and assistive technology press the icon as a click does: down, then up.
        connect(tool, &QAbstractButton::clicked, this, [this, i] {
            pctTool_MouseDown(i);
            pctTool_MouseUp(i);
        });
    }
    connect(pctToolbar, &mainwindow::PictureBox::MouseMove, this, &frmLogo1::pctToolbar_MouseMove);

    connect(Command2, &QAbstractButton::clicked, this, &frmLogo1::Command2_Click);
    connect(Command3, &QAbstractButton::clicked, this, &frmLogo1::Command3_Click);
    connect(Command4, &QAbstractButton::clicked, this, &frmLogo1::Command4_Click);
    connect(Command8, &QAbstractButton::clicked, this, &frmLogo1::Command8_Click);
    connect(Command10, &QAbstractButton::clicked, this, &frmLogo1::Command10_Click);
    connect(Command11, &QAbstractButton::clicked, this, &frmLogo1::Command11_Click);
    connect(Command13, &QAbstractButton::clicked, this, &frmLogo1::Command13_Click);
    connect(Command14, &QAbstractButton::clicked, this, &frmLogo1::Command14_Click);
    connect(Command15, &QAbstractButton::clicked, this, &frmLogo1::Command15_Click);
    connect(Command16, &QAbstractButton::clicked, this, &frmLogo1::Command16_Click);
    connect(Command17, &QAbstractButton::clicked, this, &frmLogo1::Command17_Click);

    connect(Image1, &PreviewImage::Click, this, &frmLogo1::Image1_Click);
    connect(Image2, &PreviewImage::Click, this, &frmLogo1::Image2_Click);
    connect(Image3, &PreviewImage::Click, this, &frmLogo1::Image3_Click);
    connect(Image1, &PreviewImage::DblClick, this, &frmLogo1::Image1_DblClick);
    connect(Image2, &PreviewImage::DblClick, this, &frmLogo1::Image2_DblClick);
    connect(Image3, &PreviewImage::DblClick, this, &frmLogo1::Image3_DblClick);

    connect(frEdit, &::frEdit::deviceTypeFormRequested, this, [this] { editors::showDeviceTypeForm(this); });
    connect(frEdit, &::frEdit::domainFormRequested, this, [this] { editors::showDomainRecordForm(this); });
    connect(frEdit, &::frEdit::viewModeChosen, this, [this](int mode) {
        lvwDB->setView(mode);
        lvlDB->setView(mode);
    });

    DomainCommands *domains = m_domainCommands.get();
    connect(Command5, &QAbstractButton::clicked, domains, &DomainCommands::Command5_Click);
    connect(Command6, &QAbstractButton::clicked, domains, &DomainCommands::Command6_Click);
    connect(mnuDMNNew, &QAction::triggered, domains, &DomainCommands::mnuDMNNew_Click);
    connect(mnuDMNSave, &QAction::triggered, domains, &DomainCommands::mnuDMNSave_Click);
    connect(mnuDMNDel, &QAction::triggered, domains, &DomainCommands::mnuDMNDel_Click);
    connect(mnuDMNSearch, &QAction::triggered, domains, &DomainCommands::mnuDMNSearch_Click);
    connect(mnuRefreshDomains, &QAction::triggered, domains, &DomainCommands::mnuRefreshDomains_Click);
    connect(mnuOpen, &QAction::triggered, domains, &DomainCommands::mnuOpen_Click);

    connect(mnuLoad, &QAction::triggered, this, &frmLogo1::mnuLoad_Click);
    // The file the viewer loaded, else the one in the working folder; a loaded tree shows the new devices.
    auto inventory = [this] {
        return frView->InventoryDb ? frView->InventoryDb->fileName() : QStringLiteral("quorvex.dat");
    };
    connect(mnuImport, &QAction::triggered, this, [this, inventory] {
        editors::showImportWindow(this, inventory(), frView->CurrentTypeID, [view = QPointer(frView)] {
            if (view && view->InventoryDb)
                view->LoadDeviceTree();
        });
    });
    connect(mnuExport, &QAction::triggered, this,
            [this, inventory] { editors::showExportWindow(this, inventory(), frView->CurrentTypeID); });
    connect(mnuExit, &QAction::triggered, this, &frmLogo1::mnuExit_Click);
    connect(mnuDMNHelp, &QAction::triggered, this, &frmLogo1::mnuDMNHelp_Click);
    connect(mnuTopics, &QAction::triggered, this, &frmLogo1::mnuTopics_Click);
    connect(mnuSearchHelp, &QAction::triggered, this, &frmLogo1::mnuSearchHelp_Click);
    connect(mnuDiscover, &QAction::triggered, this, [this] { tools::showDiscover(this); });
    connect(mnuNetworkMap, &QAction::triggered, this, [this, inventory] { showNetworkMap(inventory()); });
}

// --- start and end ---

void frmLogo1::Form_Load()
{
    frMon2->setStopRequested(false);
    HotTool = 0;
    HotX = 0;
    HotY = 0;
    // The editor panel's cursors open with the window, not when the panel is first shown: the pager
    // dialer reads the editor's device address box even when the editor has never been shown.
    frEdit->datEdit->recordset();
    frEdit->datDevices->recordset();
    // Failures of these steps are ignored: an empty or missing inventory leaves the counter blank.
    store::Recordset *domains = datDomainInfo->recordset();
    domains->MoveLast();
    domains->MoveFirst();
    // A copy of the current number as it stands now, not a count of rows.
    lblRecNum->setText(lblNow->text());
}

void frmLogo1::Form_Unload()
{
    endProgram();
}

void frmLogo1::endProgram()
{
    // Edits still pending in the boxes are saved as a move would save them; what the store refuses
    // stays on screen unless the person chooses to end anyway.
    if (!store::DataControl::saveAll() &&
        !store::DataControl::confirmDropUnsaved(this, QStringLiteral("End Quorvex anyway and lose them?")))
        return;
    if (endHook()) {
        endHook()();
        return;
    }
    QCoreApplication::exit(0);
}

bool frmLogo1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_frame && event->type() == QEvent::Close) {
        // The program ends at once: no other close handler runs and nothing is saved.
        Form_Unload();
        event->ignore();
        return true;
    }
    if (watched == m_form && event->type() == QEvent::MouseMove) {
        // Only the window's own background, not a control that passed the move on.
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!m_form->childAt(move->position().toPoint()))
            Form_MouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

void frmLogo1::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_form->geometry().contains(event->position().toPoint()))
        Form_MouseMove();
}

void frmLogo1::Form_MouseMove()
{
    DrawToolHover(100);
}

// --- toolbar ---

void frmLogo1::DrawToolHover(int Index)
{
    if (Index == HotTool)
        return;
    if (HotTool != 100)
        pctToolbar->box(HotX, HotY, HotX + 25, HotY + 25, activeBorderColor());
    if (Index != 100) {
        const qint16 x = qint16(pctTool[Index]->x() - 4);
        const qint16 y = qint16(pctTool[Index]->y() - 5);
        pctToolbar->box(x, y, x + 25, y + 25, highlight3DColor());
        pctToolbar->box(x + 25, y, x + 25, y + 25, buttonShadowColor());
        pctToolbar->box(x, y + 25, x + 25, y + 25, buttonShadowColor());
        HotX = x;
        HotY = y;
    }
    HotTool = quint8(Index);
}

void frmLogo1::DrawToolDown(int Index)
{
    if (Index == 100)
        return;
    const qint16 x = qint16(pctTool[Index]->x() - 4);
    const qint16 y = qint16(pctTool[Index]->y() - 5);
    pctToolbar->box(x, y, x + 25, y + 25, buttonShadowColor());
    pctToolbar->line(x + 25, y, x + 25, y + 25, highlight3DColor());
    pctToolbar->line(x, y + 25, x + 26, y + 25, highlight3DColor());
    pctTool[Index]->move(x + 5, y + 6);
}

void frmLogo1::DrawToolUp(int Index)
{
    if (Index == 100)
        return;
    const qint16 x = qint16(pctTool[Index]->x() - 5);
    const qint16 y = qint16(pctTool[Index]->y() - 6);
    pctToolbar->box(x, y, x + 25, y + 25, highlight3DColor());
    pctToolbar->line(x + 25, y, x + 25, y + 25, buttonShadowColor());
    pctToolbar->line(x, y + 25, x + 26, y + 25, buttonShadowColor());
    pctTool[Index]->move(x + 4, y + 5);
}

void frmLogo1::pctTool_MouseMove(int Index, Qt::MouseButtons Button)
{
    if (Button == Qt::NoButton)
        DrawToolHover(Index);
}

void frmLogo1::pctTool_MouseDown(int Index)
{
    DrawToolDown(Index);
}

void frmLogo1::pctTool_DblClick(int Index)
{
    DrawToolDown(Index);
}

void frmLogo1::pctTool_MouseUp(int Index)
{
    DrawToolUp(Index);
    runToolCommand(Index);
}

void frmLogo1::pctToolbar_MouseMove()
{
    DrawToolHover(100);
}

void frmLogo1::runToolCommand(int Index)
{
    switch (Index) {
    case 0:
        frView->hide();
        break;
    case 1:
        frView->LoadDeviceTree();
        break;
    case 2:
        lvwDB->setView(3);
        break;
    case 3:
        lvwDB->setView(2);
        break;
    case 4:
        lvwDB->setView(1);
        break;
    case 5:
        lvwDB->setView(0);
        break;
    case 6:
        showEditorPanel();
        break;
    case 8:
        showMonitorPanel();
        break;
    case 13:
        Command8_Click();
        break;
    case 11:
        // Whether it started or not, nothing follows.
        platform::Launcher::startDetached(TerminalProgram);
        break;
    case 12:
        openHelp();
        break;
    case 7:
        Command11_Click();
        break;
    case 9:
        Command10_Click();
        break;
    case 10:
        Command13_Click();
        break;
    default:
        break;
    }
}

// --- panels ---

void frmLogo1::showViewerPanel()
{
    frView->show();
    frEdit->hide();
    frMon2->hide();
}

void frmLogo1::showNetworkMap(const QString &inventoryFile)
{
    frmNetworkMap *map = frmNetworkMap::instance();
    if (!map) {
        map = new frmNetworkMap(inventoryFile, this);
        // The nodes take the colours of the monitor's reports as they come.
        connect(frMon2, &::frMon2::deviceReported, map, &frmNetworkMap::ShowDeviceResult);
        // A node opens the device frame of the viewer, as a line of its detail list does.
        map->setDeviceOpener([this](qint64 deviceId) {
            showViewerPanel();
            frView->ShowDeviceFrame(deviceId);
            window()->raise();
            window()->activateWindow();
        });
    }
    map->show();
    map->raise();
    map->activateWindow();
}

void frmLogo1::showEditorPanel()
{
    frEdit->show();
    frMon2->hide();
    frView->hide();
}

void frmLogo1::showMonitorPanel()
{
    frMon2->show();
    Image5->hide();
    frEdit->hide();
    frView->hide();
}

void frmLogo1::Command2_Click()
{
    showMonitorPanel();
}

void frmLogo1::Command3_Click()
{
    showEditorPanel();
}

void frmLogo1::Command4_Click()
{
    showViewerPanel();
}

void frmLogo1::Command16_Click()
{
    frEdit->hide();
    frMon2->hide();
    frView->hide();
    frDetails->hide();
    frDeviceInfo->hide();
    frView->frWatch->hide();
}

void frmLogo1::Command17_Click()
{
    endProgram();
}

void frmLogo1::Command8_Click()
{
    frmPing::showWindow(this);
}

void frmLogo1::Command10_Click()
{
    tools::showPortScanner(this);
}

void frmLogo1::Command11_Click()
{
    tools::showTelnet(this);
}

void frmLogo1::Command13_Click()
{
    tools::showFtp(this);
}

void frmLogo1::Command14_Click()
{
    editors::showDeviceTypeForm(this);
}

void frmLogo1::Command15_Click()
{
    editors::showDomainRecordForm(this);
}

// --- introduction ---

void frmLogo1::bringToFront(PreviewImage *image, QLabel *description)
{
    // In front of the other pictures, still behind the descriptions and the panels.
    image->stackUnder(lblView);
    for (QLabel *label : {lblView, lblMon, lblEdit})
        label->setVisible(label == description);
}

void frmLogo1::Image1_Click()
{
    bringToFront(Image1, lblView);
}

void frmLogo1::Image2_Click()
{
    bringToFront(Image2, lblEdit);
}

void frmLogo1::Image3_Click()
{
    bringToFront(Image3, lblMon);
}

void frmLogo1::Image1_DblClick()
{
    showViewerPanel();
}

void frmLogo1::Image2_DblClick()
{
    showEditorPanel();
}

void frmLogo1::Image3_DblClick()
{
    frMon2->show();
    frEdit->hide();
    frView->hide();
}

// --- menus ---

void frmLogo1::mnuLoad_Click()
{
    frView->LoadDeviceTree();
    showViewerPanel();
}

void frmLogo1::mnuExit_Click()
{
    endProgram();
}

void frmLogo1::openHelp()
{
    platform::HelpViewer::showContents(HelpFileName);
}

void frmLogo1::mnuDMNHelp_Click()
{
    openHelp();
}

void frmLogo1::mnuTopics_Click()
{
    openHelp();
}

void frmLogo1::mnuSearchHelp_Click()
{
    openHelp();
}
