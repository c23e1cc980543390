#pragma once

#include "store/DeviceTransfer.h"

#include <QWidget>
#include <vector>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// "Import Devices": adds the devices of a CSV file (its columns mapped to the device's columns, the first
// rows shown) or of an nmap XML scan to the inventory, all or nothing, with a list of the lines it
// refused and why.
class frmImport final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmImport)

public:
    // `inventory`: the file to import into; `currentType`: the type the viewer shows (0: none), the
    // type the devices get unless the person picks another.
    frmImport(const QString &inventory, qint64 currentType, QWidget *parent = nullptr);
    ~frmImport() override;

    static const QString Caption;
    static const QString FromFile; // the type choice that keeps the file's PubID column
    static const QString LeaveOut; // the column choice that leaves a column out
    static constexpr int PreviewRows = 10;

    // Reads a file into the window: a CSV file shows its columns and first rows, an nmap scan its first
    // hosts. False, with the reason in lblStatus, when it cannot be imported.
    bool loadFile(const QString &path);

    QLabel *lblFile = nullptr;
    QLineEdit *txtFile = nullptr;
    QPushButton *cmdBrowse = nullptr;
    QLabel *lblType = nullptr;
    QComboBox *cboType = nullptr;
    QGroupBox *fraColumns = nullptr;
    std::vector<QComboBox *> cboColumn; // one per CSV column, named after its header
    QLabel *lblPreview = nullptr;
    QTableWidget *grdPreview = nullptr;
    QLabel *lblRefused = nullptr;
    QListWidget *lstRefused = nullptr;
    QLabel *lblStatus = nullptr;
    QPushButton *cmdImport = nullptr;
    QPushButton *cmdClose = nullptr;

    void cmdBrowse_Click();
    void cmdImport_Click();

signals:
    // Devices went into the inventory.
    void imported(int count);

private:
    void clearSource();
    void showCsv();
    void showNmap();

    enum class Kind
    {
        None,
        Csv,
        Nmap
    };
    QString m_inventory;
    QString m_path;
    Kind m_kind = Kind::None;
    store::transfer::CsvSource m_csv;
    store::nmap::Scan m_scan;
    QGridLayout *m_columnGrid = nullptr;
};
