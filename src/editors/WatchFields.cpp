#include "WatchFields.h"

#include "store/Database.h"

#include <cmath>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <sqlite3.h>

namespace editors {

const QString WatchFields::DomainsValue = QStringLiteral("the domain's");

namespace {

const QString QuietTimesExample = QStringLiteral("Mon 08:00-17:00; Sun 02:00-04:00");

QString columnText(sqlite3_stmt *s, int column)
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(s, column));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(s, column)).trimmed() : QString();
}

QString windowsText(const QList<store::WatchWindow> &windows)
{
    QStringList parts;
    for (const store::WatchWindow &w : windows)
        parts << w.text();
    return parts.join(QStringLiteral("; "));
}

QLabel *caption(const QString &objectName, const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setBuddy(buddy);
    buddy->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    return label;
}

} // namespace

QString DeviceChoice::text() const
{
    const QString shownName = name.isEmpty() ? QStringLiteral("device %1").arg(id) : name;
    return address.isEmpty() ? shownName : QStringLiteral("%1 (%2)").arg(shownName, address);
}

QList<DeviceChoice> deviceChoices(store::Database &db)
{
    QList<DeviceChoice> devices;
    sqlite3_stmt *s = db.prepared(QStringLiteral("SELECT DeviceID, DeviceName, DeviceIP FROM Domain1 "
                                                 "ORDER BY DeviceName COLLATE NOCASE, DeviceIP, DeviceID"));
    if (!s)
        return devices;
    sqlite3_reset(s);
    while (sqlite3_step(s) == SQLITE_ROW)
        devices.append({sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2)});
    sqlite3_reset(s);
    return devices;
}

std::optional<DeviceChoice> deviceChoice(store::Database &db, qint64 deviceId)
{
    sqlite3_stmt *s = db.prepared(QStringLiteral("SELECT DeviceID, DeviceName, DeviceIP FROM Domain1 "
                                                 "WHERE DeviceID = ?"));
    if (!s)
        return std::nullopt;
    sqlite3_reset(s);
    sqlite3_bind_int64(s, 1, deviceId);
    std::optional<DeviceChoice> device;
    if (sqlite3_step(s) == SQLITE_ROW)
        device = DeviceChoice{sqlite3_column_int64(s, 0), columnText(s, 1), columnText(s, 2)};
    sqlite3_reset(s);
    return device;
}

QString watchRefusal(const QString &why)
{
    return QStringLiteral("Not saved: ") + why;
}

WatchFields::WatchFields(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("WatchFields"));

    cboParent = new QComboBox(this);
    cboParent->setObjectName(QStringLiteral("cboParent"));
    cboParent->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cboParent->setMinimumContentsLength(20);
    lblParent = caption(QStringLiteral("lblParent"), QStringLiteral("&Parent:"), cboParent, this);

    spnFailures = new QSpinBox(this);
    spnFailures->setObjectName(QStringLiteral("spnFailures"));
    spnFailures->setRange(1, 1000);
    lblFailures =
        caption(QStringLiteral("lblFailures"), QStringLiteral("&Failures before Dead:"), spnFailures, this);

    chkMuted = new QCheckBox(QStringLiteral("&Muted until"), this);
    chkMuted->setObjectName(QStringLiteral("chkMuted"));
    chkMuted->setAccessibleName(QStringLiteral("Muted until"));
    chkMuted->setLayoutDirection(Qt::RightToLeft); // the box beside its field, like the captions
    dtpMuteUntil = new QDateTimeEdit(this);
    dtpMuteUntil->setObjectName(QStringLiteral("dtpMuteUntil"));
    dtpMuteUntil->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    dtpMuteUntil->setCalendarPopup(true);
    dtpMuteUntil->setAccessibleName(QStringLiteral("Muted until date and time"));
    dtpMuteUntil->setEnabled(false);
    connect(chkMuted, &QCheckBox::toggled, dtpMuteUntil, &QWidget::setEnabled);

    txtQuietTimes = new QLineEdit(this);
    txtQuietTimes->setObjectName(QStringLiteral("txtQuietTimes"));
    txtQuietTimes->setPlaceholderText(QuietTimesExample);
    txtQuietTimes->setAccessibleDescription(
        QStringLiteral("Days and times, separated by semicolons, such as ") + QuietTimesExample);
    lblQuietTimes =
        caption(QStringLiteral("lblQuietTimes"), QStringLiteral("&Weekly quiet times:"), txtQuietTimes, this);

    spnInterval = new QSpinBox(this);
    spnInterval->setObjectName(QStringLiteral("spnInterval"));
    spnInterval->setRange(0, 86400);
    spnInterval->setSpecialValueText(DomainsValue);
    lblInterval = caption(QStringLiteral("lblInterval"), QStringLiteral("&Interval (s):"), spnInterval, this);

    spnTimeout = new QDoubleSpinBox(this);
    spnTimeout->setObjectName(QStringLiteral("spnTimeout"));
    spnTimeout->setRange(0, 60);
    spnTimeout->setDecimals(2);
    spnTimeout->setSingleStep(0.1);
    spnTimeout->setSpecialValueText(DomainsValue);
    lblTimeout = caption(QStringLiteral("lblTimeout"), QStringLiteral("&Time-out (s):"), spnTimeout, this);

    lblWatchStatus = new QLabel(this);
    lblWatchStatus->setObjectName(QStringLiteral("lblWatchStatus"));
    lblWatchStatus->setTextFormat(Qt::PlainText);
    lblWatchStatus->setWordWrap(true);
    lblWatchStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    grid->addWidget(lblParent, 0, 0);
    grid->addWidget(cboParent, 0, 1, 1, 2);
    grid->addWidget(lblFailures, 1, 0);
    grid->addWidget(spnFailures, 1, 1);
    grid->addWidget(chkMuted, 2, 0, Qt::AlignRight);
    grid->addWidget(dtpMuteUntil, 2, 1);
    grid->addWidget(lblQuietTimes, 3, 0);
    grid->addWidget(txtQuietTimes, 3, 1, 1, 2);
    grid->addWidget(lblInterval, 4, 0);
    grid->addWidget(spnInterval, 4, 1);
    grid->addWidget(lblTimeout, 5, 0);
    grid->addWidget(spnTimeout, 5, 1);
    grid->addWidget(lblWatchStatus, 6, 0, 1, 3);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(6, 1);

    // A change saved elsewhere (Set parent, another window) shows at once unless edits are pending.
    connect(&store::WatchSignals::instance(), &store::WatchSignals::watchChanged, this, [this](qint64 id) {
        if (id == m_loaded.deviceId && m_db && !hasChanges())
            showDevice(m_db->fileName(), id);
    });
    showDevice(QString(), 0);
}

WatchFields::~WatchFields() = default;

void WatchFields::showDevice(const QString &inventory, qint64 deviceId)
{
    const bool sameDevice = deviceId != 0 && deviceId == m_loaded.deviceId;
    m_loaded = store::DeviceWatch{};
    m_loaded.deviceId = deviceId;
    store::StoreError error;
    m_db = deviceId != 0 && !inventory.isEmpty() ? store::Database::open(inventory, &error) : nullptr;
    if (m_db)
        m_loaded = store::loadWatch(*m_db, deviceId, &error);
    else
        m_loaded.deviceId = 0;
    fillFields();
    // Reading the same device again (after a save, say) keeps what the last save said.
    if (error || !sameDevice)
        setStatus(error ? error.text : QString());
}

void WatchFields::fillParentChoices(qint64 chosen)
{
    // Listing every device of a large inventory takes a while: a hidden frame (the viewer keeps its
    // Watch frame hidden until asked) lists only the chosen parent, and the rest once it is shown.
    m_allChoicesListed = isVisible();
    cboParent->clear();
    cboParent->addItem(QStringLiteral("(none)"), qint64(0));
    if (m_db && m_allChoicesListed) {
        for (const DeviceChoice &device : deviceChoices(*m_db)) {
            if (device.id != m_loaded.deviceId)
                cboParent->addItem(device.text(), device.id);
        }
    } else if (m_db && chosen != 0) {
        if (const std::optional<DeviceChoice> device = deviceChoice(*m_db, chosen))
            cboParent->addItem(device->text(), device->id);
    }
    int parentAt = cboParent->findData(chosen);
    if (parentAt < 0) {
        // A parent that is no longer in the file stays as it is until the person picks another.
        cboParent->addItem(QStringLiteral("device %1 (not in the inventory)").arg(chosen), chosen);
        parentAt = cboParent->count() - 1;
    }
    cboParent->setCurrentIndex(parentAt);
}

void WatchFields::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_allChoicesListed && m_loaded.deviceId != 0)
        fillParentChoices(cboParent->currentData().toLongLong()); // the parent chosen meanwhile stays
}

void WatchFields::fillFields()
{
    const bool shown = m_loaded.deviceId != 0;
    for (QWidget *field : std::initializer_list<QWidget *>{cboParent, spnFailures, chkMuted, txtQuietTimes,
                                                           spnInterval, spnTimeout})
        field->setEnabled(shown);

    fillParentChoices(m_loaded.parentId);

    spnFailures->setValue(m_loaded.failuresBeforeDead);
    const bool muted = m_loaded.muteUntil.isValid();
    chkMuted->setChecked(muted);
    dtpMuteUntil->setEnabled(shown && muted);
    if (muted) {
        dtpMuteUntil->setDateTime(m_loaded.muteUntil);
    } else {
        // A sensible start for a new mute: the next full hour.
        const QDateTime now = QDateTime::currentDateTime();
        dtpMuteUntil->setDateTime(QDateTime(now.date(), QTime(now.time().hour(), 0)).addSecs(3600));
    }
    txtQuietTimes->setText(windowsText(m_loaded.windows));
    spnInterval->setValue(m_loaded.intervalSec);
    spnTimeout->setValue(m_loaded.timeoutSec);
}

std::optional<store::DeviceWatch> WatchFields::fieldsValue(QString *problem) const
{
    store::DeviceWatch watch = m_loaded;
    watch.parentId = cboParent->currentData().toLongLong();
    watch.failuresBeforeDead = spnFailures->value();
    if (chkMuted->isChecked()) {
        const QDateTime until = dtpMuteUntil->dateTime();
        watch.muteUntil = QDateTime(until.date(), QTime(until.time().hour(), until.time().minute()));
    } else {
        watch.muteUntil = QDateTime();
    }
    watch.windows.clear();
    for (const QString &part : txtQuietTimes->text().split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        QString why;
        const std::optional<store::WatchWindow> window = store::WatchWindow::parse(part.trimmed(), &why);
        if (!window) {
            if (problem)
                *problem =
                    QStringLiteral("Weekly quiet times: %1 (write them as %2).").arg(why, QuietTimesExample);
            return std::nullopt;
        }
        watch.windows.append(*window);
    }
    watch.intervalSec = spnInterval->value();
    // The box shows two decimals: a finer time-out from the file stays as it is unless it was changed.
    const double shownTimeout = spnTimeout->value();
    watch.timeoutSec =
        std::abs(shownTimeout - m_loaded.timeoutSec) < 0.005 ? m_loaded.timeoutSec : shownTimeout;
    if (const QString why = watch.problem(); !why.isEmpty()) {
        if (problem)
            *problem = why;
        return std::nullopt;
    }
    return watch;
}

bool WatchFields::hasChanges() const
{
    if (m_loaded.deviceId == 0)
        return false;
    const std::optional<store::DeviceWatch> now = fieldsValue();
    return !now || *now != m_loaded;
}

bool WatchFields::save()
{
    if (m_loaded.deviceId == 0 || !m_db)
        return false;
    QString problem;
    const std::optional<store::DeviceWatch> watch = fieldsValue(&problem);
    if (!watch) {
        setStatus(watchRefusal(problem));
        return false;
    }
    store::StoreError error;
    if (!store::saveWatch(*m_db, *watch, &error)) {
        setStatus(watchRefusal(error.text));
        return false;
    }
    m_loaded = *watch;
    fillFields(); // as the file holds them now: the quiet times in their usual spelling
    setStatus(QStringLiteral("Saved."));
    return true;
}

void WatchFields::setStatus(const QString &text)
{
    lblWatchStatus->setText(text);
}

} // namespace editors
