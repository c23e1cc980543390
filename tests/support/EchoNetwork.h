#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// Addresses for echo tests, built around the test process after it has entered a network namespace of
// its own (enterPrivateNetwork, as root). Two namespaces beside it:
//   answering (192.0.2.1): every address of 198.18.0.0/16 is its own and answers; it would forward
//       198.20.0.0/24 (back here), so a request with time-to-live 1 dies there with "time exceeded";
//   silent (192.0.2.5): owns the addresses given as silent and drops every echo request sent to them.
// 198.19.0.0/24 has no route here: nothing sent there leaves this host. Ping sockets are open to every
// group in the test's namespace. The namespaces go with the object.
class EchoNetwork
{
public:
    explicit EchoNetwork(const QStringList &silentAddresses);
    ~EchoNetwork();
    EchoNetwork(const EchoNetwork &) = delete;
    EchoNetwork &operator=(const EchoNetwork &) = delete;

    // Empty when the network stands; otherwise why not (a reason to skip).
    QString problem() const { return m_problem; }
    // The namespace that answers: a test may put more into it (a listener, a name server).
    QString answeringNamespace() const { return m_answering; }
    // Opens (true) or closes ping sockets to every group of the test's namespace.
    static bool allowPingSockets(bool allowed);
    // A TCP port that listens (and never accepts: the kernel completes the handshakes) on `address` in
    // the answering namespace, until the object goes. False when it could not be opened.
    bool listenOn(const QString &address, quint16 port);

private:
    QString m_answering;
    QString m_silent;
    QString m_problem;
    QList<int> m_listeners;
};

// Gives this process a mount namespace of its own in which /etc/hosts holds `hosts` and /etc/resolv.conf
// names no reachable server, so that names resolve from these lines alone; the machine's own files stay
// as they are. Call first thing in main(), before any thread starts (threads keep the namespace they were
// started in). Returns an empty text, or why it could not.
QString useHostsFile(const QByteArray &hosts);

} // namespace testsupport
