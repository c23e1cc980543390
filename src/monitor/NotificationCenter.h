#pragma once

#include "monitor/NotifyChannels.h"
#include "monitor/NotifyEvent.h"
#include "monitor/NotifySenders.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

namespace monitor {

class MonitorWatch;
struct NotifyMessage;

// Sends "Send test" to a channel as it stands, past any outbox; `done` comes from the event loop.
void sendTestMessage(const NotifyChannel &channel, const SendTimeouts &timeouts, SendDone done);

// Takes the monitor's events to the notification channels of one inventory file. Every notification
// goes into the outbox table (NotifyOutbox) first and leaves it only when the server has accepted it;
// a failure is tried again after 1 min, then after twice as long each time up to 1 h, also after a
// restart (a new center over the same file sends what the outbox holds); a message still unsent after
// 24 h is dropped with one line in the error log. Beyond 10 events in 60 s on one channel, the further
// events of that minute go out together as one digest. Sending never blocks the event loop.
class NotificationCenter final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NotificationCenter)

public:
    struct Rules
    {
        int digestAfter = 10;                 // events a channel sends one by one within the window
        qint64 digestWindowMs = 60'000;       // ... and the window
        qint64 firstRetryMs = 60'000;         // the wait after the first failure, doubled after each next one
        qint64 longestRetryMs = 3'600'000;    // up to this
        qint64 lifetimeMs = 24 * 3'600'000LL; // unsent after this long: dropped
        SendTimeouts timeouts;
    };

    // The file is opened when first needed (and again after it could not be).
    explicit NotificationCenter(const QString &fileName = QStringLiteral("quorvex.dat"),
                                QObject *parent = nullptr);
    ~NotificationCenter() override;

    void setRules(const Rules &rules);
    const Rules &rules() const { return m_rules; }
    // Where a dropped message is told (lines of the error log). By default ERRLOG.LOG in the current
    // folder is replaced with them, as the monitor's failures replace it.
    void setErrorLog(std::function<void(const QStringList &lines)> log) { m_errorLog = std::move(log); }

    // Posts the watch's outages: "down" when a device turns Dead, "up" when it answers again.
    void follow(MonitorWatch *watch);
    // Queues the event for every enabled channel that takes its kind.
    void post(const NotifyEvent &event);
    // Sends "Send test" to a channel as it stands (saved or not), past the outbox.
    void sendTest(const NotifyChannel &channel, SendDone done);

    // The channels, or null while the file cannot be opened.
    ChannelStore *channelStore();
    // Rows in the outbox (-1 while the file cannot be opened).
    int queued();
    // Messages on their way now.
    int sending() const { return int(m_busy.size()); }

signals:
    // A message (one event or a digest) left the outbox: the server accepted it.
    void delivered(qint64 channelId, const QString &answer);
    // A try failed; the message stays in the outbox for the next one.
    void attemptFailed(qint64 channelId, const QString &answer);
    // Messages that waited too long were dropped.
    void dropped(const QStringList &lines);

private:
    bool ensureOpen();
    void pump();
    void scheduleNext();
    void deliver(const NotifyChannel &channel, const QList<qint64> &ids, const NotifyMessage &message);
    void finished(qint64 channelId, const QList<qint64> &ids, const SendResult &result);
    void send(const NotifyChannel &channel, const NotifyMessage &message, SendDone done);

    QString m_fileName;
    std::unique_ptr<ChannelStore> m_store;
    SmtpSender *m_smtp = nullptr;
    WebhookSender *m_webhook = nullptr;
    QTimer m_timer;
    QSet<qint64> m_busy;                   // channels with a message on its way
    QHash<qint64, QList<qint64>> m_recent; // per channel: when its recent events came (ms)
    Rules m_rules;
    std::function<void(const QStringList &)> m_errorLog;
};

} // namespace monitor
