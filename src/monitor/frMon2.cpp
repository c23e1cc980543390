#include "frMon2.h"

#include "monitor/PictureButton.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "store/DataControl.h"

#include <cmath>
#include <limits>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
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
#include <QSettings>

using platform::pxRect;

namespace {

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
    platform::setLaterTexts(txtStatus, {QStringLiteral("Not Tested"), QStringLiteral("Alive"),
                                        QStringLiteral("Dying"), QStringLiteral("Dead")});
    platform::setLaterTexts(
        txtActivity, {QStringLiteral("Testing.."), QStringLiteral("Loading.."), QStringLiteral("Waiting..")});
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

    m_engine = new monitor::MonitorEngine(this);
    datDomain = new store::DataControl(this);
    datDomain->setObjectName(QStringLiteral("datDomain"));
    datDomain->setGeometry(pxRect(120, 2280, 7935, 375));
    datDomain->setCaption(QStringLiteral("Server List"));
    // The navigator moves the engine's own cursor: during a wait of the cycle, the device examined next.
    datDomain->setRecordset(m_engine->cursor());
    datDomain->setRecordSource(QStringLiteral("Domain1"));
    datDomain->setMoveOnRefusal(true); // a refused result must never hold the cycle on one device
    datDomain->setNavigatorVisible(true);

    chkParallel = new QCheckBox(QStringLiteral("Probe devices in parallel"), this);
    chkParallel->setObjectName(QStringLiteral("chkParallel"));
    chkParallel->setGeometry(pxRect(120, 1800, 3600, 315));
    chkParallel->setChecked(QSettings().value(QLatin1String(ParallelSetting), false).toBool());
    connect(chkParallel, &QCheckBox::toggled, this, &frMon2::chkParallel_Toggled);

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

    lblPass = new QLabel(this);
    lblPass->setObjectName(QStringLiteral("lblPass"));
    lblPass->setTextFormat(Qt::PlainText);
    lblPass->setGeometry(pxRect(2400, 2760, 5655, 255));
    lblPass->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblPass->hide(); // shown while the parallel schedule runs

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

    m_engine->setIntervalSource([this] { return IntervalSeconds(); });
    m_engine->setBeep([] { platform::beep(); });
    connect(m_engine, &monitor::MonitorEngine::runStateChanged, this, &frMon2::engine_RunStateChanged);
    connect(m_engine, &monitor::MonitorEngine::runEnded, this, [this] { cmdStartTesting->setEnabled(true); });
    connect(m_engine, &monitor::MonitorEngine::activityChanged, txtActivity, &QLineEdit::setText);
    connect(m_engine, &monitor::MonitorEngine::goodLine, this,
            [this](const QString &line) { AppendResult(lbGood, line); });
    connect(m_engine, &monitor::MonitorEngine::badLine, this,
            [this](const QString &line) { AppendResult(lbBad, line); });
    connect(m_engine, &monitor::MonitorEngine::lastFailureChanged, txtBadMsg, &QLineEdit::setText);
    connect(m_engine, &monitor::MonitorEngine::currentRowWritten, datDomain,
            &store::DataControl::UpdateControls);
    connect(m_engine, &monitor::MonitorEngine::passChanged, this, &frMon2::engine_PassChanged);
    connect(m_engine, &monitor::MonitorEngine::deviceTested, this, &frMon2::deviceTested);
    connect(m_engine, &monitor::MonitorEngine::deviceReported, this, &frMon2::deviceReported);
    connect(m_engine, &monitor::MonitorEngine::deviceEvent, this, &frMon2::deviceEvent);

    datDomain->Refresh();
}

frMon2::~frMon2()
{
    // The data control works on the engine's cursor: it goes first.
    delete datDomain;
    datDomain = nullptr;
}

void frMon2::setFailureAlarms(monitor::FailureAlarms *alarms)
{
    m_engine->setFailureAlarms(alarms);
}

bool frMon2::StopRequested() const
{
    return m_engine->StopRequested();
}

void frMon2::setStopRequested(bool requested)
{
    m_engine->setStopRequested(requested);
}

void frMon2::cmdStartTesting_Click()
{
    const QString notice = platform::takeEchoPermissionNotice();
    if (!notice.isEmpty())
        platform::Dialogs::notice(this, QStringLiteral("Quorvex Monitor"), notice, QMessageBox::Warning);
    const QSettings settings;
    m_engine->setSchedule(chkParallel->isChecked() ? monitor::MonitorEngine::Schedule::Parallel
                                                   : monitor::MonitorEngine::Schedule::Cycle);
    m_engine->setParallelLimit(
        settings.value(QLatin1String(ParallelLimitSetting), monitor::MonitorEngine::DefaultParallelLimit)
            .toInt());
    m_engine->Start();
}

void frMon2::Command33_Click()
{
    m_engine->Stop();
}

void frMon2::Command18_Click()
{
    m_engine->Reload();
}

void frMon2::engine_RunStateChanged(bool testing)
{
    cmdStartTesting->setEnabled(!testing);
    if (Command7)
        Command7->setText(testing ? QStringLiteral("Testing") : QStringLiteral("Idle"));
    if (testing)
        lblPass->setVisible(m_engine->runningSchedule() == monitor::MonitorEngine::Schedule::Parallel);
    emit runStateChanged(testing);
}

void frMon2::engine_PassChanged()
{
    const monitor::MonitorEngine::PassState pass = m_engine->passState();
    QString text = QStringLiteral("%1 of %2 probed, %3 Dead, %4 Dying")
                       .arg(pass.probed)
                       .arg(pass.total)
                       .arg(pass.dead)
                       .arg(pass.dying);
    if (pass.lastPassMs >= 0)
        text += QStringLiteral(", last pass %1 s").arg(QLocale().toString(pass.lastPassMs / 1000.0, 'f', 1));
    lblPass->setText(text);
    lblPass->setAccessibleName(text);
}

void frMon2::chkParallel_Toggled(bool checked)
{
    QSettings().setValue(QLatin1String(ParallelSetting), checked);
}

void frMon2::datDomain_Error(int dataErr, int *response)
{
    // Never a modal box here: the run goes on while it stands. During a run the failure goes to the
    // error list like the run's own; otherwise a box that does not wait shows it.
    *response = 0;
    if (m_engine->isRunning()) {
        AppendResult(lbBad, QStringLiteral("Store error ") + QString::number(dataErr) + QStringLiteral(": ") +
                                datDomain->lastError().text + QLatin1Char(' ') +
                                platform::timeAndDateSuffix());
    } else {
        platform::Dialogs::notice(this, QStringLiteral("Quorvex Monitor"), datDomain->lastError().text,
                                  QMessageBox::Warning);
    }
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

void frMon2::AppendResult(QListWidget *list, const QString &line)
{
    list->addItem(line);
    while (list->count() > ResultListLimit)
        delete list->takeItem(0);
    list->setCurrentRow(list->count() - 1);
    list->scrollToItem(list->item(list->count() - 1));
}
