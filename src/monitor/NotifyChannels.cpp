#include "NotifyChannels.h"

#include "monitor/NotifySql.h"
#include "platform/SecretBox.h"
#include "store/Database.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>

namespace monitor {

namespace {

const QString PasswordPurpose = QStringLiteral("NotifyChannel.Password");
const QString UrlPurpose = QStringLiteral("NotifyChannel.Url");
const QString HeadersPurpose = QStringLiteral("NotifyChannel.Headers");

const char SelectColumns[] =
    "SELECT ChannelID, ChannelName, Kind, Enabled, Events, Server, Port, Security, SelfSigned, Login, "
    "Password, Sender, Recipients, Url, Headers, Body FROM NotifyChannel ";

// Opens a sealed column; a value sealed under another key stays unread and is marked.
QString openSecret(const QString &stored, const QString &purpose, bool *unreadable)
{
    QString text;
    *unreadable =
        platform::SecretBox::open(stored, purpose, &text) == platform::SecretBox::Opened::Unreadable;
    return text;
}

NotifyChannel readChannel(const NotifySql &q)
{
    NotifyChannel c;
    c.id = q.number(0);
    c.name = q.text(1);
    c.kind =
        q.text(2) == QLatin1String("webhook") ? NotifyChannel::Kind::Webhook : NotifyChannel::Kind::Email;
    c.enabled = q.number(3) != 0;
    c.events = int(q.number(4));
    c.server = q.text(5);
    c.port = q.isNull(6) ? 0 : int(q.number(6));
    securityFromWord(q.text(7), &c.security);
    c.selfSigned = q.number(8) != 0;
    c.login = q.text(9);
    c.password = openSecret(q.text(10), PasswordPurpose, &c.passwordUnreadable);
    c.sender = q.text(11);
    c.recipients = q.text(12).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (QString &r : c.recipients)
        r = r.trimmed();
    c.url = openSecret(q.text(13), UrlPurpose, &c.urlUnreadable);
    c.headers = openSecret(q.text(14), HeadersPurpose, &c.headersUnreadable);
    c.body = q.text(15);
    return c;
}

// The value to store for a secret: sealed anew, or the stored one kept when it could not be opened
// and nothing new was typed.
bool sealedValue(sqlite3 *db, qint64 id, const char *column, const QString &plain, bool unreadable,
                 const QString &purpose, QVariant *value, QString *error)
{
    if (plain.isEmpty()) {
        if (unreadable && id != 0) {
            const QByteArray sql =
                QByteArray("SELECT ") + column + QByteArray(" FROM NotifyChannel WHERE ChannelID = ?");
            NotifySql q(db, sql.constData(), {id});
            *value = q.next() ? QVariant(q.text(0)) : QVariant();
            return true;
        }
        *value = QVariant();
        return true;
    }
    QString sealed;
    if (!platform::SecretBox::seal(plain, purpose, &sealed, error))
        return false;
    *value = sealed;
    return true;
}

} // namespace

QString securityWord(NotifyChannel::Security security)
{
    switch (security) {
    case NotifyChannel::Security::None:
        return QStringLiteral("none");
    case NotifyChannel::Security::StartTls:
        return QStringLiteral("starttls");
    case NotifyChannel::Security::Tls:
        return QStringLiteral("tls");
    }
    return {};
}

bool securityFromWord(const QString &word, NotifyChannel::Security *security)
{
    for (const auto s :
         {NotifyChannel::Security::None, NotifyChannel::Security::StartTls, NotifyChannel::Security::Tls}) {
        if (word.compare(securityWord(s), Qt::CaseInsensitive) == 0) {
            *security = s;
            return true;
        }
    }
    return false;
}

QString kindWord(NotifyChannel::Kind kind)
{
    return kind == NotifyChannel::Kind::Webhook ? QStringLiteral("webhook") : QStringLiteral("email");
}

bool isMailAddress(const QString &address)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[^\\s<>,;:\"()\\[\\]\\\\@]+@[^\\s<>,;:\"()\\[\\]\\\\@]+$"));
    return address.size() <= 254 && pattern.match(address).hasMatch();
}

bool isHostName(const QString &host)
{
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        return QHostAddress(host.mid(1, host.size() - 2)).protocol() == QAbstractSocket::IPv6Protocol;
    static const QRegularExpression pattern(
        QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]{0,252}[A-Za-z0-9])?$"));
    return pattern.match(host).hasMatch();
}

bool parseHeaders(const QString &text, QList<QPair<QByteArray, QByteArray>> *headers, QString *problem)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9!#$%&'*+.^_`|~-]+$"));
    QList<QPair<QByteArray, QByteArray>> result;
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = colon > 0 ? line.left(colon).trimmed() : QString();
        if (!name.match(key).hasMatch()) {
            if (problem)
                *problem =
                    QStringLiteral("Extra header line %1 is not of the form \"Name: value\".").arg(i + 1);
            return false;
        }
        const QString value = line.mid(colon + 1).trimmed();
        for (const QChar ch : value) {
            if (ch.unicode() < 0x20 && ch != QLatin1Char('\t')) {
                if (problem)
                    *problem = QStringLiteral("Extra header line %1 holds a control character.").arg(i + 1);
                return false;
            }
        }
        result.append({key.toLatin1(), value.toUtf8()});
    }
    *headers = result;
    return true;
}

QString NotifyChannel::problem() const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("The channel needs a name.");
    if (name.size() > 50)
        return QStringLiteral("A channel's name has at most 50 characters.");
    if (kind == Kind::Email) {
        if (!isHostName(server))
            return QStringLiteral("The SMTP server \"%1\" is not a host name or address.").arg(server);
        if (port < 1 || port > 65535)
            return QStringLiteral("The SMTP port must be a number from 1 to 65535.");
        if (!isMailAddress(sender))
            return QStringLiteral("The sender \"%1\" is not an e-mail address.").arg(sender);
        if (recipients.isEmpty())
            return QStringLiteral("The channel needs at least one recipient.");
        for (const QString &r : recipients)
            if (!isMailAddress(r))
                return QStringLiteral("The recipient \"%1\" is not an e-mail address.").arg(r);
        // A password over a plain connection could be read by anyone on the way.
        if (security == Security::None && !login.isEmpty())
            return QStringLiteral(
                "A login is sent only over an encrypted connection: choose STARTTLS or TLS.");
        return {};
    }
    if (urlUnreadable && url.isEmpty())
        return {};
    const QUrl address(url, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty() ||
        (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")))
        return QStringLiteral("The webhook address must be an http:// or https:// URL.");
    if (!address.userInfo().isEmpty())
        return QStringLiteral(
            "Put a webhook's login into an extra header (Authorization), not into its URL.");
    QList<QPair<QByteArray, QByteArray>> parsed;
    QString why;
    if (!parseHeaders(headers, &parsed, &why))
        return why;
    if (body.trimmed().isEmpty())
        return QStringLiteral("The webhook needs a body.");
    return {};
}

QString NotifyChannel::displayTarget() const
{
    if (kind == Kind::Email) {
        const QString security_ = security == Security::StartTls ? QStringLiteral("STARTTLS")
                                  : security == Security::Tls    ? QStringLiteral("TLS")
                                                                 : QStringLiteral("plain");
        return QStringLiteral("smtp %1:%2 %3 to %4")
            .arg(server)
            .arg(port)
            .arg(security_, recipients.join(QStringLiteral(", ")));
    }
    if (urlUnreadable)
        return QStringLiteral("(address saved under another key)");
    // The path and query of a webhook often are its token: only the server is shown.
    const QUrl address(url);
    QString shown = address.scheme() + QStringLiteral("://") + address.host();
    if (address.port() > 0)
        shown += QLatin1Char(':') + QString::number(address.port());
    return shown + QStringLiteral("/\u2026");
}

ChannelStore::ChannelStore(std::shared_ptr<store::Database> database) : m_database(std::move(database)) {}

std::unique_ptr<ChannelStore> ChannelStore::open(const QString &fileName, QString *error)
{
    store::StoreError storeError;
    auto database = store::Database::open(fileName, &storeError);
    if (!database) {
        if (error)
            *error =
                storeError.text.isEmpty() ? QStringLiteral("cannot open %1").arg(fileName) : storeError.text;
        return nullptr;
    }
    return std::make_unique<ChannelStore>(database);
}

QList<NotifyChannel> ChannelStore::channels(QString *error) const
{
    QList<NotifyChannel> list;
    const QByteArray sql = QByteArray(SelectColumns) + "ORDER BY ChannelName";
    NotifySql q(m_database->handle(), sql.constData());
    while (q.next())
        list << readChannel(q);
    if (error)
        *error = q.error();
    return list;
}

std::optional<NotifyChannel> ChannelStore::channel(qint64 id) const
{
    const QByteArray sql = QByteArray(SelectColumns) + "WHERE ChannelID = ?";
    NotifySql q(m_database->handle(), sql.constData(), {id});
    if (q.next())
        return readChannel(q);
    return std::nullopt;
}

std::optional<NotifyChannel> ChannelStore::channelNamed(const QString &name) const
{
    const QByteArray sql = QByteArray(SelectColumns) + "WHERE ChannelName = ?";
    NotifySql q(m_database->handle(), sql.constData(), {name});
    if (q.next())
        return readChannel(q);
    return std::nullopt;
}

bool ChannelStore::save(NotifyChannel &channel, QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    channel.name = channel.name.trimmed();
    if (const QString why = channel.problem(); !why.isEmpty())
        return fail(why);
    if (auto other = channelNamed(channel.name); other && other->id != channel.id)
        return fail(QStringLiteral("Another channel is named \"%1\".").arg(channel.name));
    sqlite3 *db = m_database->handle();
    const bool email = channel.kind == NotifyChannel::Kind::Email;
    QVariant password, url, headers;
    QString why;
    if (!sealedValue(db, channel.id, "Password", email ? channel.password : QString(),
                     email && channel.passwordUnreadable, PasswordPurpose, &password, &why) ||
        !sealedValue(db, channel.id, "Url", email ? QString() : channel.url, !email && channel.urlUnreadable,
                     UrlPurpose, &url, &why) ||
        !sealedValue(db, channel.id, "Headers", email ? QString() : channel.headers,
                     !email && channel.headersUnreadable, HeadersPurpose, &headers, &why))
        return fail(why);
    const QVariantList values = {
        channel.name,
        kindWord(channel.kind),
        channel.enabled ? 1 : 0,
        channel.events & AllNotifyKinds,
        email ? QVariant(channel.server) : QVariant(),
        email ? QVariant(channel.port) : QVariant(),
        email ? QVariant(securityWord(channel.security)) : QVariant(),
        email && channel.selfSigned ? 1 : 0,
        email && !channel.login.isEmpty() ? QVariant(channel.login) : QVariant(),
        password,
        email ? QVariant(channel.sender) : QVariant(),
        email ? QVariant(channel.recipients.join(QLatin1Char(','))) : QVariant(),
        url,
        headers,
        email ? QVariant() : QVariant(channel.body),
    };
    if (channel.id == 0) {
        NotifySql q(db,
                    "INSERT INTO NotifyChannel (ChannelName, Kind, Enabled, Events, Server, Port, Security, "
                    "SelfSigned, Login, Password, Sender, Recipients, Url, Headers, Body) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                    values);
        if (!q.run())
            return fail(q.error());
        channel.id = sqlite3_last_insert_rowid(db);
    } else {
        QVariantList withId = values;
        withId << channel.id;
        NotifySql q(
            db,
            "UPDATE NotifyChannel SET ChannelName = ?, Kind = ?, Enabled = ?, Events = ?, Server = ?, "
            "Port = ?, Security = ?, SelfSigned = ?, Login = ?, Password = ?, Sender = ?, "
            "Recipients = ?, Url = ?, Headers = ?, Body = ? WHERE ChannelID = ?",
            withId);
        if (!q.run())
            return fail(q.error());
    }
    m_database->noteWrite();
    return true;
}

bool ChannelStore::remove(qint64 id, QString *error)
{
    m_database->commitHeldWrites(); // the removal is one transaction of its own
    sqlite3 *db = m_database->handle();
    NotifySql begin(db, "BEGIN IMMEDIATE");
    NotifySql outbox(db, "DELETE FROM NotifyOutbox WHERE ChannelID = ?", {id});
    NotifySql channel(db, "DELETE FROM NotifyChannel WHERE ChannelID = ?", {id});
    if (!begin.run() || !outbox.run() || !channel.run()) {
        const QString why = !begin.ok() ? begin.error() : !outbox.ok() ? outbox.error() : channel.error();
        NotifySql(db, "ROLLBACK").run();
        if (error)
            *error = why;
        return false;
    }
    NotifySql commit(db, "COMMIT");
    if (!commit.run()) {
        NotifySql(db, "ROLLBACK").run();
        if (error)
            *error = commit.error();
        return false;
    }
    m_database->noteWrite();
    return true;
}

} // namespace monitor
