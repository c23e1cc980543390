#pragma once

#include <deque>
#include <qcoro/qcorotask.h>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <vector>

namespace platform {
class ScanSocket;
}
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Discovery: sweeps a range of addresses with echo requests, many in flight at once, and lists each
// address that answers as it answers, with its name (a reverse lookup), its round trip, the TCP ports of
// a list that accept a connection, and whether the inventory already has it. Chosen results become
// devices of the inventory.
class frmDiscover final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmDiscover)

public:
    // Requests in flight at once: a /24 goes out in one burst; wider ranges keep this many going, few
    // enough that a local network's neighbour table does not overflow.
    static constexpr int SweepWindow = 256;
    // Connection attempts in flight at once for the port check.
    static constexpr int PortSockets = 32;

    // The columns of the result list.
    enum Column
    {
        AddressColumn,
        NameColumn,
        RoundTripColumn,
        PortsColumn,
        InventoryColumn
    };

    // Opens the window modeless, or brings the open one to the front; returns it.
    static frmDiscover *showWindow(QWidget *parent = nullptr);
    // The open window, if any.
    static frmDiscover *instance();

    // True from Start until the last request of the sweep has been answered or Stop was pressed.
    bool isSweeping() const { return m_sweeping; }
    // True while names are looked up or ports checked for results.
    bool isChecking() const;

    QLabel *lblRange;
    QLineEdit *txtRange;
    QCheckBox *chkNames;
    QCheckBox *chkPorts;
    QLineEdit *txtPorts;
    QPushButton *cmdStart;
    QPushButton *cmdStop;
    QProgressBar *prgSweep;
    QLabel *lblStatus;
    QTreeWidget *lvwFound;
    QLabel *lblType;
    QComboBox *cboType;
    QCheckBox *chkQueue;
    QPushButton *cmdAdd;
    QPushButton *cmdClose;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmDiscover(QWidget *parent);

    struct Found
    {
        QTreeWidgetItem *item = nullptr;
        int portsLeft = 0;
        QList<int> openPorts;
    };
    struct PortJob
    {
        quint32 address;
        int port;
    };

    void Form_Load();
    void cmdStart_Click();
    void cmdStop_Click();
    void cmdAdd_Click();
    void cmdClose_Click();

    QCoro::Task<> sweepWorker(quint64 run);
    void answered(quint32 address, qint32 roundTripMs);
    void showProgress();
    void sweepEnded();
    void lookUpName(quint32 address);
    void checkPorts(quint32 address);
    void startPortJobs();
    void portJobEnded(int socket, bool open);
    void stopChecks();
    void loadDeviceTypes();
    QSet<quint32> inventoryAddresses(QString *problem) const;

    bool m_sweeping = false;
    quint64 m_run = 0;
    QList<quint32> m_addresses;
    qsizetype m_next = 0;
    qsizetype m_probed = 0;
    int m_workers = 0;
    bool m_stopped = false;
    QList<int> m_ports;
    QSet<quint32> m_inInventory;
    QHash<quint32, Found> m_found;
    QHash<quint32, int> m_lookups; // the ids of pending reverse lookups, by address
    std::vector<platform::ScanSocket *> m_portSockets;
    std::vector<PortJob> m_portJobOf; // what each socket is trying, by socket
    std::vector<bool> m_portConnected;
    std::deque<PortJob> m_portJobs;

    static QPointer<frmDiscover> s_open;
};
