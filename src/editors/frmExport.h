#pragma once

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

// "Export Devices": writes the devices, all or those of one type, to a CSV file.
class frmExport final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmExport)

public:
    // `currentType`: the type the viewer shows (0: none), chosen at first.
    frmExport(const QString &inventory, qint64 currentType, QWidget *parent = nullptr);

    static const QString Caption;
    static const QString AllDevices;

    // Writes the chosen devices to `path`; the outcome goes to lblStatus.
    bool exportTo(const QString &path);

    QLabel *lblDevices = nullptr;
    QComboBox *cboDevices = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cmdExport = nullptr;
    QPushButton *cmdClose = nullptr;

    // Asks for the file, then exports.
    void cmdExport_Click();

private:
    QString m_inventory;
};
