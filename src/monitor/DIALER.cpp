#include "DIALER.h"

#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"

#include <algorithm>
#include <QCloseEvent>
#include <qcoro/qcorotimer.h>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace monitor {

using platform::px;
using platform::pxRect;

namespace {

std::chrono::milliseconds s_replyTimeout{60000};

const QString RestingStatus = QStringLiteral("Now Calling");

// Modem replies that end a dialling at once as a failure.
const char *const FailureReplies[] = {"NO CARRIER", "ERROR", "BUSY", "NO DIALTONE"};

// How long one turn of the wait for the modem lasts when no bytes arrive.
constexpr std::chrono::milliseconds ModemTick{50};

// One turn of the wait for the modem: ends when the port reports new bytes, or after `tick`. The timer
// belongs to this frame, so the turn ends even when the port goes away meanwhile.
QCoro::Task<> waitForModem(platform::SerialPort *port, std::chrono::milliseconds tick)
{
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(port, &platform::SerialPort::readyRead, &timer, [&timer] { timer.start(0); });
    timer.start(tick);
    co_await timer;
}

} // namespace

QPointer<DIALER> DIALER::s_current;

DIALER::DIALER(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("DIALER"));
    setWindowTitle(QStringLiteral("Quorvex Pager Dialer"));
    // A fixed dialog frame without minimise/maximise; a tool window stays out of the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(3225), px(2205));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    setAutoFillBackground(true);
    QFont bold(QStringLiteral("MS Sans Serif"), 8, QFont::Bold);
    bold.setStyleHint(QFont::SansSerif);
    setFont(bold);

    List1 = new QListWidget(this);
    List1->setObjectName(QStringLiteral("List1"));
    List1->setAccessibleName(QStringLiteral("Pager"));
    List1->setGeometry(pxRect(120, 120, 2895, 480));

    Status = new QLabel(RestingStatus, this);
    Status->setObjectName(QStringLiteral("Status"));
    Status->setTextFormat(Qt::PlainText);
    Status->setWordWrap(true);
    Status->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Status and Label1 take the room below the buttons' old place, so that a state of three lines shows.
    Status->setGeometry(pxRect(120, 720, 1635, 720));

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setTextFormat(Qt::PlainText);
    Label1->setAccessibleDescription(QStringLiteral("Pager name"));
    Label1->setFrameStyle(QFrame::Box | QFrame::Plain);
    Label1->setGeometry(pxRect(1800, 720, 1215, 720));

    DialButton = new QPushButton(QStringLiteral("Dial"), this);
    DialButton->setObjectName(QStringLiteral("DialButton"));
    DialButton->setGeometry(pxRect(120, 1560, 915, 390));
    DialButton->setDefault(true);

    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(pxRect(1110, 1560, 915, 390));
    CancelButton->setEnabled(false);
    CancelButton->setAutoDefault(false);

    QuitButton = new QPushButton(QStringLiteral("Quit"), this);
    QuitButton->setObjectName(QStringLiteral("QuitButton"));
    QuitButton->setGeometry(pxRect(2100, 1560, 915, 390));
    QuitButton->setAutoDefault(false);

    // Holds the port number text; kept outside the visible area.
    txtComPort = new QLineEdit(this);
    txtComPort->setObjectName(QStringLiteral("txtComPort"));
    txtComPort->setAccessibleName(QStringLiteral("Port"));
    txtComPort->setGeometry(pxRect(3600, 120, 600, 300));
    txtComPort->hide(); // holds data only: not shown, not offered to assistive technology

    Comm1 = new platform::SerialPort(this);
    Comm1->setObjectName(QStringLiteral("Comm1"));

    platform::fitWindowTitle(this);
    platform::fitTexts(this);

    connect(DialButton, &QPushButton::clicked, this, &DIALER::DialButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &DIALER::CancelButton_Click);
    connect(QuitButton, &QPushButton::clicked, this, &DIALER::QuitButton_Click);
    connect(List1, &QListWidget::itemDoubleClicked, this, &DIALER::List1_DblClick);
}

DIALER *DIALER::current()
{
    return s_current && !s_current->m_closing ? s_current.data() : nullptr;
}

void DIALER::setReplyTimeout(std::chrono::milliseconds timeout)
{
    s_replyTimeout = timeout;
}

std::chrono::milliseconds DIALER::replyTimeout()
{
    return s_replyTimeout;
}

QCoro::Task<DIALER::Outcome> DIALER::open(PagerSettings settings, QWidget *parent)
{
    if (DIALER *open = current()) {
        open->show();
        open->raise();
        open->activateWindow();
        if (open->m_dialling || open->m_lastOutcome != Outcome::Failed)
            co_return Outcome::NotDialled;
        open->LoadSettings(settings);
        co_return co_await open->DialSelected();
    }
    auto *dialer = new DIALER(parent);
    s_current = dialer;
    co_return co_await dialer->Form_Load(std::move(settings));
}

QCoro::Task<DIALER::Outcome> DIALER::Form_Load(PagerSettings settings)
{
    // Opened in the middle of the screen.
    if (QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
    show();
    LoadSettings(settings);
    co_return co_await DialSelected();
}

void DIALER::LoadSettings(const PagerSettings &settings)
{
    txtComPort->setText(settings.comPort);
    Label1->setText(settings.pagerName);
    List1->clear();
    List1->addItem(settings.pagerName);
    m_numbers = QStringList{settings.pagerNumber + settings.deviceAddress};
    // A text that is not a 16-bit number selects no port; the dialling then reports it as unavailable.
    bool isNumber = false;
    const short number = txtComPort->text().trimmed().toShort(&isNumber);
    Comm1->setPortNumber(isNumber ? number : 0);
    List1->setCurrentRow(0);
}

void DIALER::DialButton_Click()
{
    if (m_dialling)
        return;
    DialSelected();
}

void DIALER::List1_DblClick()
{
    // The list stays live while dialling; a second dialogue on the same port must not start.
    if (m_dialling)
        return;
    DialSelected();
}

void DIALER::CancelButton_Click()
{
    m_cancel = true;
    CancelButton->setEnabled(false);
}

void DIALER::QuitButton_Click()
{
    close();
}

void DIALER::closeEvent(QCloseEvent *event)
{
    if (m_dialling) {
        // Closed by its frame while dialling: end the dialling as Cancel does (hang up, close the
        // port), then close.
        m_cancel = true;
        m_closeAfterDialling = true;
        CancelButton->setEnabled(false);
        event->ignore();
        return;
    }
    m_closing = true;
    event->accept();
}

void DIALER::keyPressEvent(QKeyEvent *event)
{
    // Esc answers Quit, and only while Quit can be pressed.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (QuitButton->isEnabled())
            QuitButton->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QCoro::Task<DIALER::Outcome> DIALER::DialSelected()
{
    QPointer<DIALER> self(this);
    m_dialling = true;
    DialButton->setEnabled(false);
    QuitButton->setEnabled(false);
    CancelButton->setEnabled(true);
    int row = List1->currentRow();
    if (row < 0 || row >= m_numbers.size())
        row = 0;
    const QString number = m_numbers.value(row);
    // A failure shown from the last dialling is not the text to come back to.
    const QString remembered = m_lastOutcome == Outcome::Failed ? RestingStatus : Status->text();
    Status->setText(QStringLiteral("Dialing - ") + number);
    QString failure;
    const Outcome outcome = co_await DialNumber(number, &failure);
    if (!self)
        co_return outcome;
    DialButton->setEnabled(true);
    QuitButton->setEnabled(true);
    CancelButton->setEnabled(false);
    // A failed dialling stays in view until the next one; otherwise Status reads as before.
    Status->setText(outcome == Outcome::Failed ? failure : remembered);
    m_dialling = false;
    m_lastOutcome = outcome;
    emit diallingEnded();
    if (m_closeAfterDialling)
        close();
    co_return outcome;
}

QCoro::Task<DIALER::Outcome> DIALER::DialNumber(QString number, QString *failure)
{
    QPointer<DIALER> self(this);
    Comm1->setLineSettings({300, platform::SerialPort::Parity::None, 8, 1});
    if (!Comm1->open()) {
        const int port = Comm1->portNumber();
        const QString name = port > 0 ? QString::number(port) : txtComPort->text().trimmed();
        // Status names the port; the box says what to do about it.
        *failure = QStringLiteral("COM%1: not available.").arg(name);
        // A box that does not wait: the monitor's cycle awaits this dialling and must go on.
        platform::Dialogs::notice(this, QStringLiteral("Quorvex"),
                                  *failure +
                                      QStringLiteral(" Change the CommPort property to another port."));
        co_return Outcome::Failed;
    }
    // From here a failing port operation is passed over: the dialogue goes on until "OK" or Cancel.
    Comm1->discardInput();
    Comm1->write(platform::toSingleByte(QStringLiteral("ATDT") + number + QStringLiteral(";\r")));
    QByteArray reply;
    const QDeadlineTimer deadline(s_replyTimeout);
    Outcome outcome = Outcome::Failed;
    for (;;) {
        co_await waitForModem(Comm1, ModemTick);
        if (!self)
            co_return Outcome::Cancelled;
        if (Comm1->bytesWaiting() > 0) {
            reply += Comm1->readAll();
            if (reply.contains("OK")) {
                outcome = Outcome::Answered;
                break;
            }
            // The modem gave up on the call: waiting longer cannot bring an "OK".
            const auto refused = std::find_if(std::begin(FailureReplies), std::end(FailureReplies),
                                              [&reply](const char *code) { return reply.contains(code); });
            if (refused != std::end(FailureReplies)) {
                *failure = QStringLiteral("Failed: the modem answered %1").arg(QLatin1String(*refused));
                break;
            }
        }
        if (m_cancel) {
            m_cancel = false;
            outcome = Outcome::Cancelled;
            break;
        }
        // A modem that never answers would otherwise hold up every caller, the monitor included.
        if (deadline.hasExpired()) {
            *failure = QStringLiteral("Failed: no answer from the modem");
            break;
        }
    }
    // A Cancel pressed in the same turn as the "OK" must not end the next dialling at once.
    m_cancel = false;
    Comm1->write(QByteArrayLiteral("ATH\r"));
    Comm1->close();
    co_return outcome;
}

} // namespace monitor
