#pragma once

#include "store/DeviceWatch.h"

#include <memory>
#include <QList>
#include <optional>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QSpinBox;
namespace store {
class Database;
} // namespace store

namespace editors {

// A device of the inventory as the parent choices show it.
struct DeviceChoice
{
    qint64 id = 0;
    QString name;
    QString address;
    // "gw-1 (127.0.0.1)"
    QString text() const;
};

// Every device of the file, by name then address; empty when the file cannot be read.
QList<DeviceChoice> deviceChoices(store::Database &db);
// One device as a choice, or nothing when the file has no such device.
std::optional<DeviceChoice> deviceChoice(store::Database &db, qint64 deviceId);

// The text a refused save of watch settings shows: the reason in plain words.
QString watchRefusal(const QString &why);

// How the monitor watches one device, as fields: parent, failures before Dead, muted until, weekly quiet
// times, interval and time-out. Loads a device's settings with showDevice() and writes them with save();
// a refusal (a parent loop, a value out of range) is shown in lblWatchStatus, never in a modal box.
class WatchFields final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WatchFields)

public:
    explicit WatchFields(QWidget *parent = nullptr);
    ~WatchFields() override;

    // Shows the settings of `deviceId` in `inventory` (0: no device; the fields go blank and disabled).
    void showDevice(const QString &inventory, qint64 deviceId);
    qint64 deviceId() const { return m_loaded.deviceId; }
    // The fields differ from what was loaded or last saved.
    bool hasChanges() const;
    // Writes the fields as the device's settings; false (with the reason shown) when they are refused.
    bool save();
    // The settings the fields hold now, or nothing with the reason in `problem`.
    std::optional<store::DeviceWatch> fieldsValue(QString *problem = nullptr) const;

    // --- controls ---
    QLabel *lblParent = nullptr;
    QComboBox *cboParent = nullptr; // "(none)" first, then every other device
    QLabel *lblFailures = nullptr;
    QSpinBox *spnFailures = nullptr;
    QCheckBox *chkMuted = nullptr; // "Muted until"
    QDateTimeEdit *dtpMuteUntil = nullptr;
    QLabel *lblQuietTimes = nullptr;
    QLineEdit *txtQuietTimes = nullptr; // "Mon 08:00-17:00; Sun 02:00-04:00"
    QLabel *lblInterval = nullptr;
    QSpinBox *spnInterval = nullptr; // 0: the domain's
    QLabel *lblTimeout = nullptr;
    QDoubleSpinBox *spnTimeout = nullptr; // 0: the domain's
    QLabel *lblWatchStatus = nullptr;     // what the last save said

    static const QString DomainsValue; // "the domain's"

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fillFields();
    void fillParentChoices(qint64 chosen);
    void setStatus(const QString &text);

    std::shared_ptr<store::Database> m_db;
    store::DeviceWatch m_loaded;
    bool m_allChoicesListed = false; // the parent box lists every device, not only the chosen one
};

} // namespace editors
