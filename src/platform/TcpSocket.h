#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;
class QWidget;

namespace platform {

// One TCP connection for a tool window, in the manner of a socket control: set the remote host and
// port, call connectToHost(), then hear `connected`, `dataArrival` for each arriving block and
// `errorOccurred`. Bytes go out as they are given (one character, one byte).
//
// The layer itself tells the user, in one plain message, when a connection cannot be made or when
// the server closes it; the window that owns it needs no error handling of its own. The message is
// shown from the event loop, never from inside a socket event.
class TcpSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TcpSocket)

public:
    enum class State
    {
        Closed,
        Connecting,
        Connected,
        Error, // the attempt failed or the peer closed; close() or a new connectToHost() starts afresh
    };

    // The most that one `dataArrival` block holds.
    static constexpr qint64 ReadBufferSize = 64 * 1024;

    // `messageParent` is the window over which the layer's messages stand; it may go away first.
    explicit TcpSocket(QWidget *messageParent, QObject *parent = nullptr);
    ~TcpSocket() override;

    void setLocalPort(quint16 port) { m_localPort = port; }
    void setRemoteHost(const QString &host) { m_remoteHost = host; }
    void setRemotePort(quint16 port) { m_remotePort = port; }
    quint16 localPort() const { return m_localPort; }
    QString remoteHost() const { return m_remoteHost; }
    quint16 remotePort() const { return m_remotePort; }

    // Starts connecting (the name is resolved first when it is not an address). A socket that is
    // already connecting or connected is left as it is and the user is told so.
    void connectToHost();
    // Drops the connection at once, whatever its state; pending messages of the layer are dropped too.
    void close();
    // Sends the bytes now. False, with nothing sent and nothing shown, when there is no connection.
    bool sendData(const QByteArray &bytes);
    // Takes every byte that has arrived and not yet been taken.
    QByteArray getData();
    // Bytes given to sendData() that the peer has not taken yet and that wait in this process.
    qint64 bytesToWrite() const;
    // Drops the connection at once and tells the user why, as the layer's one message of this
    // connection; the socket is then in the error state, as after a close by the peer.
    void closeWithMessage(const QString &text);

    State state() const { return m_state; }
    // The socket of the current connection, for tests that need to look closer.
    QTcpSocket *socket() const { return m_socket; }

    // The layer's message texts, so that windows and tests need not spell them again.
    static QString failedText(const QString &host, quint16 port, const QString &reason);
    static QString closedText(const QString &host);
    static QString busyText();

signals:
    void connected();
    void dataArrival(qint64 bytesTotal);
    void errorOccurred(const QString &description);

private:
    void onError();
    void onDisconnected();
    void report(const QString &text);
    void dropSocket();

    QPointer<QWidget> m_messageParent;
    QTcpSocket *m_socket = nullptr;
    State m_state = State::Closed;
    quint16 m_localPort = 0;
    QString m_remoteHost;
    quint16 m_remotePort = 0;
    bool m_reported = false; // one message per connection attempt
    int m_generation = 0;    // a queued message of an earlier connection is not shown
};

} // namespace platform
