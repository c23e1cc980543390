#pragma once

#include "monitor/NotifyEvent.h"

#include <memory>
#include <optional>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace store {
class Database;
}

namespace monitor {

// One way of telling the administrator away from the desk: an e-mail over SMTP or an HTTP webhook.
// Kept in the table NotifyChannel of the inventory file; the secrets (the SMTP password, the webhook's
// address, which often carries its token, and its extra headers) are sealed at rest with the key of
// the device passwords (platform::SecretBox), and this struct holds them opened.
struct NotifyChannel
{
    enum class Kind
    {
        Email,
        Webhook
    };
    enum class Security
    {
        None,
        StartTls, // plain connection upgraded with STARTTLS; refused when the server cannot
        Tls       // TLS from the first byte (smtps)
    };

    qint64 id = 0; // ChannelID; 0 for a channel not saved yet
    QString name;
    Kind kind = Kind::Email;
    bool enabled = true;
    int events = DefaultNotifyKinds; // NotifyKind bits

    // E-mail.
    QString server;
    int port = 587;
    Security security = Security::StartTls;
    bool selfSigned = false; // accept a certificate no authority of the system vouches for
    QString login;
    QString password;
    QString sender;
    QStringList recipients;

    // Webhook.
    QString url;
    QString headers; // extra headers, one "Name: value" a line
    QString body;    // the body template

    // A stored secret that this user's key cannot open (copied from another machine): it stays as
    // stored until a new one is typed. Set by ChannelStore.
    bool passwordUnreadable = false;
    bool urlUnreadable = false;
    bool headersUnreadable = false;

    bool takes(NotifyKind kind) const { return enabled && (events & int(kind)) != 0; }
    // Why the channel cannot send, in plain words; empty when it can.
    QString problem() const;
    // Where it sends, without any secret: "smtp 127.0.0.1:2525 STARTTLS to a@b", "https://host:port/…".
    QString displayTarget() const;
};

QString securityWord(NotifyChannel::Security security); // "none", "starttls", "tls"
bool securityFromWord(const QString &word, NotifyChannel::Security *security);
QString kindWord(NotifyChannel::Kind kind); // "email", "webhook"

// An address fit for an SMTP envelope and a header: local@domain, without blanks, brackets, commas or
// line breaks (which would let a value write further headers or commands).
bool isMailAddress(const QString &address);
// A host name or address for an SMTP URL: letters, digits, dots and hyphens, or [IPv6].
bool isHostName(const QString &host);
// Parses extra headers ("Name: value" a line, blank lines ignored); false with `problem` on a line that
// is no header or would end the header block.
bool parseHeaders(const QString &text, QList<QPair<QByteArray, QByteArray>> *headers, QString *problem);

// The channels of one inventory file.
class ChannelStore
{
public:
    explicit ChannelStore(std::shared_ptr<store::Database> database);
    // Opens the inventory file (never creates one); null with `error` when it cannot.
    static std::unique_ptr<ChannelStore> open(const QString &fileName, QString *error = nullptr);

    std::shared_ptr<store::Database> database() const { return m_database; }

    // Every channel, ordered by name; empty with `error` when the table cannot be read.
    QList<NotifyChannel> channels(QString *error = nullptr) const;
    std::optional<NotifyChannel> channel(qint64 id) const;
    std::optional<NotifyChannel> channelNamed(const QString &name) const;

    // Inserts a new channel (id 0; its id is set) or updates one; seals the secrets. Refuses a channel
    // whose problem() is not empty, or whose name another channel has.
    bool save(NotifyChannel &channel, QString *error = nullptr);
    // Removes a channel and whatever its outbox still holds.
    bool remove(qint64 id, QString *error = nullptr);

private:
    std::shared_ptr<store::Database> m_database;
};

} // namespace monitor
