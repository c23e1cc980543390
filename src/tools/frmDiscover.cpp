#include "frmDiscover.h"

#include "AddressRange.h"
#include "monitor/EchoProbe.h"
#include "platform/EchoService.h"
#include "platform/ScanSocket.h"
#include "SingleWindow.h"
#include "store/Database.h"
#include "store/Recordset.h"
#include "store/Statements.h"
#include "ToolWindows.h"

#include <algorithm>
#include <optional>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtEndian>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <sqlite3.h>

using platform::ScanSocket;

QPointer<frmDiscover> frmDiscover::s_open;

namespace {

const QString Caption = QStringLiteral("Discover Devices");
const QString InventoryFile = QStringLiteral("quorvex.dat");
const QString DefaultPorts = QStringLiteral("22, 23, 80, 443");
const QString Yes = QStringLiteral("Yes");
const QString No = QStringLiteral("No");
constexpr int AddressRole = Qt::UserRole;
constexpr int RoundTripRole = Qt::UserRole + 1;

// A result row sorts by address and round trip as numbers, the other columns as text.
class FoundItem final : public QTreeWidgetItem
{
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column == frmDiscover::AddressColumn)
            return data(0, AddressRole).toUInt() < other.data(0, AddressRole).toUInt();
        if (column == frmDiscover::RoundTripColumn)
            return data(0, RoundTripRole).toInt() < other.data(0, RoundTripRole).toInt();
        return QTreeWidgetItem::operator<(other);
    }
};

// The ports of the port list: numbers from 1 to 65535 separated by commas or blanks, each once.
QList<int> parsePorts(const QString &text, QString *problem)
{
    QList<int> ports;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    for (const QString &item : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const int port = item.toInt(&ok);
        if (!ok || port < 1 || port > 65535) {
            *problem = QStringLiteral("\"%1\" is not a TCP port (1 to 65535).").arg(item);
            return {};
        }
        if (!ports.contains(port))
            ports.append(port);
    }
    if (ports.isEmpty())
        *problem = QStringLiteral("Type the TCP ports to check, such as %1.").arg(DefaultPorts);
    return ports;
}

QString portsText(QList<int> ports)
{
    if (ports.isEmpty())
        return QStringLiteral("none");
    std::sort(ports.begin(), ports.end());
    QStringList texts;
    for (int port : ports)
        texts << QString::number(port);
    return texts.join(QStringLiteral(", "));
}

} // namespace

namespace tools {

void showDiscover(QWidget *parent)
{
    frmDiscover::showWindow(parent);
}

} // namespace tools

frmDiscover *frmDiscover::showWindow(QWidget *parent)
{
    return tools::showSingleWindow(s_open, [parent] { return new frmDiscover(parent); });
}

frmDiscover *frmDiscover::instance()
{
    return s_open;
}

frmDiscover::frmDiscover(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmDiscover"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    resize(720, 520);

    const auto button = [this](const char *name, const QString &caption) {
        auto *push = new QPushButton(caption, this);
        push->setObjectName(QLatin1String(name));
        push->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        return push;
    };
    const auto checkBox = [this](const char *name, const QString &caption, bool checked) {
        auto *check = new QCheckBox(caption, this);
        check->setObjectName(QLatin1String(name));
        check->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        check->setChecked(checked);
        return check;
    };

    lblRange = new QLabel(QStringLiteral("&Addresses:"), this);
    lblRange->setObjectName(QStringLiteral("lblRange"));
    txtRange = new QLineEdit(this);
    txtRange->setObjectName(QStringLiteral("txtRange"));
    txtRange->setAccessibleName(QStringLiteral("Addresses"));
    txtRange->setAccessibleDescription(
        QStringLiteral("A network such as 192.0.2.0/24, a range such as 192.0.2.10-192.0.2.20, or a list"));
    txtRange->setPlaceholderText(QStringLiteral("192.0.2.0/24, 192.0.2.10-192.0.2.20, 192.0.2.7"));
    lblRange->setBuddy(txtRange);

    chkNames = checkBox("chkNames", QStringLiteral("Look up &names"), true);
    chkPorts = checkBox("chkPorts", QStringLiteral("Check TCP &ports:"), true);
    txtPorts = new QLineEdit(DefaultPorts, this);
    txtPorts->setObjectName(QStringLiteral("txtPorts"));
    txtPorts->setAccessibleName(QStringLiteral("TCP ports to check"));
    connect(chkPorts, &QCheckBox::toggled, txtPorts, &QWidget::setEnabled);

    cmdStart = button("cmdStart", QStringLiteral("&Start"));
    cmdStop = button("cmdStop", QStringLiteral("S&top"));
    cmdStop->setEnabled(false);

    prgSweep = new QProgressBar(this);
    prgSweep->setObjectName(QStringLiteral("prgSweep"));
    prgSweep->setAccessibleName(QStringLiteral("Progress"));
    prgSweep->setFormat(QStringLiteral("%v of %m"));
    prgSweep->setRange(0, 1);
    prgSweep->setValue(0);
    prgSweep->setAccessibleDescription(prgSweep->text());

    // The status line speaks its own text (no fixed accessible name over it).
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setAccessibleDescription(QStringLiteral("Status"));

    lvwFound = new QTreeWidget(this);
    lvwFound->setObjectName(QStringLiteral("lvwFound"));
    lvwFound->setAccessibleName(QStringLiteral("Found addresses"));
    lvwFound->setRootIsDecorated(false);
    lvwFound->setUniformRowHeights(true);
    lvwFound->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvwFound->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("Name"),
                               QStringLiteral("Round Trip"), QStringLiteral("Open Ports"),
                               QStringLiteral("In Inventory")});
    lvwFound->setSortingEnabled(true);
    lvwFound->sortByColumn(AddressColumn, Qt::AscendingOrder);
    lvwFound->header()->resizeSection(AddressColumn, 120);
    lvwFound->header()->resizeSection(NameColumn, 220);
    lvwFound->header()->resizeSection(RoundTripColumn, 90);
    lvwFound->header()->resizeSection(PortsColumn, 130);

    lblType = new QLabel(QStringLiteral("Device &type:"), this);
    lblType->setObjectName(QStringLiteral("lblType"));
    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    cboType->setAccessibleName(QStringLiteral("Device type"));
    cboType->setMinimumContentsLength(16);
    lblType->setBuddy(cboType);
    chkQueue = checkBox("chkQueue", QStringLiteral("&Queue for testing"), false);
    cmdAdd = button("cmdAdd", QStringLiteral("A&dd Selected"));
    cmdClose = button("cmdClose", QStringLiteral("&Close"));

    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(lblRange);
    rangeRow->addWidget(txtRange, 1);
    auto *optionsRow = new QHBoxLayout;
    optionsRow->addWidget(chkNames);
    optionsRow->addSpacing(12);
    optionsRow->addWidget(chkPorts);
    optionsRow->addWidget(txtPorts, 1);
    optionsRow->addSpacing(12);
    optionsRow->addWidget(cmdStart);
    optionsRow->addWidget(cmdStop);
    auto *addRow = new QHBoxLayout;
    addRow->addWidget(lblType);
    addRow->addWidget(cboType);
    addRow->addWidget(chkQueue);
    addRow->addStretch(1);
    addRow->addWidget(cmdAdd);
    addRow->addWidget(cmdClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(rangeRow);
    layout->addLayout(optionsRow);
    layout->addWidget(prgSweep);
    layout->addWidget(lblStatus);
    layout->addWidget(lvwFound, 1);
    layout->addLayout(addRow);

    connect(cmdStart, &QPushButton::clicked, this, &frmDiscover::cmdStart_Click);
    connect(cmdStop, &QPushButton::clicked, this, &frmDiscover::cmdStop_Click);
    connect(cmdAdd, &QPushButton::clicked, this, &frmDiscover::cmdAdd_Click);
    connect(cmdClose, &QPushButton::clicked, this, &frmDiscover::cmdClose_Click);
    connect(txtRange, &QLineEdit::returnPressed, cmdStart, &QPushButton::click);

    for (int i = 0; i < PortSockets; ++i) {
        auto *socket = new ScanSocket(i, this);
        socket->setObjectName(QStringLiteral("TCP(%1)").arg(i));
        connect(socket, &ScanSocket::connected, this, [this, i] {
            m_portConnected[size_t(i)] = true;
            m_portSockets[size_t(i)]->Close(); // an open port is all we ask; freed() follows
        });
        connect(socket, &ScanSocket::freed, this, [this, i] { portJobEnded(i, m_portConnected[size_t(i)]); });
        m_portSockets.push_back(socket);
    }
    m_portJobOf.resize(size_t(PortSockets));
    m_portConnected.resize(size_t(PortSockets));

    Form_Load();
}

void frmDiscover::Form_Load()
{
    loadDeviceTypes();
    lblStatus->setText(QStringLiteral("Type the addresses to sweep and press Start."));
}

bool frmDiscover::isChecking() const
{
    return !m_lookups.isEmpty() || !m_portJobs.empty() ||
           std::any_of(m_portSockets.begin(), m_portSockets.end(),
                       [](ScanSocket *s) { return !s->isFree(); });
}

void frmDiscover::loadDeviceTypes()
{
    cboType->clear();
    store::StoreError error;
    auto types =
        store::Recordset::open(InventoryFile, store::Statements::table(QStringLiteral("Devices")), &error);
    if (types) {
        for (bool more = !types->EOF(); more; more = types->MoveNext() && !types->EOF()) {
            const QString name = types->Fields(QStringLiteral("DeviceName")).toString();
            cboType->addItem(name, types->Fields(QStringLiteral("PubID")));
        }
    }
    cmdAdd->setEnabled(cboType->count() > 0);
    cboType->setToolTip(cboType->count() > 0 ? QString()
                                             : QStringLiteral("The inventory has no device types yet."));
}

// The addresses the inventory's devices have now (as typed there; text that is no address is left out).
QSet<quint32> frmDiscover::inventoryAddresses(QString *problem) const
{
    QSet<quint32> addresses;
    store::StoreError error;
    const std::shared_ptr<store::Database> database = store::Database::open(InventoryFile, &error);
    if (!database) {
        *problem = error.text;
        return addresses;
    }
    sqlite3_stmt *statement = database->prepared(QStringLiteral("SELECT DeviceIP FROM Domain1"));
    if (!statement) {
        *problem = QString::fromUtf8(sqlite3_errmsg(database->handle()));
        return addresses;
    }
    sqlite3_reset(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        const QString text =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        if (const std::optional<quint32> address = tools::parseAddress(text.trimmed()))
            addresses.insert(*address);
    }
    sqlite3_reset(statement);
    return addresses;
}

void frmDiscover::cmdStart_Click()
{
    if (m_sweeping)
        return;
    const tools::AddressRange range = tools::AddressRange::parse(txtRange->text());
    if (!range.problem.isEmpty()) {
        lblStatus->setText(range.problem);
        return;
    }
    QList<int> ports;
    if (chkPorts->isChecked()) {
        QString problem;
        ports = parsePorts(txtPorts->text(), &problem);
        if (!problem.isEmpty()) {
            lblStatus->setText(problem);
            return;
        }
    }
    const QString permission = platform::echoPermissionProblem();
    if (!permission.isEmpty()) {
        lblStatus->setText(permission);
        return;
    }
    QString inventoryProblem;
    m_inInventory = inventoryAddresses(&inventoryProblem);

    stopChecks();
    lvwFound->clear();
    m_found.clear();
    m_ports = ports;
    m_addresses = range.addresses;
    m_next = 0;
    m_probed = 0;
    m_stopped = false;
    m_sweeping = true;
    const quint64 run = ++m_run;
    prgSweep->setRange(0, int(m_addresses.size()));
    prgSweep->setValue(0);
    cmdStart->setEnabled(false);
    cmdStop->setEnabled(true);
    showProgress();
    if (!inventoryProblem.isEmpty())
        lblStatus->setText(lblStatus->text() +
                           QStringLiteral(" (The inventory could not be read: %1)").arg(inventoryProblem));

    m_workers = int(std::min<qsizetype>(SweepWindow, m_addresses.size()));
    const int workers = m_workers; // a worker may end before the next one starts
    for (int i = 0; i < workers; ++i)
        sweepWorker(run);
}

QCoro::Task<> frmDiscover::sweepWorker(quint64 run)
{
    const QPointer<frmDiscover> self(this);
    const QByteArray payload(monitor::EchoPayload, sizeof monitor::EchoPayload - 1);
    while (m_next < m_addresses.size()) {
        const quint32 address = m_addresses[m_next++];
        const platform::EchoReply reply = co_await platform::echoService().sendEchoShared(
            qToBigEndian(address), 255, payload, monitor::EchoTimeoutMs);
        // The window may have closed, or Stop (and a new Start) come, while the request was out.
        if (!self || run != m_run || m_stopped)
            co_return;
        ++m_probed;
        if (reply.replyCount != 0 && reply.status == platform::IpStatus::Success)
            answered(address, reply.roundTripMs);
        showProgress();
    }
    if (--m_workers == 0)
        sweepEnded();
}

void frmDiscover::answered(quint32 address, qint32 roundTripMs)
{
    if (m_found.contains(address))
        return;
    auto *item = new FoundItem;
    const QString text = tools::addressText(address);
    item->setText(AddressColumn, text);
    item->setData(0, AddressRole, address);
    item->setData(0, RoundTripRole, roundTripMs);
    item->setText(RoundTripColumn, QStringLiteral("%1 ms").arg(roundTripMs));
    item->setTextAlignment(RoundTripColumn, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(InventoryColumn, m_inInventory.contains(address) ? Yes : No);
    lvwFound->addTopLevelItem(item);
    Found &found = m_found[address];
    found.item = item;
    if (chkNames->isChecked())
        lookUpName(address);
    if (!m_ports.isEmpty())
        checkPorts(address);
}

void frmDiscover::showProgress()
{
    prgSweep->setValue(int(m_probed));
    prgSweep->setAccessibleDescription(prgSweep->text());
    const QString counts = QStringLiteral("%1 of %2 addresses probed, %3 answered.")
                               .arg(m_probed)
                               .arg(m_addresses.size())
                               .arg(m_found.size());
    if (m_sweeping)
        lblStatus->setText(QStringLiteral("Sweeping: ") + counts);
    else
        lblStatus->setText((m_stopped ? QStringLiteral("Stopped: ") : QStringLiteral("Done: ")) + counts);
}

void frmDiscover::sweepEnded()
{
    m_sweeping = false;
    cmdStart->setEnabled(true);
    cmdStop->setEnabled(false);
    showProgress();
}

void frmDiscover::cmdStop_Click()
{
    if (!m_sweeping && !isChecking())
        return;
    // Requests already out are answered into nothing: the run they belong to is over.
    m_stopped = true;
    ++m_run;
    stopChecks();
    sweepEnded();
}

void frmDiscover::lookUpName(quint32 address)
{
    // Noted before the lookup starts: an answer from Qt's cache may come back before lookupHost returns.
    m_lookups.insert(address, -1);
    // In a pool thread of Qt's: the window goes on while the name server takes its time.
    const int id =
        QHostInfo::lookupHost(tools::addressText(address), this, [this, address](const QHostInfo &info) {
            m_lookups.remove(address);
            const auto found = m_found.constFind(address);
            if (found == m_found.constEnd() || info.error() != QHostInfo::NoError)
                return;
            const QString name = info.hostName();
            if (!name.isEmpty() && name != tools::addressText(address))
                found->item->setText(NameColumn, name);
        });
    const auto pending = m_lookups.find(address);
    if (pending != m_lookups.end())
        *pending = id;
}

void frmDiscover::checkPorts(quint32 address)
{
    Found &found = m_found[address];
    found.portsLeft = int(m_ports.size());
    found.item->setText(PortsColumn, QStringLiteral("checking"));
    for (int port : std::as_const(m_ports))
        m_portJobs.push_back({address, port});
    startPortJobs();
}

void frmDiscover::startPortJobs()
{
    for (size_t i = 0; i < m_portSockets.size() && !m_portJobs.empty(); ++i) {
        ScanSocket *socket = m_portSockets[i];
        if (!socket->isFree())
            continue;
        const PortJob job = m_portJobs.front();
        m_portJobs.pop_front();
        m_portJobOf[i] = job;
        m_portConnected[i] = false;
        socket->Connect(tools::addressText(job.address), QHostAddress(job.address), job.port);
        if (socket->isFree()) // refused at once (the system would not make the socket)
            portJobEnded(int(i), false);
    }
}

void frmDiscover::portJobEnded(int socket, bool open)
{
    const PortJob job = m_portJobOf[size_t(socket)];
    m_portConnected[size_t(socket)] = false;
    auto found = m_found.find(job.address);
    if (found != m_found.end() && found->portsLeft > 0) {
        if (open)
            found->openPorts.append(job.port);
        if (--found->portsLeft == 0)
            found->item->setText(PortsColumn, portsText(found->openPorts));
    }
    // The next attempt starts from the event loop, not inside this socket's own signal.
    QMetaObject::invokeMethod(
        this, [this] { startPortJobs(); }, Qt::QueuedConnection);
}

void frmDiscover::stopChecks()
{
    for (const int id : std::as_const(m_lookups)) {
        if (id >= 0)
            QHostInfo::abortHostLookup(id);
    }
    m_lookups.clear();
    m_portJobs.clear();
    for (Found &found : m_found) {
        if (found.portsLeft > 0) {
            found.portsLeft = 0;
            found.item->setText(PortsColumn, QString());
        }
    }
    for (ScanSocket *socket : m_portSockets)
        socket->Close();
}

void frmDiscover::cmdAdd_Click()
{
    const QList<QTreeWidgetItem *> chosen = lvwFound->selectedItems();
    if (chosen.isEmpty()) {
        lblStatus->setText(QStringLiteral("Select the addresses to add to the inventory."));
        return;
    }
    if (cboType->currentIndex() < 0) {
        lblStatus->setText(QStringLiteral("The inventory has no device types: add one in the editor first."));
        return;
    }
    QString problem;
    const QSet<quint32> present = inventoryAddresses(&problem);
    if (!problem.isEmpty()) {
        lblStatus->setText(QStringLiteral("The inventory could not be read: %1").arg(problem));
        return;
    }
    store::StoreError error;
    auto devices =
        store::Recordset::open(InventoryFile, store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!devices) {
        lblStatus->setText(QStringLiteral("The inventory could not be opened: %1").arg(error.text));
        return;
    }
    const QVariant pubId = cboType->currentData();
    const QString typeName = cboType->currentText();
    const QString queued = chkQueue->isChecked() ? Yes : No;
    int added = 0;
    int already = 0;
    for (QTreeWidgetItem *item : chosen) {
        const quint32 address = item->data(0, AddressRole).toUInt();
        if (present.contains(address)) {
            ++already;
            item->setText(InventoryColumn, Yes);
            continue;
        }
        const QString name =
            item->text(NameColumn).isEmpty() ? item->text(AddressColumn) : item->text(NameColumn);
        const bool saved = devices->AddNew() && devices->setField(QStringLiteral("DeviceName"), name) &&
                           devices->setField(QStringLiteral("DeviceIP"), item->text(AddressColumn)) &&
                           devices->setField(QStringLiteral("PubID"), pubId) &&
                           devices->setField(QStringLiteral("DeviceType"), typeName) &&
                           devices->setField(QStringLiteral("InTestQue"), queued) &&
                           devices->setField(QStringLiteral("Status"), QStringLiteral("Not Tested")) &&
                           devices->setField(QStringLiteral("Message"), QStringLiteral("Not Tested")) &&
                           devices->Update();
        if (!saved) {
            const QString why = devices->lastError().text;
            devices->CancelUpdate();
            lblStatus->setText(QStringLiteral("%1 could not be added: %2 (%3 added before it.)")
                                   .arg(item->text(AddressColumn), why)
                                   .arg(added));
            return;
        }
        ++added;
        m_inInventory.insert(address);
        item->setText(InventoryColumn, Yes);
    }
    QString text =
        added == 1 ? QStringLiteral("1 device added") : QStringLiteral("%1 devices added").arg(added);
    text += QStringLiteral(" as %1").arg(typeName);
    if (already > 0)
        text += QStringLiteral("; %1 already in the inventory").arg(already);
    lblStatus->setText(text + QLatin1Char('.'));
}

void frmDiscover::cmdClose_Click()
{
    close();
}

void frmDiscover::closeEvent(QCloseEvent *event)
{
    m_stopped = true;
    ++m_run;
    stopChecks();
    event->accept();
}
