#include "frMon2.h"

#include "monitor/CycleTrace.h"
#include "monitor/PictureButton.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "platform/Twips.h"
#include "store/DataControl.h"
#include "store/Statements.h"

#include <cmath>
#include <limits>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QDateTime>
#include <qcoro/qcorotimer.h>
#include <QElapsedTimer>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using platform::pxRect;

namespace {

const QString Yes = QStringLiteral("Yes");
const QString Blank = QStringLiteral(" ");
const QString NotTested = QStringLiteral("Not Tested");
const QString InitialInterval = QStringLiteral("5");
constexpr double InitialIntervalSeconds = 5.0;
constexpr double LongestIntervalSeconds = 86'400.0; // one day
const QString IntervalRefused =
    QStringLiteral("The interval must be a number of seconds from 0 to 86400. The previous value is kept.");

enum class Face
{
    Start,
    Stop,
    Reload
};

// The mark before the word on the start, stop and reload buttons.
QPixmap markPicture(Face face, int side)
{
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF mark(1, 1, side - 2, side - 2);
    switch (face) {
    case Face::Start: {
        QPainterPath arrow;
        arrow.moveTo(mark.topLeft());
        arrow.lineTo(mark.right(), mark.center().y());
        arrow.lineTo(mark.bottomLeft());
        arrow.closeSubpath();
        p.fillPath(arrow, QColor(0, 128, 0));
        break;
    }
    case Face::Stop:
        p.fillRect(mark.adjusted(2, 2, -2, -2), QColor(192, 0, 0));
        break;
    case Face::Reload:
        p.setPen(QPen(QColor(0, 0, 160), 3));
        p.drawArc(mark.adjusted(2, 2, -2, -2), 60 * 16, 280 * 16);
        p.setBrush(QColor(0, 0, 160));
        p.drawEllipse(QPointF(mark.center().x() + mark.width() / 4, mark.top() + 3), 2.5, 2.5);
        break;
    }
    return pixmap;
}

QPixmap networkPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(QColor(224, 224, 224));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF hub(size.width() / 2.0, size.height() / 2.0);
    const qreal r = size.height() / 2.0 - 4;
    p.setPen(QPen(QColor(64, 64, 64), 2));
    for (int i = 0; i < 6; ++i) {
        const qreal a = i * M_PI / 3;
        const QPointF node(hub.x() + 1.8 * r * std::cos(a), hub.y() + r * std::sin(a));
        p.drawLine(hub, node);
        p.setBrush(i % 2 ? QColor(0, 128, 0) : QColor(128, 0, 0));
        p.drawEllipse(node, 4, 4);
    }
    p.setBrush(QColor(0, 0, 160));
    p.drawEllipse(hub, 7, 7);
    return pixmap;
}

// On Linux Qt names an editable combo box by its value and leaves the label to a relation, so a screen
// reader announced the interval box as "5". The interval box is read as its label says instead; its
// value stays its value, and its edit field is its child as before.
class IntervalBoxAccessible final : public QAccessibleWidget
{
public:
    explicit IntervalBoxAccessible(QWidget *box) : QAccessibleWidget(box, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override
    {
        const auto *box = static_cast<const QComboBox *>(widget());
        if (t == QAccessible::Name)
            return box->accessibleName();
        if (t == QAccessible::Value)
            return box->currentText();
        return QAccessibleWidget::text(t);
    }
};

const char NamedByLabel[] = "quorvexNamedByLabel";

QAccessibleInterface *intervalBoxFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("QComboBox") && object && object->property(NamedByLabel).toBool())
        return new IntervalBoxAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

QLineEdit *makeBox(QWidget *parent, const char *name, QRect place)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(place);
    return box;
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text, QRect place, QWidget *buddy)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    if (buddy) {
        label->setBuddy(buddy);
        buddy->setAccessibleName(text);
    }
    return label;
}

QPushButton *makePictureButton(QWidget *parent, const char *name, Face face, const QString &word, QRect place)
{
    QPushButton *button = monitor::makePictureButton(QString::fromLatin1(name), word, place, parent);
    const int side = place.height() - 12;
    button->setIcon(QIcon(markPicture(face, side)));
    button->setIconSize(QSize(side, side));
    button->setToolTip(word);
    return button;
}

} // namespace

frMon2::frMon2(QPushButton *command7, QWidget *parent) : QWidget(parent), Command7(command7)
{
    setObjectName(QStringLiteral("frMon2"));
    resize(platform::px(8175), platform::px(6015));
    setAutoFillBackground(true);
    QPalette grey = palette();
    grey.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(grey);

    picBanner = new QLabel(this);
    picBanner->setObjectName(QStringLiteral("picBanner"));
    picBanner->setGeometry(pxRect(120, 120, 4800, 735));
    picBanner->setPixmap(monitor::bannerPicture(QStringLiteral("Quorvex Monitor"), picBanner->size()));
    picLogo = new QLabel(this);
    picLogo->setObjectName(QStringLiteral("picLogo"));
    picLogo->setGeometry(pxRect(5040, 120, 1695, 735));
    picLogo->setPixmap(networkPicture(picLogo->size()));

    cmdStartTesting = makePictureButton(this, "cmdStartTesting", Face::Start, QStringLiteral("Start"),
                                        pxRect(6960, 120, 1095, 495));
    Command33 = makePictureButton(this, "Command33", Face::Stop, QStringLiteral("Stop"),
                                  pxRect(6960, 660, 1095, 495));
    Command18 = makePictureButton(this, "Command18", Face::Reload, QStringLiteral("Reload"),
                                  pxRect(6960, 1200, 1095, 495));

    // The boxes show the row under test; typing there would rename whichever device the cycle shows.
    Text16 = makeBox(this, "Text16", pxRect(120, 1320, 2055, 315));
    Text16->setAlignment(Qt::AlignCenter);
    Text15 = makeBox(this, "Text15", pxRect(2280, 1320, 1455, 315));
    txtStatus = makeBox(this, "txtStatus", pxRect(3840, 1320, 1335, 315));
    QPalette red = txtStatus->palette();
    red.setColor(QPalette::Text, Qt::red);
    txtStatus->setPalette(red);
    txtActivity = makeBox(this, "txtActivity", pxRect(5280, 1320, 1455, 315));
    txtActivity->setAlignment(Qt::AlignCenter);
    txtActivity->setText(QStringLiteral("Idle..."));
    for (QLineEdit *shown : {Text16, Text15, txtStatus, txtActivity})
        shown->setReadOnly(true);
    lblDeviceName = makeLabel(this, "lblDeviceName", QStringLiteral("Device Name:"),
                              pxRect(120, 1080, 2055, 255), Text16);
    lblIPAddress =
        makeLabel(this, "lblIPAddress", QStringLiteral("IP Address:"), pxRect(2280, 1080, 1455, 255), Text15);
    lblStatus =
        makeLabel(this, "lblStatus", QStringLiteral("Status:"), pxRect(3840, 1080, 1335, 255), txtStatus);
    lblActivity = makeLabel(this, "lblActivity", QStringLiteral("Activity:"), pxRect(5280, 1080, 1455, 255),
                            txtActivity);

    static const bool factoryInstalled = [] {
        QAccessible::installFactory(intervalBoxFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    Combo2 = new QComboBox(this);
    Combo2->setProperty(NamedByLabel, true);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setEditable(true);
    Combo2->setInsertPolicy(QComboBox::NoInsert); // typed values never become a list
    Combo2->setGeometry(pxRect(6240, 1800, 720, 315));
    Combo2->setEditText(InitialInterval);
    lblEvery =
        makeLabel(this, "lblEvery", QStringLiteral("Every (sec.)"), pxRect(4320, 1830, 1860, 255), Combo2);
    lblEvery->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Combo2->lineEdit()->setAccessibleName(lblEvery->text()); // the editable part, not only the box
    m_interval = InitialInterval;
    connect(Combo2->lineEdit(), &QLineEdit::editingFinished, this, &frMon2::Combo2_Validate);

    datDomain = new store::DataControl(this);
    datDomain->setObjectName(QStringLiteral("datDomain"));
    datDomain->setGeometry(pxRect(120, 2280, 7935, 375));
    datDomain->setCaption(QStringLiteral("Server List"));
    datDomain->setRecordSource(QStringLiteral("Domain1"));
    datDomain->setMoveOnRefusal(true); // a refused result must never hold the cycle on one device
    datDomain->setNavigatorVisible(true);

    lblReturnInfo = new QLabel(QStringLiteral("Return Information :"), this);
    lblReturnInfo->setObjectName(QStringLiteral("lblReturnInfo"));
    lblReturnInfo->setGeometry(pxRect(120, 2760, 3000, 255));
    QFont bold = lblReturnInfo->font();
    bold.setBold(true);
    lblReturnInfo->setFont(bold);

    lbBad = new QListWidget(this);
    lbBad->setObjectName(QStringLiteral("lbBad"));
    lbBad->setGeometry(pxRect(120, 3300, 3915, 2595));
    lbGood = new QListWidget(this);
    lbGood->setObjectName(QStringLiteral("lbGood"));
    lbGood->setGeometry(pxRect(4140, 3300, 3915, 2595));
    // One line height for all: appending to a full list then costs the same as to an empty one.
    lbBad->setUniformItemSizes(true);
    lbGood->setUniformItemSizes(true);
    lblBad = makeLabel(this, "lblBad", QStringLiteral("Error Messages"), pxRect(120, 3060, 3915, 255), lbBad);
    lblGood =
        makeLabel(this, "lblGood", QStringLiteral("Good Messages"), pxRect(4140, 3060, 3915, 255), lbGood);

    // Outside the visible area: the cycle's way into the current row.
    dvcAdd = makeBox(this, "dvcAdd", pxRect(9000, 120, 1455, 315));
    txtMessage = makeBox(this, "txtMessage", pxRect(9000, 480, 1455, 315));
    txtInTestQue = makeBox(this, "txtInTestQue", pxRect(9000, 840, 1455, 315));
    txtBadMsg = makeBox(this, "txtBadMsg", pxRect(9000, 1200, 1455, 315));
    // They hold data only: not shown, and not offered to assistive technology.
    for (QLineEdit *hidden : {dvcAdd, txtMessage, txtInTestQue, txtBadMsg})
        hidden->hide();

    datDomain->bind(Text16, QStringLiteral("DeviceName"));
    datDomain->bind(Text15, QStringLiteral("DeviceIP"));
    datDomain->bind(txtStatus, QStringLiteral("Status"));
    datDomain->bind(dvcAdd, QStringLiteral("DeviceIP"));
    datDomain->bind(txtMessage, QStringLiteral("Message"));
    datDomain->bind(txtInTestQue, QStringLiteral("InTestQue"));

    connect(cmdStartTesting, &QPushButton::clicked, this, &frMon2::cmdStartTesting_Click);
    connect(Command33, &QPushButton::clicked, this, &frMon2::Command33_Click);
    connect(Command18, &QPushButton::clicked, this, &frMon2::Command18_Click);

    connect(datDomain, &store::DataControl::Error, this, &frMon2::datDomain_Error);

    datDomain->Refresh();
}

frMon2::~frMon2() = default;

void frMon2::setFailureAlarms(monitor::FailureAlarms *alarms)
{
    m_alarms = alarms;
}

monitor::FailureAlarms &frMon2::Alarms()
{
    if (m_alarms)
        return *m_alarms;
    if (!m_noAlarms)
        m_noAlarms = std::make_unique<monitor::NoFailureAlarms>();
    return *m_noAlarms;
}

void frMon2::cmdStartTesting_Click()
{
    m_stopRequested = false;
    cmdStartTesting->setEnabled(false);
    if (Command7)
        Command7->setText(QStringLiteral("Testing"));
    emit runStateChanged(true);
    // A run stopped but still inside a wait sees the newer number and returns without probing again.
    const quint64 run = ++m_runGeneration;
    const QString notice = platform::takeEchoPermissionNotice();
    if (!notice.isEmpty())
        platform::Dialogs::notice(this, QStringLiteral("Quorvex Monitor"), notice, QMessageBox::Warning);
    RunTests(run);
}

void frMon2::Command33_Click()
{
    m_stopRequested = true;
    cmdStartTesting->setEnabled(true);
    if (Command7)
        Command7->setText(QStringLiteral("Idle"));
    emit runStateChanged(false);
}

void frMon2::Command18_Click()
{
    // A reload that fails leaves the panel as it was, without a message.
    const QuietStore quiet(this, StoreFailures::Swallow);
    datDomain->setRecordSource(store::Statements::monitorDevicesOrdered());
    datDomain->Refresh();
}

void frMon2::datDomain_Error(int dataErr, int *response)
{
    switch (m_storeFailures) {
    case StoreFailures::Show:
        // Never a modal box here: the cycle goes on while it stands. During a run the failure goes to
        // the error list like the run's own; otherwise a box that does not wait shows it.
        *response = 0;
        if (m_runsGoing > 0) {
            AppendStoreError(dataErr);
        } else {
            platform::Dialogs::notice(this, QStringLiteral("Quorvex Monitor"), datDomain->lastError().text,
                                      QMessageBox::Warning);
        }
        return;
    case StoreFailures::Swallow:
        *response = 0;
        return;
    case StoreFailures::List:
        // A message box in every step would keep the stop button out of reach; the run notes the
        // failure in its error list and goes on.
        *response = 0;
        AppendStoreError(dataErr);
        return;
    }
}

void frMon2::AppendStoreError(int dataErr)
{
    AppendResult(lbBad, QStringLiteral("Store error ") + QString::number(dataErr) + QStringLiteral(": ") +
                            datDomain->lastError().text + QLatin1Char(' ') + platform::timeAndDateSuffix());
}

void frMon2::Combo2_Validate()
{
    const QString text = Combo2->currentText();
    if (text == m_interval)
        return;
    if (parseInterval(text)) {
        m_interval = text;
        return;
    }
    Combo2->setEditText(m_interval);
    platform::Dialogs::notice(this, QStringLiteral("Quorvex Monitor"), IntervalRefused, QMessageBox::Warning);
}

std::optional<double> frMon2::parseInterval(const QString &text)
{
    const QString trimmed = text.trimmed();
    bool ok = false;
    double seconds = QLocale::system().toDouble(trimmed, &ok);
    if (!ok)
        seconds = QLocale::c().toDouble(trimmed, &ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > LongestIntervalSeconds)
        return std::nullopt;
    return seconds;
}

QCoro::Task<> frMon2::RunTests(quint64 run)
{
    // WaitInterval and ReportProbe hold the window across their suspensions and say whether it is
    // still there and this run still the newest.
    bool pagerTried = false;
    const RunningFlag running(this);
    for (;;) {
        SelectDevices();
        for (;;) {
            txtActivity->setText(QStringLiteral("Testing.."));
            if (!co_await WaitInterval(run))
                co_return;
            txtActivity->setText(QStringLiteral("Loading.."));
            if (m_stopRequested) {
                cmdStartTesting->setEnabled(true);
                monitor::traceCycleStep(QStringLiteral("end"));
                co_return;
            }
            const QString mark = QueueMark();
            if (mark == Blank) {
                txtMessage->setText(NotTested);
                txtActivity->setText(QStringLiteral("Loading.."));
                txtStatus->setText(QStringLiteral("Skipped.."));
                break;
            }
            if (mark != Yes) {
                if (!HasCurrentDevice())
                    break;
                MoveToNextDevice();
                if (!co_await WaitInterval(run))
                    co_return;
            }
            txtActivity->setText(QStringLiteral("loading.."));
            if (QueueMark() == Yes) {
                const QString address = dvcAdd->text();
                if (!monitor::isDottedIPv4(address)) {
                    ReportBadAddress(address);
                } else {
                    const store::Bookmark device = datDomain->recordset()->bookmark();
                    if (monitor::cycleTraceActive())
                        monitor::traceCycleStep(QStringLiteral("probe ") + address);
                    QPointer<frMon2> self(this);
                    const monitor::ProbeResult result = co_await monitor::EchoProbe(address, 255);
                    if (!self || !RunIsCurrent(run))
                        co_return;
                    // The navigator or Reload may have moved the cursor while the answer was awaited:
                    // the result belongs to the device probed, so it is reported only on that row.
                    const bool sameDevice =
                        HasCurrentDevice() && datDomain->recordset()->bookmark() == device;
                    if (sameDevice && !co_await ReportProbe(run, result, &pagerTried))
                        co_return;
                }
            }
            if (!HasCurrentDevice())
                break;
            MoveToNextDevice();
        }
    }
}

QCoro::Task<bool> frMon2::ReportProbe(quint64 run, monitor::ProbeResult result, bool *pagerTried)
{
    QPointer<frMon2> self(this);
    const QDateTime answeredAt = QDateTime::currentDateTimeUtc();
    const monitor::ProbeOutcome outcome = monitor::outcomeOf(result);
    switch (outcome) {
    case monitor::ProbeOutcome::NoReply:
        if (!*pagerTried) {
            // A page that failed (no modem, no "OK") leaves the run's attempt for a later failure.
            const bool paged = co_await Alarms().pagerTrigger(dvcAdd->text());
            if (!self || !RunIsCurrent(run))
                co_return false;
            *pagerTried = paged;
        }
        ReportNoReply(result.status);
        break;
    case monitor::ProbeOutcome::ErrorReply:
        co_await Alarms().pagerTrigger(dvcAdd->text());
        if (!self || !RunIsCurrent(run))
            co_return false;
        ReportErrorReply();
        break;
    case monitor::ProbeOutcome::GoodFast:
    case monitor::ProbeOutcome::GoodMiddle:
    case monitor::ProbeOutcome::GoodSlow:
        ReportGoodReply(outcome);
        break;
    }
    emit deviceTested(Text16->text(), dvcAdd->text(), txtStatus->text(), txtMessage->text());
    monitor::DeviceResult reported;
    reported.deviceId = datDomain->recordset()->Fields(QStringLiteral("DeviceID")).toLongLong();
    reported.name = Text16->text();
    reported.address = dvcAdd->text();
    reported.time = answeredAt;
    reported.outcome = outcome;
    reported.echoStatus = result.status;
    if (outcome != monitor::ProbeOutcome::NoReply && outcome != monitor::ProbeOutcome::ErrorReply)
        reported.roundTripMs = result.roundTripMs;
    reported.status = txtStatus->text();
    reported.message = txtMessage->text();
    emit deviceReported(reported);
    co_return true;
}

void frMon2::ReportBadAddress(const QString &address)
{
    // Nothing is sent to a text that is not an address; the device says why it is not tested.
    const QString text = monitor::notAnAddressText(address);
    txtMessage->setText(text);
    txtStatus->setText(QStringLiteral("Skipped.."));
    AppendResult(lbBad, text + QLatin1Char(' ') + platform::timeAndDateSuffix());
}

QString frMon2::DeviceErrorText() const
{
    return QStringLiteral("Device Error -> ") + dvcAdd->text() + QLatin1Char(' ') +
           platform::timeAndDateSuffix();
}

void frMon2::ReportNoReply(quint32 status)
{
    txtMessage->setText(DeviceErrorText());
    txtBadMsg->setText(DeviceErrorText());
    txtStatus->setText(QStringLiteral("Dead"));
    AppendResult(lbBad, QStringLiteral("Server ") + dvcAdd->text() +
                            QStringLiteral(" did not respond, error ") + QString::number(status) +
                            platform::timeAndDateSuffix());
    platform::beep();
    Alarms().showErrorNotice(Text16->text());
    Alarms().writeErrorLog(txtBadMsg->text());
}

void frMon2::ReportErrorReply()
{
    txtMessage->setText(DeviceErrorText());
    txtStatus->setText(QStringLiteral("Dead"));
    AppendResult(lbBad, DeviceErrorText());
}

void frMon2::ReportGoodReply(monitor::ProbeOutcome outcome)
{
    // A reply is a reply: only one slower than 100 ms reads "Dying".
    txtStatus->setText(outcome == monitor::ProbeOutcome::GoodSlow ? QStringLiteral("Dying")
                                                                  : QStringLiteral("Alive"));
    const QString success =
        QStringLiteral("Success -> ") + dvcAdd->text() + QLatin1Char(' ') + platform::timeAndDateSuffix();
    txtMessage->setText(success);
    AppendResult(lbGood, success);
}

double frMon2::IntervalSeconds()
{
    if (const std::optional<double> seconds = parseInterval(Combo2->currentText())) {
        m_interval = Combo2->currentText();
        return *seconds;
    }
    // Being typed, or refused: the last good value is in force, and the box shows it unless the person
    // is still typing there.
    if (!Combo2->hasFocus())
        Combo2->setEditText(m_interval);
    return parseInterval(m_interval).value_or(InitialIntervalSeconds);
}

QCoro::Task<bool> frMon2::WaitInterval(quint64 run)
{
    QPointer<frMon2> self(this);
    monitor::traceCycleStep(QStringLiteral("wait"));
    const double seconds = IntervalSeconds();
    // A monotonic clock: the wait ends after the interval whatever the time of day does meanwhile.
    QElapsedTimer elapsed;
    elapsed.start();
    const double total = seconds * 1000.0;
    // Every wait gives the event loop at least one turn, so that an interval of 0 still lets the
    // window (and its stop button) work between steps.
    do {
        const double remaining = total - static_cast<double>(elapsed.nsecsElapsed()) / 1e6;
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        timer.start(remaining <= 0 ? 0 : static_cast<int>(std::min(std::ceil(remaining), 86'400'000.0)));
        co_await timer;
        if (!self || !RunIsCurrent(run))
            co_return false;
    } while (static_cast<double>(elapsed.nsecsElapsed()) / 1e6 < total);
    co_return true;
}

void frMon2::SelectDevices()
{
    monitor::traceCycleStep(QStringLiteral("select"));
    const QuietStore quiet(this, StoreFailures::List);
    datDomain->setRecordSource(store::Statements::monitorDevices());
    datDomain->Refresh();
}

bool frMon2::HasCurrentDevice() const
{
    store::Recordset *rs = datDomain->recordset();
    return rs->isOpen() && !rs->EOF() && !rs->BOF();
}

void frMon2::MoveToNextDevice()
{
    const QuietStore quiet(this, StoreFailures::List);
    datDomain->recordset()->MoveNext();
}

QString frMon2::QueueMark() const
{
    return HasCurrentDevice() ? txtInTestQue->text() : QString();
}

void frMon2::AppendResult(QListWidget *list, const QString &line)
{
    list->addItem(line);
    while (list->count() > ResultListLimit)
        delete list->takeItem(0);
    list->setCurrentRow(list->count() - 1);
    list->scrollToItem(list->item(list->count() - 1));
}
