#include "NotificationCenter.h"

#include "monitor/NotifyMessage.h"
#include "monitor/NotifySql.h"
#include "platform/TextFile.h"
#include "store/Database.h"

#include <QJsonDocument>
#include <QMap>
#include <sqlite3.h>

namespace monitor {

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString lifetimeText(qint64 ms)
{
    if (ms % 3'600'000 == 0)
        return QStringLiteral("%1 h").arg(ms / 3'600'000);
    if (ms % 1000 == 0)
        return QStringLiteral("%1 s").arg(ms / 1000);
    return QStringLiteral("%1 ms").arg(ms);
}

struct Row
{
    qint64 id;
    qint64 channel;
    qint64 queued;
    bool digest;
    NotifyEvent event;
    QString lastAnswer;
};

} // namespace

NotificationCenter::NotificationCenter(const QString &fileName, QObject *parent)
    : QObject(parent), m_fileName(fileName), m_smtp(new SmtpSender(this)), m_webhook(new WebhookSender(this))
{
    m_errorLog = [](const QStringList &lines) {
        QStringList quoted;
        for (const QString &line : lines)
            quoted << platform::quotedField(line);
        platform::writeTextFile(QStringLiteral("ERRLOG.LOG"), quoted);
    };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &NotificationCenter::pump);
    // What a previous run left in the outbox goes out as soon as the event loop turns.
    m_timer.start(0);
}

NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::setRules(const Rules &rules)
{
    m_rules = rules;
    m_smtp->setTimeouts(rules.timeouts);
    m_webhook->setTimeouts(rules.timeouts);
}

bool NotificationCenter::ensureOpen()
{
    if (!m_store)
        m_store = ChannelStore::open(m_fileName);
    return m_store != nullptr;
}

ChannelStore *NotificationCenter::channelStore()
{
    return ensureOpen() ? m_store.get() : nullptr;
}

int NotificationCenter::queued()
{
    if (!ensureOpen())
        return -1;
    NotifySql q(m_store->database()->handle(), "SELECT count(*) FROM NotifyOutbox");
    return q.next() ? int(q.number(0)) : -1;
}

void NotificationCenter::post(const NotifyEvent &event)
{
    if (!ensureOpen())
        return;
    sqlite3 *db = m_store->database()->handle();
    const qint64 now = nowMs();
    const QByteArray json = QJsonDocument(event.toJson()).toJson(QJsonDocument::Compact);
    bool wrote = false;
    for (const NotifyChannel &channel : m_store->channels()) {
        if (!channel.takes(event.kind))
            continue;
        QList<qint64> &times = m_recent[channel.id];
        times.removeIf([&](qint64 t) { return t <= now - m_rules.digestWindowMs; });
        const bool digest = times.size() >= m_rules.digestAfter;
        times.append(now);
        qint64 next = now;
        if (digest) {
            // Joins the digest that is gathering, or begins one that goes out when the window ends.
            NotifySql open(db,
                           "SELECT min(NextAttempt) FROM NotifyOutbox WHERE ChannelID = ? AND Digest = 1 AND "
                           "Attempts = 0",
                           {channel.id});
            next = open.next() && !open.isNull(0) ? open.number(0) : now + m_rules.digestWindowMs;
        }
        NotifySql insert(db,
                         "INSERT INTO NotifyOutbox (ChannelID, Queued, NextAttempt, Attempts, Digest, Event) "
                         "VALUES (?, ?, ?, 0, ?, ?)",
                         {channel.id, now, next, digest ? 1 : 0, QString::fromUtf8(json)});
        if (insert.run())
            wrote = true;
        else
            qWarning("Quorvex: a notification could not be queued: %s", qPrintable(insert.error()));
    }
    if (wrote) {
        m_store->database()->noteWrite();
        m_timer.start(0);
    }
}

void NotificationCenter::pump()
{
    if (!ensureOpen())
        return;
    sqlite3 *db = m_store->database()->handle();
    const qint64 now = nowMs();
    QMap<qint64, QList<Row>> due; // by channel, oldest first
    {
        NotifySql q(db,
                    "SELECT MessageID, ChannelID, Queued, Digest, Event, LastAnswer FROM NotifyOutbox "
                    "WHERE NextAttempt <= ? ORDER BY MessageID",
                    {now});
        while (q.next()) {
            Row row{q.number(0),
                    q.number(1),
                    q.number(2),
                    q.number(3) != 0,
                    NotifyEvent::fromJson(QJsonDocument::fromJson(q.text(4).toUtf8()).object()),
                    q.text(5)};
            due[row.channel].append(row);
        }
    }
    QHash<qint64, NotifyChannel> channels;
    for (const NotifyChannel &c : m_store->channels())
        channels.insert(c.id, c);

    QStringList droppedLines;
    for (auto it = due.begin(); it != due.end(); ++it) {
        const qint64 channelId = it.key();
        if (m_busy.contains(channelId))
            continue;
        const auto found = channels.constFind(channelId);
        QList<Row> rows;
        for (const Row &row : std::as_const(it.value())) {
            if (found == channels.constEnd() || row.queued + m_rules.lifetimeMs <= now) {
                NotifySql(db, "DELETE FROM NotifyOutbox WHERE MessageID = ?", {row.id}).run();
                if (found != channels.constEnd())
                    droppedLines
                        << QStringLiteral("Error: Notification to channel \"%1\" dropped, unsent after %2: "
                                          "%3 (last answer: %4)")
                               .arg(found->name, lifetimeText(m_rules.lifetimeMs), row.event.summary(),
                                    row.lastAnswer.isEmpty() ? QStringLiteral("none") : row.lastAnswer);
                continue;
            }
            rows << row;
        }
        if (rows.isEmpty() || found == channels.constEnd() || !found->enabled)
            continue;
        // The oldest first: alone, or with every due event of its digest.
        QList<qint64> ids;
        NotifyMessage message;
        for (const Row &row : std::as_const(rows)) {
            if (!ids.isEmpty() && (!rows.first().digest || !row.digest))
                continue;
            ids << row.id;
            message.events << row.event;
        }
        deliver(*found, ids, message);
    }
    if (!droppedLines.isEmpty()) {
        m_store->database()->noteWrite();
        if (m_errorLog)
            m_errorLog(droppedLines);
        emit dropped(droppedLines);
    }
    scheduleNext();
}

void NotificationCenter::scheduleNext()
{
    if (!m_store)
        return;
    QHash<qint64, bool> enabled;
    for (const NotifyChannel &c : m_store->channels())
        enabled.insert(c.id, c.enabled);
    qint64 next = -1;
    NotifySql q(m_store->database()->handle(),
                "SELECT ChannelID, min(NextAttempt), min(Queued) FROM NotifyOutbox GROUP BY ChannelID");
    while (q.next()) {
        const qint64 channel = q.number(0);
        if (m_busy.contains(channel))
            continue; // its answer starts the next pass
        // A switched-off channel's messages wait for it, until they are too old.
        const qint64 when = enabled.value(channel, false) ? q.number(1) : q.number(2) + m_rules.lifetimeMs;
        if (next < 0 || when < next)
            next = when;
    }
    if (next < 0) {
        m_timer.stop();
        return;
    }
    m_timer.start(int(std::clamp<qint64>(next - nowMs(), 0, 3'600'000)));
}

void NotificationCenter::send(const NotifyChannel &channel, const NotifyMessage &message, SendDone done)
{
    if (channel.kind == NotifyChannel::Kind::Email) {
        m_smtp->send(channel, composeMail(channel, message, QDateTime::currentDateTime()), std::move(done));
    } else {
        const WebhookBody body = fillWebhookTemplate(channel.body, message);
        m_webhook->send(channel, body.body, body.contentType, std::move(done));
    }
}

void NotificationCenter::deliver(const NotifyChannel &channel, const QList<qint64> &ids,
                                 const NotifyMessage &message)
{
    m_busy.insert(channel.id);
    const qint64 channelId = channel.id;
    send(channel, message,
         [this, channelId, ids](const SendResult &result) { finished(channelId, ids, result); });
}

void NotificationCenter::finished(qint64 channelId, const QList<qint64> &ids, const SendResult &result)
{
    m_busy.remove(channelId);
    if (ensureOpen()) {
        sqlite3 *db = m_store->database()->handle();
        const qint64 now = nowMs();
        for (const qint64 id : ids) {
            if (result.accepted) {
                NotifySql(db, "DELETE FROM NotifyOutbox WHERE MessageID = ?", {id}).run();
                continue;
            }
            NotifySql attempts(db, "SELECT Attempts FROM NotifyOutbox WHERE MessageID = ?", {id});
            const qint64 made = attempts.next() ? attempts.number(0) + 1 : 1;
            qint64 wait = m_rules.firstRetryMs;
            for (qint64 i = 1; i < made && wait < m_rules.longestRetryMs; ++i)
                wait *= 2;
            wait = std::min(wait, m_rules.longestRetryMs);
            NotifySql(
                db,
                "UPDATE NotifyOutbox SET Attempts = ?, NextAttempt = ?, LastAnswer = ? WHERE MessageID = ?",
                {made, now + wait, result.answer.left(500), id})
                .run();
        }
        m_store->database()->noteWrite();
    }
    if (result.accepted)
        emit delivered(channelId, result.answer);
    else
        emit attemptFailed(channelId, result.answer);
    m_timer.start(0);
}

void sendTestMessage(const NotifyChannel &channel, const SendTimeouts &timeouts, SendDone done)
{
    const NotifyMessage message = testMessage(QDateTime::currentDateTime());
    if (channel.kind == NotifyChannel::Kind::Email) {
        auto *sender = new SmtpSender;
        sender->setTimeouts(timeouts);
        sender->send(channel, composeMail(channel, message, QDateTime::currentDateTime()),
                     [sender, done = std::move(done)](const SendResult &result) {
                         sender->deleteLater();
                         done(result);
                     });
    } else {
        auto *sender = new WebhookSender;
        sender->setTimeouts(timeouts);
        const WebhookBody body = fillWebhookTemplate(channel.body, message);
        sender->send(channel, body.body, body.contentType,
                     [sender, done = std::move(done)](const SendResult &result) {
                         sender->deleteLater();
                         done(result);
                     });
    }
}

void NotificationCenter::sendTest(const NotifyChannel &channel, SendDone done)
{
    send(channel, testMessage(QDateTime::currentDateTime()), std::move(done));
}

} // namespace monitor

// Compiled here, not with the library's other meta-object code: a program without windows that links
// the notifications must not pull in the monitor's windows with it.
#include "moc_NotificationCenter.cpp"
