#include "qrvxtel.h"

#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/TcpSocket.h"
#include "SingleWindow.h"
#include "TerminalBox.h"
#include "ToolWindows.h"
#include "WindowPrinter.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

QPointer<qrvxtel> qrvxtel::s_open;

namespace {

const QString Caption = QStringLiteral("Quorvex Telnet Client");
const QString HelpFile = QStringLiteral("quorvex.hlp");
const QString NoHostText = QStringLiteral("No host name specified");
const QString BadPortText = QStringLiteral("The port must be a number from 1 to 65535.");
const QString PrintFailedText = QStringLiteral("The form can't be printed.");
const QColor ToolbarGrey(0xC0, 0xC0, 0xC0);

constexpr int WindowWidth = 640;
constexpr int ToolbarHeight = 30;

// Draws a 16 x 16 picture.
template <typename Draw> QPixmap drawn(Draw draw)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter);
    return pixmap;
}

// Two small screens joined by a cable; `broken` puts a red break in the cable.
QPixmap computersIcon(bool broken)
{
    return drawn([broken](QPainter &p) {
        p.setPen(QColor(40, 40, 40));
        for (int x : {0, 9}) {
            p.setBrush(QColor(0, 0, 128));
            p.drawRect(x, 2, 6, 5);
            p.setBrush(QColor(160, 160, 160));
            p.drawRect(x + 1, 8, 4, 1);
        }
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.drawLine(3, 11, 3, 13);
        p.drawLine(3, 13, 12, 13);
        p.drawLine(12, 13, 12, 11);
        if (broken) {
            p.setPen(QPen(QColor(220, 0, 0), 2));
            p.drawLine(5, 9, 10, 15);
            p.drawLine(10, 9, 5, 15);
        }
    });
}

QPixmap printerIcon()
{
    return drawn([](QPainter &p) {
        p.setPen(QColor(40, 40, 40));
        p.setBrush(Qt::white);
        p.drawRect(4, 1, 8, 6);
        p.setBrush(QColor(160, 160, 160));
        p.drawRect(1, 6, 14, 6);
        p.setBrush(Qt::white);
        p.drawRect(4, 10, 8, 5);
        p.setPen(QColor(0, 160, 0));
        p.drawPoint(13, 8);
    });
}

// A picture from the program's icons, or the drawn one when the icons are not built in.
QPixmap iconOr(const QString &resource, const QPixmap &fallback)
{
    const QPixmap pixmap(resource);
    return pixmap.isNull() ? fallback : pixmap;
}

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &caption, const QString &tooltip,
                           const QIcon &icon)
{
    auto *button = new QPushButton(icon, caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setToolTip(tooltip);
    button->setAccessibleName(caption);
    button->setIconSize(QSize(16, 16));
    return button;
}

QLineEdit *labelledBox(QWidget *parent, const char *name, QLabel *label, const QString &accessibleName)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessibleName);
    label->setBuddy(box);
    return box;
}

} // namespace

namespace tools {

void showTelnet(QWidget *parent)
{
    qrvxtel::showWindow(parent);
}

} // namespace tools

qrvxtel *qrvxtel::showWindow(QWidget *parent)
{
    return tools::showSingleWindow(s_open, [parent] { return new qrvxtel(parent); });
}

qrvxtel *qrvxtel::instance()
{
    return s_open;
}

qrvxtel::qrvxtel(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint)
{
    setObjectName(QStringLiteral("qrvxtel"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);

    // Menus.
    mnuFile = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    mnuExit = mnuFile->addAction(QStringLiteral("&Exit"));
    mnuExit->setObjectName(QStringLiteral("mnuExit"));
    mnuHostOptions = menuBar()->addMenu(QStringLiteral("&Host Options"));
    mnuHostOptions->setObjectName(QStringLiteral("mnuHostOptions"));
    mnuConnect = mnuHostOptions->addAction(QStringLiteral("&Connect"));
    mnuConnect->setObjectName(QStringLiteral("mnuConnect"));
    mnuDisconnect = mnuHostOptions->addAction(QStringLiteral("&Disconnect"));
    mnuDisconnect->setObjectName(QStringLiteral("mnuDisconnect"));
    mnuHelp = menuBar()->addMenu(QStringLiteral("He&lp"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));

    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);

    // The toolbar across the top: Exit | Connect, Disconnect | Print, Help.
    pctToolbar = new QWidget(client);
    pctToolbar->setObjectName(QStringLiteral("pctToolbar"));
    pctToolbar->setAccessibleName(QStringLiteral("Toolbar"));
    QPalette toolbarPalette = pctToolbar->palette();
    toolbarPalette.setColor(QPalette::Window, ToolbarGrey);
    pctToolbar->setPalette(toolbarPalette);
    pctToolbar->setAutoFillBackground(true);
    pctToolbar->setGeometry(0, 0, WindowWidth, ToolbarHeight);
    struct ToolEntry
    {
        int left;
        QString word;
        QPixmap picture;
    };
    const std::array<ToolEntry, 5> tools = {{
        {6, QStringLiteral("Exit"),
         iconOr(QStringLiteral(":/icons/window-close.png"),
                style()->standardPixmap(QStyle::SP_DialogCloseButton))},
        {46, QStringLiteral("Connect"), computersIcon(false)},
        {74, QStringLiteral("Disconnect"), computersIcon(true)},
        {114, QStringLiteral("Print"), printerIcon()},
        {142, QStringLiteral("Help"),
         iconOr(QStringLiteral(":/icons/system-help.png"),
                style()->standardPixmap(QStyle::SP_DialogHelpButton))},
    }};
    for (int i = 0; i < int(tools.size()); ++i) {
        auto *tool = new QToolButton(pctToolbar);
        tool->setObjectName(QStringLiteral("pctTool(%1)").arg(i));
        tool->setIcon(QIcon(tools[i].picture));
        tool->setIconSize(QSize(16, 16));
        tool->setAutoRaise(true); // raised under the mouse, sunk while pressed
        tool->setFocusPolicy(Qt::NoFocus);
        tool->setToolTip(tools[i].word);
        tool->setAccessibleName(tools[i].word);
        tool->setGeometry(tools[i].left, 3, 24, 24);
        pctTool[i] = tool;
        connect(tool, &QToolButton::clicked, this, [this, i] { pctTool_MouseUp(i); });
    }
    for (int x : {36, 104}) {
        auto *separator = new QFrame(pctToolbar);
        separator->setFrameShape(QFrame::VLine);
        separator->setFrameShadow(QFrame::Sunken);
        separator->setGeometry(x, 3, 2, 24);
    }

    // The connection line.
    const int row = ToolbarHeight + 8;
    lblHostname = new QLabel(QStringLiteral("&Hostname:"), client);
    lblHostname->setObjectName(QStringLiteral("lblHostname"));
    lblHostname->setGeometry(8, row, 66, 24);
    Hostname = labelledBox(client, "Hostname", lblHostname, QStringLiteral("Hostname"));
    Hostname->setGeometry(76, row, 170, 24);
    lblPort = new QLabel(QStringLiteral("&Port:"), client);
    lblPort->setObjectName(QStringLiteral("lblPort"));
    lblPort->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPort->setGeometry(250, row, 36, 24);
    PortName = labelledBox(client, "PortName", lblPort, QStringLiteral("Port"));
    PortName->setText(QStringLiteral("23"));
    PortName->setGeometry(290, row, 54, 24);
    Command1 = pictureButton(client, "Command1", QStringLiteral("Connect"), QStringLiteral("Connect to Host"),
                             QIcon(computersIcon(false)));
    Command1->setGeometry(352, row - 1, 92, 26);
    Command2 = pictureButton(client, "Command2", QStringLiteral("Disconnect"),
                             QStringLiteral("Disconnect From Host"), QIcon(computersIcon(true)));
    Command2->setGeometry(448, row - 1, 100, 26);
    Command3 =
        pictureButton(client, "Command3", QStringLiteral("Quit"), QStringLiteral("Close Telnet Client"),
                      style()->standardIcon(QStyle::SP_DialogCloseButton));
    Command3->setGeometry(552, row - 1, 80, 26);

    // The terminal.
    TextBox = new tools::TerminalBox(client);
    TextBox->setObjectName(QStringLiteral("TextBox"));
    TextBox->setAccessibleName(QStringLiteral("Terminal"));
    QFont arial(QStringLiteral("Arial"));
    arial.setStyleHint(QFont::SansSerif);
    arial.setPointSizeF(8.25);
    TextBox->setFont(arial);
    QPalette boxPalette = TextBox->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        boxPalette.setColor(group, QPalette::Base, ToolbarGrey);
        boxPalette.setColor(group, QPalette::Text, Qt::black);
    }
    TextBox->setPalette(boxPalette);
    const int boxTop = row + 34;
    TextBox->setGeometry(8, boxTop, WindowWidth - 16, 360);

    client->setFixedSize(WindowWidth, boxTop + 360 + 8);

    Winsock1 = new platform::TcpSocket(this, this);
    Winsock1->setObjectName(QStringLiteral("Winsock1"));

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(mnuConnect, &QAction::triggered, this, [this] { Command1_Click(); });
    // Enter in the host or port box connects, as long as Connect is offered.
    for (QLineEdit *box : {Hostname, PortName})
        connect(box, &QLineEdit::returnPressed, this, [this] {
            if (Command1->isEnabled())
                Command1_Click();
        });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(mnuDisconnect, &QAction::triggered, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(mnuExit, &QAction::triggered, this, [this] { Command3_Click(); });
    connect(Winsock1, &platform::TcpSocket::connected, this, [this] { Winsock1_Connect(); });
    connect(Winsock1, &platform::TcpSocket::dataArrival, this, [this] { Winsock1_DataArrival(); });
    // Winsock1's errors need nothing from the window: the socket layer tells the user itself.
    connect(TextBox, &tools::TerminalBox::KeyPress, this, [this](int key) { TextBox_KeyPress(key); });

    Form_Load();
    // A fixed border: the window is exactly as big as its contents.
    adjustSize();
    setFixedSize(sizeHint());
}

void qrvxtel::Form_Load()
{
    TextBox->setEnabled(false);
}

void qrvxtel::Command1_Click()
{
    Hostname->setText(Hostname->text().trimmed());
    PortName->setText(PortName->text().trimmed());
    if (Hostname->text().isEmpty()) {
        platform::Dialogs::message(this, Caption, NoHostText);
        Hostname->setFocus();
        return;
    }
    bool isNumber = false;
    const uint port = PortName->text().toUInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535) {
        platform::Dialogs::message(this, Caption, BadPortText);
        PortName->setFocus();
        return;
    }
    m_reader.reset();
    Winsock1->setLocalPort(0);
    Winsock1->setRemoteHost(Hostname->text());
    Winsock1->setRemotePort(quint16(port));
    Winsock1->connectToHost();
    Command1->setEnabled(false);
}

void qrvxtel::Winsock1_Connect()
{
    unsetCursor();
    TextBox->setEnabled(true);
    TextBox->setFocus();
}

QString qrvxtel::unsentAnswersText(const QString &host)
{
    return QStringLiteral("The connection to %1 was closed: the host kept sending requests without reading "
                          "the answers (more than %2 KB of answers were waiting).")
        .arg(host, QString::number(MaxUnsentAnswers / 1024));
}

void qrvxtel::Winsock1_DataArrival()
{
    const tools::TelnetReader::Block block = m_reader.read(Winsock1->getData());
    // The answers go out in order, before the block's text shows: in one send, since a block may
    // hold thousands of them and the stream carries the same bytes either way.
    if (!block.answers.isEmpty())
        Winsock1->sendData(block.answers.size() == 1 ? block.answers.front() : block.answers.join());
    if (!block.text.isEmpty())
        TextBox->appendReceived(block.text);
    // A host that asks without reading the answers would make them pile up here without end.
    if (Winsock1->bytesToWrite() > MaxUnsentAnswers) {
        TextBox->flushReceived();
        Winsock1->closeWithMessage(unsentAnswersText(Winsock1->remoteHost()));
    }
}

void qrvxtel::TextBox_KeyPress(int KeyAscii)
{
    if (KeyAscii == 13)
        KeyAscii = 10;
    // With no connection the key goes nowhere; that is no error worth a message.
    Winsock1->sendData(QByteArray(1, char(KeyAscii)));
}

void qrvxtel::Command2_Click()
{
    Winsock1->close();
    m_reader.reset();
    TextBox->clearScreen();
    Command1->setEnabled(true);
}

void qrvxtel::Command3_Click()
{
    close();
}

void qrvxtel::pctTool_MouseUp(int Index)
{
    switch (Index) {
    case 0:
        close();
        break;
    case 3:
        if (!tools::printWindowImage(this))
            platform::Dialogs::message(this, Caption, PrintFailedText);
        break;
    case 4:
        platform::HelpViewer::showContents(HelpFile);
        break;
    default: // Connect and Disconnect are pictures only
        break;
    }
}
