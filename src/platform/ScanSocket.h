#pragma once

#include <chrono>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QString>

class QTimer;

namespace platform {

// One TCP socket of a port scanner: a non-blocking connect attempt that ends connected or in the error
// state, and, once connected, the bytes the peer sends. Everything runs on the event loop of the
// application's thread; no call blocks. All scan sockets share one epoll set that the event loop watches
// as a single descriptor, so that a scan of thousands of ports a second costs the loop little.
//
// A connection does not stay open for ever: it closes itself when the peer has been quiet for
// quietTime() or has been held for maxHoldTime(), and when the peer closes its side. Each of these
// returns the socket to the closed state and emits freed().
class ScanSocket final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ScanSocket)

public:
    // The socket states, numbered as the scanner tests them (0 closed, 9 error).
    enum State
    {
        Closed = 0,
        Connecting = 6,
        Connected = 7,
        Error = 9
    };

    ScanSocket(int index, QObject *parent = nullptr);
    ~ScanSocket() override;

    int Index() const { return m_index; }
    State state() const { return m_state; }
    // Closed or in error: free for a new attempt.
    bool isFree() const { return m_state == Closed || m_state == Error; }

    // Drops any connection or attempt; the socket is closed afterwards.
    void Close();
    // Starts an attempt to `address`:`port`; `remoteHost` is the name the address was found under, kept
    // for RemoteHost(). A port outside 0..65535, a null address, a socket the system refuses or an
    // attempt refused while it was being made leaves the socket in the error state at once.
    void Connect(const QString &remoteHost, const QHostAddress &address, qint64 port);

    QString RemoteHost() const { return m_remoteHost; }
    QString RemoteHostIP() const;
    qint64 RemotePort() const { return m_remotePort; }
    // Takes every byte that has arrived and not been taken yet.
    QByteArray GetData();

    // Time limits shared by every scan socket.
    static std::chrono::milliseconds connectTimeout();
    static std::chrono::milliseconds quietTime();
    static std::chrono::milliseconds maxHoldTime();
    // --- test hook: other limits (zero or negative restores the defaults) ---
    static void setTimesForTest(std::chrono::milliseconds connect, std::chrono::milliseconds quiet,
                                std::chrono::milliseconds hold);

signals:
    void connected();                    // the attempt succeeded
    void dataArrival(qint64 bytesTotal); // bytes are waiting for GetData()
    void freed();                        // a pending attempt or an open connection ended; the socket is free

private:
    friend class ScanPoller;
    void onReady(quint32 events);
    void onWritable();
    void onReadable();
    void onTimer();
    void release(State state);

    const int m_index;
    State m_state = Closed;
    int m_fd = -1;
    quint64 m_attempt = 0; // the poller's key for the current attempt; 0 when none
    QTimer *m_timer;       // connect time-out, then quiet time
    QTimer *m_holdTimer;
    QString m_remoteHost;
    QHostAddress m_address;
    qint64 m_remotePort = 0;
    QByteArray m_data;
};

} // namespace platform
