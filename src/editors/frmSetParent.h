#pragma once

#include "WatchFields.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;

// "Set Parent": picks the device that one device is reached through, from the other devices of the
// inventory (or "(none)"), and saves it with the device's other watch settings. Shown non-modal; a
// refused choice (a loop of parents) is said in the window, which stays open.
class frmSetParent final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmSetParent)

public:
    frmSetParent(const QString &inventory, qint64 deviceId, QWidget *parent = nullptr);
    ~frmSetParent() override;

    // Opens the window for a device (an open one for another device is replaced); null when the
    // inventory cannot be read.
    static frmSetParent *showFor(QWidget *parent, const QString &inventory, qint64 deviceId);

    qint64 deviceId() const { return m_deviceId; }

    // --- controls ---
    QLabel *lblDevice = nullptr; // "Parent of gw-1 (127.0.0.1):"
    QLabel *lblFilter = nullptr;
    QLineEdit *txtFilter = nullptr;
    QListWidget *lstParents = nullptr; // "(none)" first, then every other device
    QLabel *lblStatus = nullptr;       // why a choice was refused
    QDialogButtonBox *cmdButtons = nullptr;

    static const QString NoParent; // "(none)"

    void txtFilter_Change(const QString &text);
    void cmdOK_Click();

private:
    QString m_inventory;
    qint64 m_deviceId;
};
