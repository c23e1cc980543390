#pragma once

#include <functional>
#include <map>
#include <memory>
#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QNetworkAccessManager;
class QSocketNotifier;

namespace monitor {

struct NotifyChannel;

// How a server took one message, in plain words for the person ("The server accepted the message:
// 250 OK", "No server answers at 127.0.0.1:2525: the connection was refused.").
struct SendResult
{
    bool accepted = false;
    QString answer;
};
using SendDone = std::function<void(const SendResult &)>;

// How long a sender waits: for the connection, and for the whole message.
struct SendTimeouts
{
    int connectMs = 10000;
    int totalMs = 30000;
};

// Sends e-mail over SMTP with libcurl's multi interface, driven from the Qt event loop: curl's
// sockets are watched with QSocketNotifier and its timer is a QTimer, so nothing ever waits on the
// UI thread. Any number of messages may be on their way at once.
class SmtpSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SmtpSender)

public:
    explicit SmtpSender(QObject *parent = nullptr);
    ~SmtpSender() override;

    void setTimeouts(const SendTimeouts &timeouts) { m_timeouts = timeouts; }
    // Hands `mail` (headers and body) to the channel's server; `done` is called later from the event
    // loop, never from inside send(), exactly once (not at all once the sender is gone).
    void send(const NotifyChannel &channel, const QByteArray &mail, SendDone done);
    int inFlight() const { return int(m_transfers.size()); }

private:
    struct Transfer;
    struct Watch;
    static int socketCallback(void *easy, int socket, int what, void *self, void *);
    static int timerCallback(void *multi, long timeoutMs, void *self);
    void watchSocket(int socket, int what);
    void socketActivity(int socket, int flags);
    void collectFinished();
    void *multi(); // the multi handle, made (and libcurl set up) on first use

    void *m_multi = nullptr;
    QTimer m_timer;
    SendTimeouts m_timeouts;
    std::map<void *, std::unique_ptr<Transfer>> m_transfers;
    QHash<int, Watch *> m_watches;
};

// Sends webhooks with Qt Network: one POST a message, with the channel's extra headers.
class WebhookSender final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WebhookSender)

public:
    explicit WebhookSender(QObject *parent = nullptr);
    void setTimeouts(const SendTimeouts &timeouts) { m_timeouts = timeouts; }
    void send(const NotifyChannel &channel, const QByteArray &body, const QByteArray &contentType,
              SendDone done);

private:
    QNetworkAccessManager *m_network = nullptr;
    SendTimeouts m_timeouts;
};

} // namespace monitor
