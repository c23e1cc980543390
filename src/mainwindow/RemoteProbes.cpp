#include "RemoteProbes.h"

#include "mainwindow/frmHistory.h"
#include "platform/SecretBox.h"
#include "probe/RemoteProbeClient.h"

#include <QAbstractItemModel>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mainwindow {

namespace {

const QString SettingsGroup = QStringLiteral("RemoteProbes");
const QString TokenPurpose = QStringLiteral("RemoteProbeToken");
// A remote device's node holds the device's number on the probe.
constexpr int RemoteDeviceRole = Qt::UserRole + 71;

QIcon stateIcon(const QString &state)
{
    static QHash<QString, QIcon> icons;
    const auto found = icons.constFind(state);
    if (found != icons.cend())
        return *found;
    QColor colour(160, 160, 160);
    if (state == QLatin1String("alive"))
        colour = QColor(0, 150, 0);
    else if (state == QLatin1String("dying"))
        colour = QColor(220, 150, 0);
    else if (state == QLatin1String("dead"))
        colour = QColor(200, 0, 0);
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(2, 2, 10, 10));
    painter.end();
    return icons.insert(state, QIcon(pixmap)).value();
}

QString stateWord(const QString &state)
{
    if (state == QLatin1String("alive"))
        return QStringLiteral("Alive");
    if (state == QLatin1String("dying"))
        return QStringLiteral("Dying");
    if (state == QLatin1String("dead"))
        return QStringLiteral("Dead");
    return QStringLiteral("Not Tested");
}

} // namespace

QList<RemoteProbeEntry> loadRemoteProbes()
{
    QSettings settings;
    QList<RemoteProbeEntry> probes;
    const int count = settings.beginReadArray(SettingsGroup);
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        RemoteProbeEntry entry;
        entry.url = QUrl(settings.value(QStringLiteral("url")).toString());
        QString token;
        if (platform::SecretBox::open(settings.value(QStringLiteral("token")).toString(), TokenPurpose,
                                      &token) == platform::SecretBox::Opened::Opened)
            entry.token = token;
        probes.append(entry);
    }
    settings.endArray();
    return probes;
}

bool saveRemoteProbes(const QList<RemoteProbeEntry> &probes, QString *error)
{
    QStringList sealed;
    for (const RemoteProbeEntry &entry : probes) {
        QString stored;
        if (!entry.token.isEmpty() && !platform::SecretBox::seal(entry.token, TokenPurpose, &stored, error))
            return false;
        sealed.append(stored);
    }
    QSettings settings;
    settings.remove(SettingsGroup);
    settings.beginWriteArray(SettingsGroup, int(probes.size()));
    for (qsizetype i = 0; i < probes.size(); ++i) {
        settings.setArrayIndex(int(i));
        settings.setValue(QStringLiteral("url"), probes.at(i).url.toString());
        settings.setValue(QStringLiteral("token"), sealed.at(i));
    }
    settings.endArray();
    settings.sync();
    return true;
}

QString remoteProbeAddressProblem(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) ||
        url.host().isEmpty())
        return QStringLiteral("Give the probe's address as http://HOST:PORT or https://HOST:PORT.");
    if (!url.password().isEmpty() || !url.userName().isEmpty())
        return QStringLiteral("Put the token in the Token box, not in the address.");
    return {};
}

RemoteProbes::RemoteProbes(QTreeWidget *tree, QObject *parent) : QObject(parent), m_tree(tree)
{
    // Loading the inventory clears the tree: the probes' nodes come back after the local ones.
    connect(tree->model(), &QAbstractItemModel::modelReset, this, [this] {
        std::fill(m_nodes.begin(), m_nodes.end(), nullptr);
        QTimer::singleShot(0, this, &RemoteProbes::rebuildNodes);
    });
    connect(tree, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { showHistory(item); });
    connect(tree, &QWidget::customContextMenuRequested, this, &RemoteProbes::showMenu);
    reload();
}

RemoteProbes::~RemoteProbes()
{
    if (!m_tree)
        return; // the tree has taken its nodes with it
    for (QTreeWidgetItem *node : m_nodes)
        delete node;
}

void RemoteProbes::reload()
{
    for (QTreeWidgetItem *node : m_nodes)
        delete node;
    m_nodes.clear();
    m_clients.clear();
    for (const RemoteProbeEntry &entry : loadRemoteProbes()) {
        auto client = std::make_unique<probe::RemoteProbeClient>(entry.url, entry.token.toUtf8());
        const size_t index = m_clients.size();
        connect(client.get(), &probe::RemoteProbeClient::devicesChanged, this,
                [this, index] { showProbe(index); });
        connect(client.get(), &probe::RemoteProbeClient::reachabilityChanged, this,
                [this, index] { showProbe(index); });
        m_clients.push_back(std::move(client));
    }
    m_nodes.assign(m_clients.size(), nullptr);
    rebuildNodes();
    for (const auto &client : m_clients)
        client->start(m_intervalMs);
    emit changed();
}

QTreeWidgetItem *RemoteProbes::nodeOf(const probe::RemoteProbeClient *client) const
{
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i].get() == client)
            return m_nodes[i];
    return nullptr;
}

bool RemoteProbes::showHistory(QTreeWidgetItem *item)
{
    const std::optional<std::function<void()>> open = historyOpener(item);
    if (open)
        (*open)();
    return bool(open);
}

std::optional<std::function<void()>> RemoteProbes::historyOpener(QTreeWidgetItem *item) const
{
    QTreeWidgetItem *node = item ? item->parent() : nullptr;
    const auto found = std::find(m_nodes.begin(), m_nodes.end(), node);
    if (!node || found == m_nodes.end() || !item->data(0, RemoteDeviceRole).isValid())
        return std::nullopt;
    QPointer<probe::RemoteProbeClient> client = m_clients[size_t(found - m_nodes.begin())].get();
    const int row = node->indexOfChild(item);
    if (row < 0 || size_t(row) >= client->devices().size())
        return std::nullopt;
    // What the node shows now: the tree may be rebuilt before a menu's choice is made.
    const probe::RemoteProbeClient::Device device = client->devices()[size_t(row)];
    return [client, device] {
        if (client)
            frmHistory::showForRemote(client, device.id, device.name, device.address);
    };
}

void RemoteProbes::showMenu(const QPoint &at)
{
    const std::optional<std::function<void()>> open = historyOpener(m_tree ? m_tree->itemAt(at) : nullptr);
    if (!open)
        return;
    auto *menu = new QMenu(m_tree);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("History…"), this, *open);
    // popup, not exec: no event loop of its own while the monitor runs.
    menu->popup(m_tree->viewport()->mapToGlobal(at));
}

void RemoteProbes::rebuildNodes()
{
    if (!m_tree)
        return;
    for (size_t i = 0; i < m_clients.size(); ++i) {
        if (!m_nodes[i]) {
            m_nodes[i] = new QTreeWidgetItem;
            m_tree->addTopLevelItem(m_nodes[i]);
        }
        showProbe(i);
    }
}

void RemoteProbes::showProbe(size_t index)
{
    QTreeWidgetItem *node = index < m_nodes.size() ? m_nodes[index] : nullptr;
    if (!node)
        return;
    const probe::RemoteProbeClient &client = *m_clients[index];
    QString text = QStringLiteral("Probe %1").arg(client.shownAddress());
    if (!client.answered())
        text += QStringLiteral(" (asking)");
    else if (!client.reachable())
        text += QStringLiteral(" (cannot be reached: %1)").arg(client.problem());
    else
        text += QStringLiteral(" (%1 devices)").arg(client.devices().size());
    node->setText(0, text);
    node->setIcon(0, stateIcon(client.reachable() ? QStringLiteral("alive") : QStringLiteral("dead")));
    if (!client.reachable())
        return; // the devices keep their last known state, under a node that says why
    const auto &devices = client.devices();
    while (node->childCount() > int(devices.size()))
        delete node->takeChild(node->childCount() - 1);
    for (size_t i = 0; i < devices.size(); ++i) {
        QTreeWidgetItem *child =
            int(i) < node->childCount() ? node->child(int(i)) : new QTreeWidgetItem(node);
        const auto &device = devices[i];
        child->setText(
            0, QStringLiteral("%1 (%2): %3").arg(device.name, device.address, stateWord(device.state)));
        child->setIcon(0, stateIcon(device.state));
        child->setData(0, RemoteDeviceRole, device.id);
        child->setFlags(Qt::ItemIsEnabled); // read-only, not selectable as a local device
    }
    emit changed();
}

frmRemoteProbes::frmRemoteProbes(RemoteProbes *probes, QWidget *parent)
    : QWidget(parent, Qt::Window), m_probes(probes)
{
    setObjectName(QStringLiteral("frmRemoteProbes"));
    setWindowTitle(QStringLiteral("Remote Probes"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *layout = new QVBoxLayout(this);
    auto *listLabel = new QLabel(QStringLiteral("Probes followed:"), this);
    lstProbes = new QListWidget(this);
    lstProbes->setObjectName(QStringLiteral("lstProbes"));
    listLabel->setBuddy(lstProbes);
    lstProbes->setAccessibleName(QStringLiteral("Probes followed:"));
    layout->addWidget(listLabel);
    layout->addWidget(lstProbes);

    auto *form = new QFormLayout;
    txtAddress = new QLineEdit(this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setPlaceholderText(QStringLiteral("http://probe1:9310"));
    txtAddress->setAccessibleName(QStringLiteral("Probe address:"));
    txtToken = new QLineEdit(this);
    txtToken->setObjectName(QStringLiteral("txtToken"));
    txtToken->setEchoMode(QLineEdit::Password);
    txtToken->setAccessibleName(QStringLiteral("Token:"));
    form->addRow(QStringLiteral("Probe address:"), txtAddress);
    form->addRow(QStringLiteral("Token:"), txtToken);
    layout->addLayout(form);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    layout->addWidget(lblStatus);

    auto *buttons = new QHBoxLayout;
    cmdAdd = new QPushButton(QStringLiteral("&Add"), this);
    cmdAdd->setObjectName(QStringLiteral("cmdAdd"));
    cmdRemove = new QPushButton(QStringLiteral("&Remove"), this);
    cmdRemove->setObjectName(QStringLiteral("cmdRemove"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(cmdAdd);
    buttons->addWidget(cmdRemove);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    connect(cmdAdd, &QPushButton::clicked, this, &frmRemoteProbes::cmdAdd_Click);
    connect(cmdRemove, &QPushButton::clicked, this, &frmRemoteProbes::cmdRemove_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    if (m_probes)
        connect(m_probes, &RemoteProbes::changed, this, &frmRemoteProbes::fillList);
    fillList();
    resize(460, 340);
}

void frmRemoteProbes::fillList()
{
    const int row = lstProbes->currentRow();
    lstProbes->clear();
    if (!m_probes)
        return;
    for (const auto &client : m_probes->clients()) {
        QString line = client->shownAddress();
        if (client->answered())
            line += client->reachable() ? QStringLiteral(": %1 devices").arg(client->devices().size())
                                        : QStringLiteral(": cannot be reached (%1)").arg(client->problem());
        lstProbes->addItem(line);
    }
    lstProbes->setCurrentRow(std::min(row, lstProbes->count() - 1));
}

void frmRemoteProbes::cmdAdd_Click()
{
    const QString problem = remoteProbeAddressProblem(txtAddress->text());
    if (!problem.isEmpty()) {
        lblStatus->setText(problem);
        return;
    }
    QList<RemoteProbeEntry> probes = loadRemoteProbes();
    probes.append({QUrl(txtAddress->text().trimmed()), txtToken->text()});
    QString error;
    if (!saveRemoteProbes(probes, &error)) {
        lblStatus->setText(
            QStringLiteral("The token cannot be kept safely, so the probe was not added: %1").arg(error));
        return;
    }
    txtAddress->clear();
    txtToken->clear();
    lblStatus->setText(QStringLiteral("Added."));
    if (m_probes)
        m_probes->reload();
}

void frmRemoteProbes::cmdRemove_Click()
{
    const int row = lstProbes->currentRow();
    QList<RemoteProbeEntry> probes = loadRemoteProbes();
    if (row < 0 || row >= probes.size()) {
        lblStatus->setText(QStringLiteral("Choose the probe to remove in the list."));
        return;
    }
    probes.removeAt(row);
    QString error;
    saveRemoteProbes(probes, &error); // nothing to seal that was not sealed before
    lblStatus->setText(QStringLiteral("Removed."));
    if (m_probes)
        m_probes->reload();
}

} // namespace mainwindow
