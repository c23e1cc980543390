#include "Channels.h"

#include "monitor/NotificationCenter.h"
#include "monitor/NotifyChannels.h"
#include "monitor/NotifyMessage.h"
#include "monitor/NotifySql.h"
#include "store/Database.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QTextStream>

namespace dbtool {

using monitor::NotifyChannel;

namespace {

// The options that take a value, and the switches.
const QStringList ValueOptions = {
    QStringLiteral("--server"), QStringLiteral("--port"),   QStringLiteral("--security"),
    QStringLiteral("--login"),  QStringLiteral("--from"),   QStringLiteral("--to"),
    QStringLiteral("--events"), QStringLiteral("--preset"), QStringLiteral("--body")};
const QStringList Switches = {QStringLiteral("--self-signed"), QStringLiteral("--disabled")};

QString readLine(QIODevice &in)
{
    QByteArray line = in.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

int queuedFor(const monitor::ChannelStore &store, qint64 id)
{
    monitor::NotifySql q(store.database()->handle(), "SELECT count(*) FROM NotifyOutbox WHERE ChannelID = ?",
                         {id});
    return q.next() ? int(q.number(0)) : 0;
}

} // namespace

QString channelsUsage()
{
    return QStringLiteral(
        "       quorvex-db channels FILE list\n"
        "       quorvex-db channels FILE add email NAME --server HOST [--port N]\n"
        "                  [--security none|starttls|tls] [--self-signed] [--login USER]\n"
        "                  --from ADDRESS --to ADDRESS[,ADDRESS...] [--events LIST] [--disabled]\n"
        "       quorvex-db channels FILE add webhook NAME [--preset json|chat] [--body TEMPLATE]\n"
        "                  [--events LIST] [--disabled]\n"
        "       quorvex-db channels FILE remove NAME\n"
        "       quorvex-db channels FILE test NAME");
}

int runChannels(const QStringList &arguments, QIODevice &in, QTextStream &out, QTextStream &err)
{
    auto usage = [&] {
        err << QStringLiteral("usage:\n") << channelsUsage() << Qt::endl;
        return 2;
    };
    auto failed = [&](const QString &why) {
        err << QStringLiteral("quorvex-db: ") << why << Qt::endl;
        return 1;
    };
    // arguments: FILE COMMAND ...
    if (arguments.size() < 2)
        return usage();
    const QString file = arguments[0];
    const QString command = arguments[1];
    QStringList words;
    QHash<QString, QString> options;
    QSet<QString> switches;
    for (int i = 2; i < arguments.size(); ++i) {
        const QString &word = arguments[i];
        if (ValueOptions.contains(word)) {
            if (i + 1 >= arguments.size())
                return usage();
            options.insert(word, arguments[++i]);
        } else if (Switches.contains(word)) {
            switches.insert(word);
        } else if (word.startsWith(QLatin1String("--"))) {
            // Secrets never come as options: say where they go instead.
            if (word == QLatin1String("--password") || word == QLatin1String("--url") ||
                word == QLatin1String("--token") || word == QLatin1String("--header"))
                return failed(QStringLiteral("%1 is read from standard input, never from the command line.")
                                  .arg(word.mid(2)));
            return usage();
        } else {
            words << word;
        }
    }
    if (!QFileInfo(file).isFile())
        return failed(QStringLiteral("%1 does not exist.").arg(file));
    QString error;
    auto store = monitor::ChannelStore::open(file, &error);
    if (!store)
        return failed(QStringLiteral("cannot open %1: %2").arg(file, error));

    if (command == QLatin1String("list")) {
        if (!words.isEmpty())
            return usage();
        const QList<NotifyChannel> channels = store->channels(&error);
        if (!error.isEmpty())
            return failed(QStringLiteral("cannot read the channels of %1: %2").arg(file, error));
        if (channels.isEmpty())
            out << QStringLiteral("%1 has no notification channels.").arg(file) << Qt::endl;
        for (const NotifyChannel &c : channels) {
            QString line = QStringLiteral("%1\t%2\t%3\t%4\t%5")
                               .arg(c.name, monitor::kindWord(c.kind),
                                    c.enabled ? QStringLiteral("on") : QStringLiteral("off"),
                                    monitor::notifyKindWords(c.events), c.displayTarget());
            if (c.kind == NotifyChannel::Kind::Email && !c.login.isEmpty())
                line += QStringLiteral("\tlogin %1, %2")
                            .arg(c.login, c.passwordUnreadable ? QStringLiteral("password under another key")
                                          : c.password.isEmpty() ? QStringLiteral("no password")
                                                                 : QStringLiteral("password set"));
            if (c.kind == NotifyChannel::Kind::Email && c.selfSigned)
                line += QStringLiteral("\tself-signed server");
            if (const int queued = queuedFor(*store, c.id))
                line += QStringLiteral("\t%1 waiting in the outbox").arg(queued);
            out << line << Qt::endl;
        }
        return 0;
    }
    if (command == QLatin1String("remove") || command == QLatin1String("test")) {
        if (words.size() != 1)
            return usage();
        const auto channel = store->channelNamed(words[0]);
        if (!channel)
            return failed(QStringLiteral("%1 has no channel named \"%2\".").arg(file, words[0]));
        if (command == QLatin1String("remove")) {
            if (!store->remove(channel->id, &error))
                return failed(QStringLiteral("cannot remove \"%1\": %2").arg(words[0], error));
            out << QStringLiteral("Removed the channel \"%1\".").arg(channel->name) << Qt::endl;
            return 0;
        }
        if (const QString why = channel->problem(); !why.isEmpty())
            return failed(why);
        out << QStringLiteral("Sending a test message through \"%1\" (%2)...")
                   .arg(channel->name, channel->displayTarget())
            << Qt::endl;
        monitor::sendTestMessage(*channel, {}, [&out, &err](const monitor::SendResult &result) {
            (result.accepted ? out : err) << result.answer << Qt::endl;
            QCoreApplication::exit(result.accepted ? 0 : 1);
        });
        return Pending;
    }
    if (command != QLatin1String("add") || words.size() != 2)
        return usage();

    NotifyChannel c;
    c.name = words[1];
    c.enabled = !switches.contains(QStringLiteral("--disabled"));
    if (options.contains(QStringLiteral("--events")) &&
        !monitor::notifyKindMask(options.value(QStringLiteral("--events")), &c.events))
        return failed(QStringLiteral("--events takes a list of: %1")
                          .arg(monitor::notifyKindWords(monitor::AllNotifyKinds)));
    if (words[0] == QLatin1String("email")) {
        c.kind = NotifyChannel::Kind::Email;
        c.server = options.value(QStringLiteral("--server"));
        c.sender = options.value(QStringLiteral("--from"));
        for (const QString &r :
             options.value(QStringLiteral("--to")).split(QLatin1Char(','), Qt::SkipEmptyParts))
            c.recipients << r.trimmed();
        if (options.contains(QStringLiteral("--security")) &&
            !monitor::securityFromWord(options.value(QStringLiteral("--security")), &c.security))
            return failed(QStringLiteral("--security takes none, starttls or tls."));
        bool ok = true;
        c.port = options.contains(QStringLiteral("--port"))
                     ? options.value(QStringLiteral("--port")).toInt(&ok)
                 : c.security == NotifyChannel::Security::Tls  ? 465
                 : c.security == NotifyChannel::Security::None ? 25
                                                               : 587;
        if (!ok)
            return failed(QStringLiteral("--port takes a number from 1 to 65535."));
        c.selfSigned = switches.contains(QStringLiteral("--self-signed"));
        c.login = options.value(QStringLiteral("--login"));
        if (!c.login.isEmpty())
            c.password = readLine(in);
    } else if (words[0] == QLatin1String("webhook")) {
        c.kind = NotifyChannel::Kind::Webhook;
        const QString preset = options.value(QStringLiteral("--preset"), QStringLiteral("json"));
        if (preset != QLatin1String("json") && preset != QLatin1String("chat"))
            return failed(QStringLiteral("--preset takes json or chat."));
        c.body = options.contains(QStringLiteral("--body"))
                     ? options.value(QStringLiteral("--body"))
                     : monitor::webhookPresetBody(preset == QLatin1String("chat")
                                                      ? monitor::WebhookPreset::ChatText
                                                      : monitor::WebhookPreset::Json);
        c.url = readLine(in).trimmed();
        QStringList headers;
        while (!in.atEnd())
            headers << readLine(in);
        c.headers = headers.join(QLatin1Char('\n')).trimmed();
    } else {
        return usage();
    }
    if (!store->save(c, &error))
        return failed(QStringLiteral("cannot add \"%1\": %2").arg(c.name, error));
    out << QStringLiteral("Added the %1 channel \"%2\" (%3).")
               .arg(c.kind == NotifyChannel::Kind::Email ? QStringLiteral("e-mail")
                                                         : QStringLiteral("webhook"),
                    c.name, c.displayTarget())
        << Qt::endl;
    return 0;
}

} // namespace dbtool
