#include "frmPing.h"

#include "frmPing2.h"
#include "monitor/EchoProbe.h"
#include "monitor/PictureButton.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "platform/TextFile.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "SingleWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>

using platform::px;
using platform::pxRect;

QPointer<frmPing> frmPing::s_open;

namespace {

const QString Caption = QStringLiteral("Ping Utility");
const QString LogFile = QStringLiteral("ERRLOG.TXT");
const QString EditorProgram = QStringLiteral("qrvxedit.exe");
const QString AboutTitle = QStringLiteral("About Quorvex!!!");
const QString AboutText =
    QStringLiteral("This is a scaled down ( to save size ) version .09 beta, for information contact: "
                   "your network administrator.");

// The window's sizes are given as outer sizes; a fixed dialog frame takes this much of them.
constexpr int FrameWidthTwips = 90;
constexpr int FrameHeightTwips = 405;
constexpr int OuterWidthTwips = 8565;
constexpr int OuterHeightTwips = 3480;
constexpr int ShowMessagesOuterHeightTwips = 6705;

QFont timesFont(qreal points, bool bold = false, bool italic = false)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

// The program's icon: a small monitor screen with an echo trace, drawn rather than loaded.
QPixmap programIcon()
{
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(QColor(0, 0, 128));
    painter.drawRoundedRect(QRectF(6, 8, 52, 38), 4, 4);
    painter.setBrush(QColor(160, 160, 160));
    painter.drawRect(QRectF(24, 46, 16, 6));
    painter.drawRect(QRectF(14, 52, 36, 5));
    QPainterPath trace;
    trace.moveTo(10, 30);
    trace.lineTo(20, 30);
    trace.lineTo(25, 16);
    trace.lineTo(31, 40);
    trace.lineTo(36, 24);
    trace.lineTo(40, 30);
    trace.lineTo(54, 30);
    painter.setPen(QPen(QColor(0, 255, 0), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(trace);
    return pixmap;
}

QLineEdit *box(QWidget *parent, const char *name, const QString &accessibleName, const QColor &colour,
               const QFont &font)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAccessibleName(accessibleName);
    edit->setFont(font);
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, colour);
    edit->setPalette(palette);
    return edit;
}

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &caption, const char *iconName,
                           QStyle::StandardPixmap fallback)
{
    // These buttons carry captions (the ping names replace them): the caption is the word.
    QPushButton *button = monitor::makePictureButton(QLatin1String(name), QString(), QRect(), parent);
    button->setText(caption);
    button->setAccessibleName(caption);
    button->setIcon(QIcon::fromTheme(QLatin1String(iconName), parent->style()->standardIcon(fallback)));
    button->setIconSize(QSize(16, 16));
    return button;
}

// A caption from the ping names may be empty; the button keeps a name for screen readers then.
void setCaption(QPushButton *button, const QString &caption, const QString &designCaption)
{
    button->setText(caption);
    button->setAccessibleName(caption.isEmpty() ? designCaption : caption);
}

} // namespace

frmPing *frmPing::showWindow(QWidget *parent)
{
    return tools::showSingleWindow(s_open, [parent] { return new frmPing(parent); });
}

frmPing *frmPing::instance()
{
    return s_open;
}

frmPing::frmPing(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_opener(parent)
{
    setObjectName(QStringLiteral("frmPing"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    setFont(timesFont(8));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(px(OuterWidthTwips - FrameWidthTwips), px(OuterHeightTwips - FrameHeightTwips));

    // The title is painted on the window itself; the box only frames it.
    Label10 = new QLabel(this);
    Label10->setObjectName(QStringLiteral("Label10"));
    Label10->setFrameShape(QFrame::Box);
    Label10->setAttribute(Qt::WA_TranslucentBackground);
    Label10->setAccessibleName(QStringLiteral("Tolv Ping"));
    Label10->setGeometry(pxRect(120, 120, 5055, 1455));

    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setPixmap(programIcon());
    Image2->setScaledContents(true);
    Image2->setAccessibleName(QStringLiteral("Quorvex"));
    Image2->setGeometry(pxRect(3960, 240, 1095, 1095));

    dvcAdd = box(this, "dvcAdd", QStringLiteral("Device address"), QColor(0, 0, 255), timesFont(15.75, true));
    dvcAdd->setAlignment(Qt::AlignCenter);
    dvcAdd->setText(QStringLiteral("127.0.0.1"));
    dvcAdd->setGeometry(pxRect(120, 1680, 3015, 495));

    txtStatus = box(this, "txtStatus", QStringLiteral("Status"), QColor(255, 0, 0), timesFont(15.75, true));
    txtStatus->setAlignment(Qt::AlignCenter);
    txtStatus->setGeometry(pxRect(3240, 1680, 1935, 495));
    platform::setLaterTexts(txtStatus, {QStringLiteral("No Response!!"), QStringLiteral("Alive 1800(ms)"),
                                        QStringLiteral("Dying 1800(ms)")});

    Text4 = box(this, "Text4", QStringLiteral("Result"), QColor(255, 128, 0), timesFont(12, true));
    Text4->setGeometry(pxRect(120, 2280, 8220, 375));

    Command1 = new QPushButton(QStringLiteral("Test this Device"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("Test this Device"));
    Command1->setGeometry(pxRect(120, 2700, 1935, 375));
    Command1->setDefault(true);

    lblTTL = new QLabel(QStringLiteral("TTL:"), this);
    lblTTL->setObjectName(QStringLiteral("lblTTL"));
    lblTTL->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTTL->setGeometry(pxRect(2160, 2700, 480, 375));

    txtTTL = box(this, "txtTTL", QStringLiteral("TTL:"), QColor(0, 0, 0),
                 QFont(QStringLiteral("MS Sans Serif"), 8));
    txtTTL->setText(QStringLiteral("255"));
    txtTTL->setGeometry(pxRect(2700, 2730, 615, 315));
    lblTTL->setBuddy(txtTTL);

    // Two columns of four at the right.
    Command5 =
        pictureButton(this, "Command5", QStringLiteral("Add New"), "document-new", QStyle::SP_FileIcon);
    Command6 = pictureButton(this, "Command6", QStringLiteral("Messages"), "mail-message",
                             QStyle::SP_MessageBoxInformation);
    Command4 = pictureButton(this, "Command4", QStringLiteral("Edit"), "document-edit",
                             QStyle::SP_FileDialogDetailedView);
    Command3 = pictureButton(this, "Command3", QStringLiteral("Edit Buttons"), "configure",
                             QStyle::SP_FileDialogListView);
    Command8 =
        pictureButton(this, "Command8", QStringLiteral("Stop"), "process-stop", QStyle::SP_BrowserStop);
    Command7 = pictureButton(this, "Command7", QStringLiteral("About Quorvex"), "help-about",
                             QStyle::SP_MessageBoxQuestion);
    Command2 = pictureButton(this, "Command2", QStringLiteral("Show Messages"), "view-list-text",
                             QStyle::SP_FileDialogContentsView);
    btnExit = pictureButton(this, "btnExit", QStringLiteral("E&xit"), "application-exit",
                            QStyle::SP_DialogCloseButton);
    btnExit->setAccessibleName(QStringLiteral("Exit"));
    const QList<QPushButton *> left = {Command5, Command6, Command4, Command3};
    const QList<QPushButton *> right = {Command8, Command7, Command2, btnExit};
    for (int row = 0; row < 4; ++row) {
        left[row]->setGeometry(pxRect(5280, 120 + row * 525, 1500, 495));
        right[row]->setGeometry(pxRect(6840, 120 + row * 525, 1500, 495));
    }

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(Command3, &QPushButton::clicked, this, [this] { Command3_Click(); });
    connect(Command4, &QPushButton::clicked, this, [this] { Command4_Click(); });
    connect(Command5, &QPushButton::clicked, this, [this] { Command5_Click(); });
    connect(Command6, &QPushButton::clicked, this, [this] { Command6_Click(); });
    connect(Command7, &QPushButton::clicked, this, [this] { Command7_Click(); });
    connect(Command8, &QPushButton::clicked, this, [this] { Command8_Click(); });
    connect(btnExit, &QPushButton::clicked, this, [this] { btnExit_Click(); });

    platform::fitTexts(this);
    Form_Load();
    platform::CenterForm(this);
}

QList<QPushButton *> frmPing::nameButtons() const
{
    return {Command5, Command8, Command6, Command7, Command4, Command2};
}

void frmPing::Form_Load()
{
    // The configuration window stays loaded, hidden, holding the Ping row; the captions come from its boxes.
    copyNames(frmPing2::load(m_opener));
}

void frmPing::copyNames(const frmPing2 *configuration)
{
    const QStringList designCaptions = {QStringLiteral("Add New"),  QStringLiteral("Stop"),
                                        QStringLiteral("Messages"), QStringLiteral("About Quorvex"),
                                        QStringLiteral("Edit"),     QStringLiteral("Show Messages")};
    const QList<QPushButton *> buttons = nameButtons();
    for (int n = 0; n < buttons.size(); ++n)
        setCaption(buttons[n], configuration->serverName(n + 1), designCaptions[n]);
}

void frmPing::paintEvent(QPaintEvent *)
{
    Form_Paint();
}

void frmPing::Form_Paint()
{
    // Moving a window does not repaint it, so recentring here cannot start a paint loop; a window already
    // in the centre is not moved at all.
    platform::CenterForm(this);

    QPainter painter(this);
    const auto paintText = [&](qreal points, const QColor &colour, int xTwips, int yTwips,
                               const QString &text) {
        const QFont font = timesFont(points, false, true);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(QPointF(px(xTwips), px(yTwips) + QFontMetricsF(font).ascent()), text);
    };
    const QColor blue(0, 0, 255);
    const QColor grey(128, 128, 128);
    paintText(20, blue, 520, 250, QStringLiteral("Tolv"));
    paintText(20, grey, 540, 250, QStringLiteral("Tolv"));
    paintText(50, grey, 1240, 250, QStringLiteral("Ping"));
    paintText(50, blue, 1210, 280, QStringLiteral("Ping"));
}

QCoro::Task<> frmPing::Command1_Click()
{
    bool isNumber = false;
    const int timeToLive = txtTTL->text().trimmed().toInt(&isNumber);
    // A time-to-live of 0 would send nothing at all.
    if (!isNumber || timeToLive < 1 || timeToLive > 255) {
        platform::Dialogs::message(this, Caption,
                                   QStringLiteral("The TTL must be a whole number from 1 to 255."),
                                   QMessageBox::Warning);
        co_return;
    }
    const QString address = dvcAdd->text();
    if (!monitor::isDottedIPv4(address)) {
        platform::Dialogs::message(this, Caption, monitor::notAnAddressText(address), QMessageBox::Warning);
        co_return;
    }
    const QString notice = platform::takeEchoPermissionNotice();
    if (!notice.isEmpty())
        platform::Dialogs::message(this, Caption, notice, QMessageBox::Warning);

    // The window stays live while the answer is awaited; one test at a time.
    QPointer<frmPing> self(this);
    Command1->setEnabled(false);
    const monitor::ProbeResult result = co_await monitor::EchoProbe(address, timeToLive);
    if (!self)
        co_return;
    Command1->setEnabled(true);
    const QString tail = address + QLatin1Char(' ') + platform::timeAndDateSuffix() + QStringLiteral(" in ") +
                         QString::number(result.roundTripMs) + QStringLiteral("(ms)");
    const QString deviceError = QStringLiteral("Device Error -> ") + tail;
    switch (monitor::outcomeOf(result)) {
    case monitor::ProbeOutcome::NoReply: {
        Text4->setText(deviceError);
        txtStatus->setText(QStringLiteral("No Response!!"));
        QString error;
        if (!platform::writeTextFile(LogFile, {platform::quotedField(Text4->text())}, &error))
            platform::Dialogs::message(this, Caption, error, QMessageBox::Warning);
        break;
    }
    case monitor::ProbeOutcome::ErrorReply:
        Text4->setText(deviceError);
        txtStatus->setText(QStringLiteral("Dead"));
        break;
    case monitor::ProbeOutcome::GoodFast:
    case monitor::ProbeOutcome::GoodMiddle: // a reply is a reply: not the status of an earlier test
        txtStatus->setText(QStringLiteral("Alive ") + QString::number(result.roundTripMs) +
                           QStringLiteral("(ms)"));
        Text4->setText(QStringLiteral("Success -> ") + tail);
        break;
    case monitor::ProbeOutcome::GoodSlow:
        txtStatus->setText(QStringLiteral("Dying ") + QString::number(result.roundTripMs) +
                           QStringLiteral("(ms)"));
        Text4->setText(QStringLiteral("Success -> ") + tail);
        break;
    }
}

void frmPing::Command2_Click()
{
    setFixedHeight(px(ShowMessagesOuterHeightTwips - FrameHeightTwips));
}

void frmPing::Command3_Click()
{
    frmPing2::showWindow(m_opener);
    close();
}

void frmPing::Command4_Click()
{
    platform::Launcher::startDetached(EditorProgram); // a failure to start is ignored
}

void frmPing::Command5_Click()
{
    platform::Launcher::startDetached(EditorProgram);
}

void frmPing::Command6_Click() {}

void frmPing::Command7_Click()
{
    platform::beep();
    platform::Dialogs::message(this, AboutTitle, AboutText, QMessageBox::Information);
    raise();
    activateWindow();
}

void frmPing::Command8_Click() {}

void frmPing::btnExit_Click()
{
    close();
}
