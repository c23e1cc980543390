#include "NotifyMessage.h"

#include "monitor/NotifyChannels.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

namespace monitor {

namespace {

QString timeText(const QDateTime &time)
{
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate) : QString();
}

// Line breaks and other control characters would end a header or a chat line early.
QString oneLine(const QString &text)
{
    QString line;
    line.reserve(text.size());
    for (const QChar ch : text)
        line += ch.unicode() < 0x20 || ch.unicode() == 0x7f ? QChar(QLatin1Char(' ')) : ch;
    return line;
}

QByteArray encodedHeader(const QString &text)
{
    const QString line = oneLine(text);
    bool ascii = true;
    for (const QChar ch : line)
        ascii = ascii && ch.unicode() < 0x80;
    if (ascii)
        return line.toLatin1();
    // Encoded words of at most 75 characters, split between characters, folded onto lines of their own.
    QList<QByteArray> words;
    QByteArray chunk;
    for (qsizetype i = 0; i < line.size(); ++i) {
        qsizetype length = line.at(i).isHighSurrogate() && i + 1 < line.size() ? 2 : 1;
        const QByteArray bytes = line.mid(i, length).toUtf8();
        i += length - 1;
        if (chunk.size() + bytes.size() > 45) {
            words << chunk;
            chunk.clear();
        }
        chunk += bytes;
    }
    if (!chunk.isEmpty())
        words << chunk;
    QByteArray result;
    for (const QByteArray &word : std::as_const(words)) {
        if (!result.isEmpty())
            result += "\r\n ";
        result += "=?UTF-8?B?" + word.toBase64() + "?=";
    }
    return result;
}

} // namespace

NotifyMessage testMessage(const QDateTime &now)
{
    NotifyMessage message;
    message.test = true;
    NotifyEvent event;
    event.kind = NotifyKind::Up;
    event.device = QStringLiteral("Quorvex test");
    event.address = QStringLiteral("127.0.0.1");
    event.status = QStringLiteral("Test");
    event.message =
        QStringLiteral("This is a test message from Quorvex Network Monitor; no device has changed.");
    event.time = now;
    message.events << event;
    return message;
}

QString NotifyMessage::subject() const
{
    if (test)
        return QStringLiteral("Quorvex: test message");
    if (events.isEmpty())
        return QStringLiteral("Quorvex");
    if (isDigest())
        return QStringLiteral("Quorvex: %1 events").arg(events.size());
    NotifyEvent shortEvent = events.first();
    shortEvent.message.clear();
    return QStringLiteral("Quorvex: ") + oneLine(shortEvent.summary());
}

QString NotifyMessage::text() const
{
    if (isDigest()) {
        QStringList lines{QStringLiteral("%1 events came within a short time:").arg(events.size()),
                          QString()};
        for (const NotifyEvent &e : events)
            lines << timeText(e.time) + QStringLiteral("  ") + oneLine(e.summary());
        return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
    }
    if (events.isEmpty())
        return {};
    const NotifyEvent &e = events.first();
    QStringList lines{oneLine(e.summary()),
                      QString(),
                      QStringLiteral("Event: ") + notifyKindWord(e.kind),
                      QStringLiteral("Device: ") + oneLine(e.device),
                      QStringLiteral("Address: ") + oneLine(e.address),
                      QStringLiteral("Status: ") + oneLine(e.status),
                      QStringLiteral("Message: ") + oneLine(e.message),
                      QStringLiteral("Time: ") + timeText(e.time)};
    if (!e.cause.isEmpty())
        lines << QStringLiteral("Cause: ") + oneLine(e.cause);
    if (e.unreachableBehind > 0)
        lines << QStringLiteral("Unreachable behind it: %1").arg(e.unreachableBehind);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString webhookPresetBody(WebhookPreset preset)
{
    if (preset == WebhookPreset::ChatText)
        return QStringLiteral("{\"text\": \"{text}\"}");
    return QStringLiteral("{\"event\": \"{event}\", \"device\": \"{device}\", \"address\": \"{address}\", "
                          "\"status\": \"{status}\", \"message\": \"{message}\", \"time\": \"{time}\", "
                          "\"cause\": \"{cause}\", \"unreachable_behind\": {behind}}");
}

QString jsonEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        default:
            // Control characters, and the two line separators that end a line in JavaScript.
            if (ch.unicode() < 0x20 || ch.unicode() == 0x2028 || ch.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(ch.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    return out;
}

WebhookBody fillWebhookTemplate(const QString &bodyTemplate, const NotifyMessage &message)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{([a-z]+)\\}"));
    // JSON when the template, its placeholders filled with a plain value, reads as JSON ("{device} is
    // down" begins with a brace and is not).
    QString probe = bodyTemplate;
    probe.replace(placeholder, QStringLiteral("0"));
    const QJsonDocument parsed = QJsonDocument::fromJson(probe.toUtf8());
    const bool json = parsed.isObject() || parsed.isArray();
    const bool digest = message.isDigest();
    const NotifyEvent first = message.events.value(0);
    QStringList lines;
    for (const NotifyEvent &e : message.events)
        lines << oneLine(e.summary());
    auto value = [&](const QString &name) -> std::optional<QString> {
        if (name == QLatin1String("event"))
            return message.test ? QStringLiteral("test")
                   : digest     ? QStringLiteral("digest")
                                : notifyKindWord(first.kind);
        if (name == QLatin1String("subject"))
            return message.subject();
        if (name == QLatin1String("text"))
            return digest         ? message.subject() + QLatin1Char('\n') + lines.join(QLatin1Char('\n'))
                   : message.test ? first.message
                                  : QStringLiteral("Quorvex: ") + lines.value(0);
        if (name == QLatin1String("message"))
            return digest ? lines.join(QLatin1Char('\n')) : first.message;
        if (name == QLatin1String("device"))
            return digest ? QString() : first.device;
        if (name == QLatin1String("address"))
            return digest ? QString() : first.address;
        if (name == QLatin1String("status"))
            return digest ? QString() : first.status;
        if (name == QLatin1String("time"))
            return timeText(digest ? message.events.last().time : first.time);
        if (name == QLatin1String("cause"))
            return digest ? QString() : first.cause;
        if (name == QLatin1String("behind"))
            return QString::number(digest ? 0 : first.unreachableBehind);
        return std::nullopt;
    };
    // One pass over the template, so that a value holding "{device}" is never filled in again.
    QString body;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(bodyTemplate); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        body += bodyTemplate.mid(at, m.capturedStart() - at);
        if (const auto v = value(m.captured(1)))
            body += json ? jsonEscaped(*v) : *v;
        else
            body += m.captured(0);
        at = m.capturedEnd();
    }
    body += bodyTemplate.mid(at);
    return {body.toUtf8(),
            json ? QByteArrayLiteral("application/json") : QByteArrayLiteral("text/plain; charset=utf-8")};
}

QByteArray composeMail(const NotifyChannel &channel, const NotifyMessage &message, const QDateTime &now)
{
    const QByteArray crlf = "\r\n";
    QByteArray mail;
    // RFC 5322 date with a numeric offset, in English whatever the locale.
    mail += "Date: " + QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss ")).toLatin1();
    const int offset = now.offsetFromUtc() / 60;
    mail += QStringLiteral("%1%2%3")
                .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'))
                .toLatin1() +
            crlf;
    mail += "From: " + oneLine(channel.sender).toUtf8() + crlf;
    mail += "To: " + oneLine(channel.recipients.join(QStringLiteral(", "))).toUtf8() + crlf;
    mail += "Subject: " + encodedHeader(message.subject()) + crlf;
    const QString domain = channel.sender.section(QLatin1Char('@'), 1);
    mail += "Message-ID: <" + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '.' +
            QByteArray::number(now.toMSecsSinceEpoch()) + "@" +
            (isHostName(domain) ? domain.toLatin1() : QByteArrayLiteral("quorvex.invalid")) + ">" + crlf;
    mail += "MIME-Version: 1.0" + crlf;
    mail += "Content-Type: text/plain; charset=utf-8" + crlf;
    mail += "Content-Transfer-Encoding: base64" + crlf;
    mail += "X-Quorvex-Event: " +
            (message.test         ? QByteArrayLiteral("test")
             : message.isDigest() ? QByteArrayLiteral("digest")
                                  : notifyKindWord(message.events.value(0).kind).toLatin1()) +
            crlf;
    mail += crlf;
    QString text = message.text();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const QByteArray encoded = text.toUtf8().toBase64();
    for (qsizetype i = 0; i < encoded.size(); i += 76)
        mail += encoded.mid(i, 76) + crlf;
    return mail;
}

} // namespace monitor
