#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace probe {
class RemoteProbeClient;
}

namespace mainwindow {

// A remote probe as the user added it. The token is kept sealed (like the device passwords) in the
// program's settings.
struct RemoteProbeEntry
{
    QUrl url;
    QString token;
};

QList<RemoteProbeEntry> loadRemoteProbes();
// False, with *error, when a token cannot be sealed; nothing is stored then.
bool saveRemoteProbes(const QList<RemoteProbeEntry> &probes, QString *error);
// Why `text` is not a probe address, or empty when it is one (http or https, a host, no password).
QString remoteProbeAddressProblem(const QString &text);

// The remote probes the user added, polled every few seconds, each shown in the inventory tree as a
// node of its own, after the local inventory, with its devices and their states (read-only). A probe
// that cannot be reached says so in its node, once, not in a box per poll. A device's node opens its
// history, fetched from the probe, on a double click or through "History…".
class RemoteProbes final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteProbes)

public:
    RemoteProbes(QTreeWidget *tree, QObject *parent = nullptr);
    ~RemoteProbes() override;

    // Follows the probes in the settings afresh.
    void reload();
    void setIntervalMs(int ms) { m_intervalMs = ms; }
    const std::vector<std::unique_ptr<probe::RemoteProbeClient>> &clients() const { return m_clients; }
    // The probe's node in the tree (nullptr while the tree is being rebuilt).
    QTreeWidgetItem *nodeOf(const probe::RemoteProbeClient *client) const;
    // Opens the history window of a remote device's node (a double click or "History…" does); false
    // for any other node.
    bool showHistory(QTreeWidgetItem *item);

signals:
    void changed();

private:
    void rebuildNodes();
    void showProbe(size_t index);
    void showMenu(const QPoint &at);
    // What opens the history of a remote device's node; none for any other node.
    std::optional<std::function<void()>> historyOpener(QTreeWidgetItem *item) const;

    QPointer<QTreeWidget> m_tree;
    std::vector<std::unique_ptr<probe::RemoteProbeClient>> m_clients;
    std::vector<QTreeWidgetItem *> m_nodes;
    int m_intervalMs = 5000;
};

// "Remote Probes": the list of probes followed, with a box for a new probe's address and its token.
class frmRemoteProbes final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmRemoteProbes)

public:
    explicit frmRemoteProbes(RemoteProbes *probes, QWidget *parent = nullptr);

    QListWidget *lstProbes = nullptr;
    QLineEdit *txtAddress = nullptr;
    QLineEdit *txtToken = nullptr;
    QPushButton *cmdAdd = nullptr;
    QPushButton *cmdRemove = nullptr;
    QPushButton *cmdClose = nullptr;
    QLabel *lblStatus = nullptr;

    void cmdAdd_Click();
    void cmdRemove_Click();

private:
    void fillList();

    QPointer<RemoteProbes> m_probes;
};

} // namespace mainwindow
