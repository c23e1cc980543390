#pragma once

#include "monitor/NotifyEvent.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace monitor {

struct NotifyChannel;

// What one message says: one event, or a digest of many.
struct NotifyMessage
{
    QList<NotifyEvent> events;
    bool test = false; // the channel's "Send test": says so, and nothing happened to the device
    bool isDigest() const { return events.size() > 1; }
    // "Quorvex: mail-server (127.0.0.10) is Dead" or "Quorvex: 12 events".
    QString subject() const;
    // The plain text: the event's fields a line each, or the digest's lines.
    QString text() const;
};

// The message that "Send test" sends.
NotifyMessage testMessage(const QDateTime &now);

// The webhook body presets.
enum class WebhookPreset
{
    Json,     // the event's fields as one JSON object
    ChatText, // {"text": "..."}, which most chat services take
};
QString webhookPresetBody(WebhookPreset preset);

// A template's body filled in: {event}, {device}, {address}, {status}, {message}, {time}, {cause},
// {behind}, {subject} and {text} are replaced by the message's values (for a digest {event} is
// "digest", {text} and {message} list the events, and the device fields are empty). A template that
// reads as JSON with its placeholders filled is JSON: the values are escaped as JSON string contents,
// and the content type is application/json; otherwise they go in as they are, as text/plain.
struct WebhookBody
{
    QByteArray body;
    QByteArray contentType;
};
WebhookBody fillWebhookTemplate(const QString &bodyTemplate, const NotifyMessage &message);

// The JSON string contents of a text (without the quotes).
QString jsonEscaped(const QString &text);

// The whole e-mail (headers and base64 body, CR LF line ends) for a channel. Header values never carry
// a line break of their own; a subject beyond ASCII is written as RFC 2047 encoded words.
QByteArray composeMail(const NotifyChannel &channel, const NotifyMessage &message, const QDateTime &now);

} // namespace monitor
