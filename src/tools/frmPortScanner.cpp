#include "frmPortScanner.h"

#include "platform/EventLoopYield.h"
#include "platform/HelpViewer.h"
#include "platform/ScanSocket.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "SingleWindow.h"
#include "ToolWindows.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <QCloseEvent>
#include <qcoro/qcorotimer.h>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <utility>

using platform::px;
using platform::pxRect;
using platform::ScanSocket;

QPointer<frmPortScanner> frmPortScanner::s_open;

namespace {

const QString Caption = QStringLiteral("Varo Port Scanner");
const QString HelpFile = QStringLiteral("quorvex.hlp");
constexpr qint64 LastPort = 65535;
constexpr int ClientWidthTwips = 9840;
constexpr int ClientHeightTwips = 7650;
// A scan hands out thousands of ports a second; the From Port box shows the newest of them this often.
constexpr int PortDisplayMs = 40;

QFont formFont(qreal points, bool italic = false)
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setStyleHint(QFont::Serif);
    font.setPointSizeF(points);
    font.setBold(true);
    font.setItalic(italic);
    return font;
}

// The leading number of a text, as a person reads it: blanks, a sign, digits with an optional fraction
// and exponent; rounded to the nearest whole number, halves to even. None when the text has no number.
std::optional<qint64> leadingNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    const auto digits = [&] {
        const qsizetype start = end;
        while (end < trimmed.size() && trimmed[end].isDigit() && trimmed[end].unicode() < 128)
            ++end;
        return end > start;
    };
    if (end < trimmed.size() && (trimmed[end] == u'+' || trimmed[end] == u'-'))
        ++end;
    bool any = digits();
    if (end < trimmed.size() && trimmed[end] == u'.') {
        ++end;
        any = digits() || any;
    }
    if (!any)
        return std::nullopt;
    const qsizetype mantissaEnd = end;
    if (end < trimmed.size() && (trimmed[end] == u'e' || trimmed[end] == u'E')) {
        ++end;
        if (end < trimmed.size() && (trimmed[end] == u'+' || trimmed[end] == u'-'))
            ++end;
        if (!digits())
            end = mantissaEnd;
    }
    const double value =
        std::nearbyint(trimmed.left(end).toDouble()); // the default mode rounds halves to even
    // Far beyond the last port or below any: both ends of the scan behave the same from there on.
    return static_cast<qint64>(std::clamp(value, -1e12, 1e12));
}

// Bytes from a port as the log shows them: one character per byte (Latin-1), with control characters
// other than tab and line ends drawn as their visible pictures, so that binary data cannot garble the
// box or hide what came before it.
QString shownText(const QByteArray &data)
{
    QString text = QString::fromLatin1(data);
    for (QChar &ch : text) {
        const char16_t code = ch.unicode();
        if (code == u'\t' || code == u'\r' || code == u'\n')
            continue;
        if (code < 0x20)
            ch = QChar(char16_t(0x2400 + code));
        else if (code == 0x7f)
            ch = QChar(char16_t(0x2421));
        else if (code >= 0x80 && code < 0xa0)
            ch = QChar(char16_t(0xfffd));
    }
    return text;
}

// The address to scan for a typed name: the name itself when it is an address, else the first IPv4
// address it resolves to (the first address of any kind when it has none); null when it does not resolve.
QHostAddress pickAddress(const QHostInfo &info)
{
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress &address : addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol)
            return address;
    }
    return addresses.isEmpty() ? QHostAddress() : addresses.first();
}

} // namespace

namespace tools {

void showPortScanner(QWidget *parent)
{
    frmPortScanner::showWindow(parent);
}

} // namespace tools

frmPortScanner *frmPortScanner::showWindow(QWidget *parent)
{
    return tools::showSingleWindow(s_open, [parent] { return new frmPortScanner(parent); });
}

frmPortScanner *frmPortScanner::instance()
{
    return s_open;
}

frmPortScanner::frmPortScanner(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmPortScanner"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    setFont(formFont(9));
    setFixedSize(px(ClientWidthTwips), px(ClientHeightTwips));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap(QStringLiteral(":/icons/network-wired.png")));
    Image1->setScaledContents(true);
    Image1->setAccessibleName(QStringLiteral("Port Scanner"));
    Image1->setGeometry(pxRect(120, 120, 1215, 1215));

    // The banner title is painted on the window itself; the label only frames it.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFrameShape(QFrame::Box);
    Label1->setAttribute(Qt::WA_TranslucentBackground);
    Label1->setAccessibleName(QStringLiteral("Varo Port Scan"));
    Label1->setGeometry(pxRect(1455, 120, 8265, 1335));

    const auto frame = [this](const char *name, const QString &caption, const QRect &geometry) {
        auto *group = new QGroupBox(caption, this);
        group->setObjectName(QLatin1String(name));
        group->setAccessibleName(caption);
        group->setGeometry(geometry);
        return group;
    };
    const auto box = [](QGroupBox *group, const char *name, const QString &text) {
        auto *edit = new QLineEdit(text, group);
        edit->setObjectName(QLatin1String(name));
        edit->setAccessibleName(group->title());
        edit->setAlignment(Qt::AlignCenter);
        edit->setGeometry(QRect(px(120), px(315), group->width() - 2 * px(120), px(345)));
        return edit;
    };
    Frame1 = frame("Frame1", QStringLiteral("Server Name"), pxRect(120, 1560, 4455, 795));
    txtName = box(Frame1, "txtName", QString());
    Frame2 = frame("Frame2", QStringLiteral("From Port"), pxRect(4695, 1560, 1575, 795));
    txtRemotePort = box(Frame2, "txtRemotePort", QStringLiteral("1"));

    const auto button = [this](const char *name, const QString &caption, const QRect &geometry) {
        auto *push = new QPushButton(caption, this);
        push->setObjectName(QLatin1String(name));
        push->setAccessibleName(caption);
        push->setGeometry(geometry);
        return push;
    };
    cmdConnect = button("cmdConnect", QStringLiteral("Start"), pxRect(6390, 1620, 1605, 375));
    cmdCancel = button("cmdCancel", QStringLiteral("Stop"), pxRect(8115, 1620, 1605, 375));
    Command2 = button("Command2", QStringLiteral("Help"), pxRect(6390, 1995, 1605, 375));
    Command1 = button("Command1", QStringLiteral("Done"), pxRect(8115, 1995, 1605, 375));

    txtOutput = new QPlainTextEdit(this);
    txtOutput->setObjectName(QStringLiteral("txtOutput"));
    txtOutput->setAccessibleName(QStringLiteral("Output"));
    txtOutput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtOutput->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QPalette grey = txtOutput->palette();
    grey.setColor(QPalette::Base, QColor(192, 192, 192));
    grey.setColor(QPalette::Text, QColor(0, 0, 0));
    txtOutput->setPalette(grey);
    txtOutput->setGeometry(pxRect(120, 2475, 9600, 4755));

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setGeometry(pxRect(120, 7275, 9600, 300));

    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
    connect(txtName, &QLineEdit::returnPressed, cmdConnect, &QPushButton::click);
    connect(txtRemotePort, &QLineEdit::returnPressed, cmdConnect, &QPushButton::click);

    m_portDisplay = new QTimer(this);
    m_portDisplay->setSingleShot(true);
    connect(m_portDisplay, &QTimer::timeout, this, [this] { flushShownPort(); });

    addSocket(0);
    platform::fitTexts(this);
    Form_Load();
}

void frmPortScanner::addSocket(int index)
{
    auto *socket = new ScanSocket(index, this);
    socket->setObjectName(QStringLiteral("TCP(%1)").arg(index));
    connect(socket, &ScanSocket::connected, this, [this, index] { TCP_Connect(index); });
    connect(socket, &ScanSocket::dataArrival, this,
            [this, index](qint64 bytesTotal) { TCP_DataArrival(index, bytesTotal); });
    connect(socket, &ScanSocket::freed, this, &frmPortScanner::poolChanged);
    TCP[static_cast<size_t>(index)] = socket;
}

void frmPortScanner::Form_Load()
{
    for (int index = 1; index < PoolSize; ++index)
        addSocket(index);
}

void frmPortScanner::paintEvent(QPaintEvent *event)
{
    // Repaints of the boxes below the banner leave it alone.
    if (event->rect().top() < Label1->geometry().bottom())
        Form_Paint();
}

void frmPortScanner::Form_Paint()
{
    QPainter painter(this);
    const QFont font = formFont(50, true);
    painter.setFont(font);
    const qreal ascent = QFontMetricsF(font).ascent();
    const auto paintText = [&](const QColor &colour, int xTwips, int yTwips, const QString &text) {
        painter.setPen(colour);
        painter.drawText(QPointF(px(xTwips), px(yTwips) + ascent), text);
    };
    paintText(QColor(128, 128, 128), 1540, 150, QStringLiteral(" Varo Port Scan"));
    paintText(QColor(0, 0, 255), 1510, 180, QStringLiteral(" Varo Port"));
}

void frmPortScanner::closeEvent(QCloseEvent *event)
{
    Form_QueryUnload();
    Form_Unload();
    event->accept();
}

void frmPortScanner::Form_QueryUnload()
{
    Running = false;
    emit poolChanged();
}

void frmPortScanner::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    for (ScanSocket *&socket : TCP) {
        socket->Close();
        if (socket->Index() != 0) {
            delete socket;
            socket = nullptr;
        }
    }
}

void frmPortScanner::cmdCancel_Click()
{
    Running = false;
    emit poolChanged();
}

void frmPortScanner::Command1_Click()
{
    close();
}

void frmPortScanner::Command2_Click()
{
    platform::HelpViewer::showContents(HelpFile);
}

QString frmPortScanner::badFromPortText()
{
    return QStringLiteral("From Port must be a port number from 1 to 65535.");
}

namespace {

QString tookText(qint64 portsTried, qint64 milliseconds)
{
    return QStringLiteral("%1 %2 tried in %3 s.")
        .arg(portsTried)
        .arg(portsTried == 1 ? QStringLiteral("port") : QStringLiteral("ports"))
        .arg(static_cast<double>(milliseconds) / 1000.0, 0, 'f', 2);
}

} // namespace

QString frmPortScanner::endedText(qint64 portsTried, qint64 milliseconds)
{
    return QStringLiteral("Scan ended after port %1: ").arg(LastPort) + tookText(portsTried, milliseconds);
}

QString frmPortScanner::stoppedText(qint64 lastPort, qint64 portsTried, qint64 milliseconds)
{
    return QStringLiteral("Scan stopped at port %1: ").arg(lastPort) + tookText(portsTried, milliseconds);
}

QString frmPortScanner::unresolvedText(const QString &host)
{
    return host.trimmed().isEmpty()
               ? QStringLiteral("No server name: no port can be reached.")
               : QStringLiteral("%1 did not resolve to an address: no port can be reached.").arg(host);
}

QCoro::Task<> frmPortScanner::cmdConnect_Click()
{
    // A press while a scan runs is ignored: the running scan goes on as it was.
    if (m_scanning || m_unloaded)
        co_return;
    // A first port that no scan can start from is refused before anything is tried.
    const std::optional<qint64> fromPort = leadingNumber(txtRemotePort->text());
    if (!fromPort || *fromPort < 1 || *fromPort > LastPort) {
        lblStatus->setText(badFromPortText());
        co_return;
    }
    QPointer<frmPortScanner> self(this);
    const auto gone = [&self] { return !self || self->unloaded(); };
    // Waits until a socket becomes free or the scan is told to stop. The timer belongs to the coroutine,
    // so the wait ends even when the window goes away meanwhile.
    const auto poolChange = [this] {
        auto timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        connect(this, &frmPortScanner::poolChanged, timer.get(), [t = timer.get()] { t->start(0); });
        connect(this, &QObject::destroyed, timer.get(), [t = timer.get()] { t->start(0); });
        timer->start(1000);
        return timer;
    };

    platform::EventLoopYield yield;
    m_scanning = true;
    m_portShownAt.invalidate(); // the first port of a scan shows at once
    m_portsTried = 0;
    m_scanClock.start();
    qint64 nextPort = *fromPort;
    qint64 lastTried = nextPort;
    Running = true;

    // The name is looked up once for the whole scan; one that does not resolve makes every attempt fail,
    // which the status line says (the log stays as quiet as ever).
    const QString host = txtName->text();
    QString hostProblem;
    lblStatus->setText(QStringLiteral("Scanning %1 from port %2...").arg(host, QString::number(nextPort)));
    QHostAddress address(host);
    std::optional<QHostInfo> found;
    if (address.isNull() && !host.trimmed().isEmpty()) {
        auto wait = poolChange();
        QHostInfo::lookupHost(host, wait.get(), [&found, t = wait.get()](const QHostInfo &info) {
            found = info;
            t->start(0);
        });
        while (!found && !gone() && Running) {
            co_await *wait;
            if (!found && !gone() && Running)
                wait->start(1000);
        }
        if (gone())
            co_return;
        if (found)
            address = pickAddress(*found);
    }
    if (address.isNull() && (found || host.trimmed().isEmpty())) {
        hostProblem = unresolvedText(host);
        lblStatus->setText(hostProblem);
    }

    while (Running) {
        // One pass hands the next ports to the free sockets in pool order, then lets the event loop
        // run once: the sockets' events, Stop and closing the window are handled between passes. A
        // turn of the loop for every socket would cost more than the attempts themselves.
        for (ScanSocket *socket : TCP) {
            if (socket->isFree() && nextPort <= LastPort) {
                showPort(nextPort);
                socket->Close();
                socket->Connect(host, address, nextPort);
                ++m_portsTried;
                lastTried = nextPort;
                ++nextPort;
                if (nextPort == 19)
                    ++nextPort;
            }
        }
        co_await yield.turn();
        if (gone())
            co_return;
        // Rather than spin through a pool whose sockets are all busy, wait until one is free. Once the
        // last port has been handed out the scan ends, as Stop would end it, when the attempts and
        // connections still under way have ended.
        const bool allFree = std::all_of(TCP.begin(), TCP.end(), [](ScanSocket *s) { return s->isFree(); });
        const bool anyFree = std::any_of(TCP.begin(), TCP.end(), [](ScanSocket *s) { return s->isFree(); });
        if (nextPort > LastPort && allFree)
            Running = false;
        else if (Running && (nextPort > LastPort || !anyFree)) {
            flushShownPort();
            auto wait = poolChange();
            co_await *wait;
            if (gone())
                co_return;
        }
    }

    flushShownPort();
    for (ScanSocket *socket : TCP)
        socket->Close();
    m_scanning = false;
    const qint64 took = m_scanClock.elapsed();
    QString ended =
        nextPort > LastPort ? endedText(m_portsTried, took) : stoppedText(lastTried, m_portsTried, took);
    if (!hostProblem.isEmpty())
        ended += QLatin1Char(' ') + hostProblem;
    lblStatus->setText(ended);
    emit scanEnded();
}

// The box always ends up showing the port last handed out; while ports go out faster than a person can
// read, it is repainted at most every PortDisplayMs.
void frmPortScanner::showPort(qint64 port)
{
    m_portToShow = port;
    if (!m_portShownAt.isValid() || m_portShownAt.elapsed() >= PortDisplayMs)
        flushShownPort();
    else if (!m_portDisplay->isActive())
        m_portDisplay->start(PortDisplayMs - static_cast<int>(m_portShownAt.elapsed()));
}

void frmPortScanner::flushShownPort()
{
    m_portDisplay->stop();
    if (!m_portToShow)
        return;
    txtRemotePort->setText(QString::number(*std::exchange(m_portToShow, std::nullopt)));
    m_portShownAt.start();
}

void frmPortScanner::TCP_Connect(int index)
{
    const ScanSocket *socket = TCP[static_cast<size_t>(index)];
    m_logged[static_cast<size_t>(index)] = 0;
    appendOutput(QStringLiteral("[Connect][") + socket->RemoteHost() + QStringLiteral("] [") +
                 socket->RemoteHostIP() + QStringLiteral("] [") + QString::number(socket->RemotePort()) +
                 QStringLiteral("]\r\n"));
}

void frmPortScanner::TCP_DataArrival(int index, qint64 bytesTotal)
{
    if (bytesTotal <= 0)
        return;
    ScanSocket *socket = TCP[static_cast<size_t>(index)];
    QByteArray data = socket->GetData();
    qsizetype &logged = m_logged[static_cast<size_t>(index)];
    const bool cut = data.size() > ConnectionLogCap - logged;
    if (cut)
        data.truncate(ConnectionLogCap - logged);
    logged += data.size();
    const QString frame = QLatin1Char('[') + socket->RemoteHost() + QStringLiteral("] [") +
                          QString::number(socket->RemotePort());
    appendOutput(frame + QStringLiteral("]\r\n") + shownText(data) + QStringLiteral("  \r\n"));
    if (cut) {
        // A port that sends without end holds no socket and fills no log: what it has sent so far
        // stands, and the connection ends here.
        appendOutput(frame +
                     QStringLiteral("] more than %1 bytes; the rest is not shown\r\n").arg(ConnectionLogCap));
        socket->Close();
    }
}

void frmPortScanner::appendOutput(const QString &text)
{
    QScrollBar *scroll = txtOutput->verticalScrollBar();
    const bool atEnd = scroll->value() == scroll->maximum();
    QTextCursor cursor(txtOutput->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // The oldest lines give way, whole, once the log is full.
    QTextDocument *document = txtOutput->document();
    const int excess = document->characterCount() - static_cast<int>(LogCap);
    if (excess > 0) {
        const QTextBlock block = document->findBlock(excess);
        const int cutAt =
            block.position() < excess && block.next().isValid() ? block.next().position() : excess;
        QTextCursor start(document);
        start.setPosition(cutAt, QTextCursor::KeepAnchor);
        start.removeSelectedText();
    }
    if (atEnd)
        scroll->setValue(scroll->maximum());
}
