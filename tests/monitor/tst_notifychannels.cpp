#include "dbtool/DbTool.h"
#include "FtpServers.h"
#include "monitor/MonitorWatch.h"
#include "monitor/NotificationCenter.h"
#include "monitor/NotifyChannels.h"
#include "monitor/NotifyMessage.h"
#include "monitor/NotifySql.h"
#include "NotifyServers.h"
#include "store/Database.h"
#include "store/Schema.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <sqlite3.h>

using monitor::NotificationCenter;
using monitor::NotifyChannel;
using monitor::NotifyEvent;
using monitor::NotifyKind;
using testsupport::HttpServer;
using testsupport::SmtpServer;

namespace {

QStringList g_log;

void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_log << text;
}

// A received e-mail taken apart: its headers (unfolded, encoded words decoded) and its decoded body.
struct Mail
{
    QHash<QString, QString> headers;
    QString body;
};

QString decodeWords(QString value)
{
    static const QRegularExpression word(QStringLiteral("=\\?UTF-8\\?B\\?([A-Za-z0-9+/=]*)\\?=\\s*"));
    QString out;
    qsizetype at = 0;
    for (auto it = word.globalMatch(value); it.hasNext();) {
        const auto m = it.next();
        out += value.mid(at, m.capturedStart() - at);
        out += QString::fromUtf8(QByteArray::fromBase64(m.captured(1).toLatin1()));
        at = m.capturedEnd();
    }
    return out + value.mid(at);
}

Mail parseMail(const QByteArray &content)
{
    Mail mail;
    const qsizetype split = content.indexOf("\r\n\r\n");
    QString head = QString::fromUtf8(content.left(split));
    head.replace(QStringLiteral("\r\n "), QStringLiteral(" "));
    for (const QString &line : head.split(QStringLiteral("\r\n"))) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        mail.headers.insert(line.left(colon).toLower(), decodeWords(line.mid(colon + 1).trimmed()));
    }
    mail.body = QString::fromUtf8(QByteArray::fromBase64(content.mid(split + 4)));
    return mail;
}

NotifyEvent deviceEvent(const QString &name, NotifyKind kind = NotifyKind::Down)
{
    NotifyEvent e;
    e.kind = kind;
    e.device = name;
    e.address = QStringLiteral("127.0.0.10");
    e.status = kind == NotifyKind::Down ? QStringLiteral("Dead") : QStringLiteral("Alive");
    e.message = QStringLiteral("Device Error -> 127.0.0.10 10:00:0013.12.2026");
    e.time = QDateTime::currentDateTime();
    return e;
}

NotificationCenter::Rules quickRules()
{
    NotificationCenter::Rules rules;
    rules.firstRetryMs = 60'000;
    rules.timeouts = {5000, 10000};
    return rules;
}

} // namespace

// The notification channels against real servers on loopback ports: an SMTP server with STARTTLS, TLS
// and AUTH, an HTTP server for webhooks, servers that refuse, are down, or never answer.
class TestNotifyChannels : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_config;
    const QString m_password = QStringLiteral("pa55-Wörd!");
    const QString m_token = QStringLiteral("tok-7f3a9c1e");

    std::unique_ptr<monitor::ChannelStore> m_store;

    monitor::ChannelStore &store()
    {
        if (!m_store)
            m_store = monitor::ChannelStore::open(QStringLiteral("quorvex.dat"));
        return *m_store;
    }

    NotifyChannel emailChannel(const SmtpServer &server, NotifyChannel::Security security, bool login = true)
    {
        NotifyChannel c;
        c.name = QStringLiteral("admins");
        c.kind = NotifyChannel::Kind::Email;
        c.server = QStringLiteral("127.0.0.1");
        c.port = server.port();
        c.security = security;
        c.selfSigned = true;
        if (login) {
            c.login = QStringLiteral("alice");
            c.password = m_password;
        }
        c.sender = QStringLiteral("monitor@example.com");
        c.recipients = {QStringLiteral("dana@example.com"), QStringLiteral("luis@example.com")};
        return c;
    }

    NotifyChannel webhookChannel(const QString &url, const QString &name = QStringLiteral("chat"))
    {
        NotifyChannel c;
        c.name = name;
        c.kind = NotifyChannel::Kind::Webhook;
        c.url = url + QStringLiteral("?token=") + m_token;
        c.headers = QStringLiteral("Authorization: Bearer %1\nX-Site: Headquarters").arg(m_token);
        c.body = monitor::webhookPresetBody(monitor::WebhookPreset::Json);
        return c;
    }

    NotifyChannel saved(NotifyChannel c)
    {
        QString error;
        if (!store().save(c, &error))
            qWarning("save: %s", qPrintable(error));
        return c;
    }

    // Every outbox row as text, for the secrets checks.
    QString outboxText()
    {
        monitor::NotifySql q(
            store().database()->handle(),
            "SELECT MessageID, ChannelID, Attempts, Digest, Event, LastAnswer FROM NotifyOutbox");
        QString text;
        while (q.next())
            for (int i = 0; i < 6; ++i)
                text += q.text(i) + QLatin1Char('|');
        return text;
    }

    void verifyNoSecret(const QString &where, const QString &text)
    {
        for (const QString &secret : {m_password, m_token})
            QVERIFY2(!text.contains(secret), qPrintable(where + QStringLiteral(" shows a secret: ") + text));
    }

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(dbtool::createEmpty(QStringLiteral("quorvex.dat"), false));
        g_log.clear();
        qInstallMessageHandler(captureLog);
    }

    void cleanup()
    {
        qInstallMessageHandler(nullptr);
        // Everything the program said while the test ran, and the error log, are free of secrets.
        verifyNoSecret(QStringLiteral("the log"), g_log.join(QLatin1Char('\n')));
        verifyNoSecret(QStringLiteral("ERRLOG.LOG"), testsupport::readLatin1(QStringLiteral("ERRLOG.LOG")));
        m_store.reset();
        m_folder.reset();
    }

    void olderFilesGainTheTablesOnOpen()
    {
        // A file of schema version 2: the four inventory tables and nothing of the channels.
        QVERIFY(dbtool::fillDemo(QStringLiteral("quorvex.dat")));
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open("quorvex.dat", &db), SQLITE_OK);
        sqlite3_stmt *count = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db, "SELECT count(*) FROM Domain1", -1, &count, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_step(count), SQLITE_ROW);
        const int devices = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
        QVERIFY(devices > 0);
        QCOMPARE(sqlite3_exec(db,
                              "DROP TABLE NotifyChannel; DROP TABLE NotifyOutbox; PRAGMA user_version = 2;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(db);

        NotifyChannel c = webhookChannel(QStringLiteral("http://127.0.0.1:9/hook"));
        QString error;
        QVERIFY2(store().save(c, &error), qPrintable(error));
        QCOMPARE(store().channels().size(), 1);

        QCOMPARE(sqlite3_open("quorvex.dat", &db), SQLITE_OK);
        sqlite3_stmt *q = nullptr;
        QCOMPARE(sqlite3_prepare_v2(db,
                                    "SELECT (SELECT user_version FROM pragma_user_version), "
                                    "(SELECT count(*) FROM Domain1), (SELECT count(*) FROM NotifyOutbox)",
                                    -1, &q, nullptr),
                 SQLITE_OK);
        QCOMPARE(sqlite3_step(q), SQLITE_ROW);
        QCOMPARE(sqlite3_column_int(q, 0), store::SchemaVersion);
        QCOMPARE(sqlite3_column_int(q, 1), devices);
        QCOMPARE(sqlite3_column_int(q, 2), 0);
        sqlite3_finalize(q);
        sqlite3_close(db);
        // The inventory check still finds a complete file.
        QCOMPARE(dbtool::check(QStringLiteral("quorvex.dat")), QStringList());
    }

    void secretsAreSealedAtRest()
    {
        SmtpServer::Options options;
        options.port = 2525;
        SmtpServer server(options);
        NotifyChannel mail = saved(emailChannel(server, NotifyChannel::Security::StartTls));
        NotifyChannel hook = saved(webhookChannel(QStringLiteral("https://hooks.example.com/services/T0")));
        QVERIFY(mail.id > 0 && hook.id > 0);

        QFile file(QStringLiteral("quorvex.dat"));
        store::Database::checkpointAll();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains(m_password.toUtf8()));
        QVERIFY(!bytes.contains(m_token.toUtf8()));
        QVERIFY(!bytes.contains("hooks.example.com"));

        // Read back opened, under this user's key.
        const auto back = store().channel(mail.id);
        QVERIFY(back);
        QCOMPARE(back->password, m_password);
        QCOMPARE(store().channel(hook.id)->url, hook.url);
        QCOMPARE(store().channel(hook.id)->headers, hook.headers);

        // Under another user's key the secrets stay as stored and the channel still saves.
        QTemporaryDir other;
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(other.path()));
        auto foreign = store().channel(mail.id);
        QVERIFY(foreign->passwordUnreadable);
        QVERIFY(foreign->password.isEmpty());
        foreign->recipients = {QStringLiteral("ops@example.com")};
        QVERIFY(store().save(*foreign));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        QCOMPARE(store().channel(mail.id)->password, m_password);
        QCOMPARE(store().channel(mail.id)->recipients, QStringList{QStringLiteral("ops@example.com")});
    }

    void valuesThatWouldWriteHeadersAreRefused_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::newRow("recipient with a line break") << "to"
                                                     << "a@example.com\r\nBcc: x@example.com";
        QTest::newRow("sender with a bracket") << "from"
                                               << "a@example.com> SIZE=1";
        QTest::newRow("server with a path") << "server"
                                            << "127.0.0.1/evil";
        QTest::newRow("header with a line break") << "header"
                                                  << "X-A: 1\r\n\r\nbody";
        QTest::newRow("header without a name") << "header"
                                               << ": value";
        QTest::newRow("webhook to another scheme") << "url"
                                                   << "file:///etc/passwd";
        QTest::newRow("login over a plain connection") << "plain-login"
                                                       << "";
    }
    void valuesThatWouldWriteHeadersAreRefused()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        SmtpServer::Options options;
        options.port = 2525;
        SmtpServer server(options);
        NotifyChannel c = field == QLatin1String("header") || field == QLatin1String("url")
                              ? webhookChannel(QStringLiteral("http://127.0.0.1:9/hook"))
                              : emailChannel(server, NotifyChannel::Security::StartTls);
        if (field == QLatin1String("to"))
            c.recipients = {value};
        else if (field == QLatin1String("from"))
            c.sender = value;
        else if (field == QLatin1String("server"))
            c.server = value;
        else if (field == QLatin1String("header"))
            c.headers = value;
        else if (field == QLatin1String("url"))
            c.url = value;
        else
            c.security = NotifyChannel::Security::None;
        QVERIFY(!c.problem().isEmpty());
        QString error;
        QVERIFY(!store().save(c, &error));
        QCOMPARE(error, c.problem());
        QVERIFY(store().channels().isEmpty());
    }

    void mailReachesTheServer_data()
    {
        QTest::addColumn<int>("security");
        QTest::addColumn<QString>("mechanism");
        QTest::newRow("STARTTLS, AUTH LOGIN") << int(SmtpServer::Options::StartTls) << "LOGIN";
        QTest::newRow("STARTTLS, AUTH PLAIN") << int(SmtpServer::Options::StartTls) << "PLAIN";
        QTest::newRow("implicit TLS, AUTH PLAIN") << int(SmtpServer::Options::Tls) << "PLAIN";
        QTest::newRow("plain, no login") << int(SmtpServer::Options::Plain) << "";
    }
    void mailReachesTheServer()
    {
        QFETCH(int, security);
        QFETCH(QString, mechanism);
        SmtpServer::Options options;
        options.security = SmtpServer::Options::Security(security);
        options.mechanism = mechanism;
        SmtpServer server(options);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        const auto channelSecurity = security == SmtpServer::Options::StartTls
                                         ? NotifyChannel::Security::StartTls
                                     : security == SmtpServer::Options::Tls ? NotifyChannel::Security::Tls
                                                                            : NotifyChannel::Security::None;
        saved(emailChannel(server, channelSecurity, !mechanism.isEmpty()));

        NotificationCenter center;
        center.setRules(quickRules());
        QSignalSpy delivered(&center, &NotificationCenter::delivered);
        QSignalSpy failed(&center, &NotificationCenter::attemptFailed);
        const QString name = QStringLiteral("Zürich \"core\" router");
        center.post(deviceEvent(name));
        QTRY_COMPARE_WITH_TIMEOUT(delivered.size() + failed.size(), 1, 20000);
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));
        QVERIFY2(delivered[0][1].toString().contains(QLatin1String("250")),
                 qPrintable(delivered[0][1].toString()));
        QCOMPARE(center.queued(), 0);

        const auto messages = server.messages();
        QCOMPARE(messages.size(), 1);
        const QJsonObject envelope = messages[0].envelope;
        QCOMPARE(envelope.value(QLatin1String("from")).toString(), QStringLiteral("monitor@example.com"));
        QCOMPARE(envelope.value(QLatin1String("to")).toArray().size(), 2);
        QCOMPARE(envelope.value(QLatin1String("tls")).toBool(), security != SmtpServer::Options::Plain);
        QCOMPARE(envelope.value(QLatin1String("mechanism")).toString(), mechanism);
        const Mail mail = parseMail(messages[0].content);
        QCOMPARE(mail.headers.value(QStringLiteral("from")), QStringLiteral("monitor@example.com"));
        QCOMPARE(mail.headers.value(QStringLiteral("to")),
                 QStringLiteral("dana@example.com, luis@example.com"));
        QCOMPARE(mail.headers.value(QStringLiteral("subject")),
                 QStringLiteral("Quorvex: Zürich \"core\" router (127.0.0.10) is Dead"));
        QCOMPARE(mail.headers.value(QStringLiteral("x-quorvex-event")), QStringLiteral("down"));
        QVERIFY(mail.headers.contains(QStringLiteral("date")));
        QVERIFY(mail.headers.value(QStringLiteral("message-id")).endsWith(QLatin1String("@example.com>")));
        QVERIFY2(mail.body.contains(QStringLiteral("Device: ") + name), qPrintable(mail.body));
        QVERIFY(mail.body.contains(QLatin1String("Address: 127.0.0.10")));
        QVERIFY(mail.body.contains(QLatin1String("Message: Device Error -> 127.0.0.10")));
        QVERIFY(!mail.body.contains(QLatin1Char('\r')) || mail.body.contains(QLatin1String("\r\n")));
        verifyNoSecret(QStringLiteral("the mail"), QString::fromUtf8(messages[0].content));
    }

    void refusalsAreToldAndKept_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("answer");
        QTest::newRow("recipient refused") << "refuse"
                                           << "550 5.7.1 Relaying denied";
        QTest::newRow("wrong password") << "password"
                                        << "refused the login";
        QTest::newRow("certificate not trusted") << "certificate"
                                                 << "not trusted";
        QTest::newRow("no STARTTLS offered") << "plain"
                                             << "does not offer STARTTLS";
        QTest::newRow("webhook answers 403") << "http403"
                                             << "HTTP 403";
    }
    void refusalsAreToldAndKept()
    {
        QFETCH(QString, server);
        QFETCH(QString, answer);
        SmtpServer::Options options;
        options.refuse = server == QLatin1String("refuse");
        if (server == QLatin1String("plain")) {
            options.security = SmtpServer::Options::Plain;
            options.mechanism.clear();
        }
        SmtpServer smtp(options);
        HttpServer http(403);
        QString error;
        QVERIFY2(server == QLatin1String("http403") ? http.start(&error) : smtp.start(&error),
                 qPrintable(error));
        NotifyChannel c = server == QLatin1String("http403")
                              ? webhookChannel(http.url())
                              : emailChannel(smtp, NotifyChannel::Security::StartTls);
        if (server == QLatin1String("password"))
            c.password = QStringLiteral("wrong");
        if (server == QLatin1String("certificate"))
            c.selfSigned = false;
        c = saved(c);

        // "Send test" tells the answer in plain words.
        QString tested;
        bool accepted = true;
        NotificationCenter center;
        center.setRules(quickRules());
        center.sendTest(c, [&](const monitor::SendResult &result) {
            tested = result.answer;
            accepted = result.accepted;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!tested.isEmpty(), 20000);
        QVERIFY(!accepted);
        QVERIFY2(tested.contains(answer), qPrintable(tested));

        // An event waits in the outbox for the next try, a minute on.
        QSignalSpy failed(&center, &NotificationCenter::attemptFailed);
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        center.post(deviceEvent(QStringLiteral("db-server")));
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(failed[0][1].toString().contains(answer), qPrintable(failed[0][1].toString()));
        monitor::NotifySql q(store().database()->handle(),
                             "SELECT Attempts, NextAttempt, LastAnswer FROM NotifyOutbox");
        QVERIFY(q.next());
        QCOMPARE(q.number(0), 1);
        QVERIFY(q.number(1) >= before + 60'000);
        QVERIFY(q.number(1) <= QDateTime::currentMSecsSinceEpoch() + 60'000);
        QCOMPARE(q.text(2), failed[0][1].toString());
        QVERIFY(!q.next());
        QCOMPARE(smtp.messages().size(), 0);
        verifyNoSecret(QStringLiteral("the outbox"), outboxText());
    }

    void outboxWaitsForAServerThatIsDown()
    {
        // Nothing listens on the port yet.
        SmtpServer::Options options;
        options.port = testsupport::freeLoopbackPort();
        SmtpServer server(options);
        saved(emailChannel(server, NotifyChannel::Security::StartTls));
        auto rules = quickRules();
        rules.firstRetryMs = 150;
        rules.longestRetryMs = 600;
        {
            NotificationCenter center;
            center.setRules(rules);
            QSignalSpy failed(&center, &NotificationCenter::attemptFailed);
            center.post(deviceEvent(QStringLiteral("mail-server")));
            center.post(deviceEvent(QStringLiteral("mail-server"), NotifyKind::Up));
            // Tries again after 150 ms, then 300, then 600, and no longer waits than that.
            QTRY_VERIFY_WITH_TIMEOUT(failed.size() >= 8, 20000);
            QVERIFY2(failed[0][1].toString().contains(QLatin1String("connection was refused")),
                     qPrintable(failed[0][1].toString()));
            monitor::NotifySql q(store().database()->handle(),
                                 "SELECT Attempts, NextAttempt - ? FROM NotifyOutbox ORDER BY MessageID",
                                 {QDateTime::currentMSecsSinceEpoch()});
            QVERIFY(q.next());
            QVERIFY(q.number(0) >= 4);
            QVERIFY2(q.number(1) <= 600, qPrintable(QString::number(q.number(1))));
            QCOMPARE(center.queued(), 2);
        } // the program ends with both messages unsent

        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        NotificationCenter restarted;
        restarted.setRules(rules);
        QTRY_COMPARE_WITH_TIMEOUT(server.messages().size(), 2, 20000);
        QTRY_COMPARE(restarted.queued(), 0);
        // In the order they happened.
        QCOMPARE(parseMail(server.messages()[0].content).headers.value(QStringLiteral("x-quorvex-event")),
                 QStringLiteral("down"));
        QCOMPARE(parseMail(server.messages()[1].content).headers.value(QStringLiteral("x-quorvex-event")),
                 QStringLiteral("up"));
    }

    void messagesTooOldAreDroppedWithALogLine()
    {
        NotifyChannel c = saved(
            webhookChannel(QStringLiteral("http://127.0.0.1:%1/hook").arg(testsupport::freeLoopbackPort())));
        auto rules = quickRules();
        rules.firstRetryMs = 100;
        rules.lifetimeMs = 700;
        NotificationCenter center;
        center.setRules(rules);
        QSignalSpy dropped(&center, &NotificationCenter::dropped);
        center.post(deviceEvent(QStringLiteral("printer-lobby")));
        QTRY_COMPARE_WITH_TIMEOUT(dropped.size(), 1, 20000);
        QCOMPARE(center.queued(), 0);
        const QStringList lines = dropped[0][0].toStringList();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0].contains(QLatin1String("\"chat\"")) &&
                     lines[0].contains(QLatin1String("printer-lobby")) &&
                     lines[0].contains(QLatin1String("connection was refused")),
                 qPrintable(lines[0]));
        // ERRLOG.LOG holds that one line, as a quoted field.
        const QString log = testsupport::readLatin1(QStringLiteral("ERRLOG.LOG"));
        QCOMPARE(log.count(QStringLiteral("\r\n")), 1);
        QVERIFY2(log.startsWith(QLatin1String("\"Error: Notification to channel \"\"chat\"\" dropped")),
                 qPrintable(log));
        Q_UNUSED(c);
    }

    void webhookCarriesTheEventEscaped()
    {
        HttpServer http;
        QString error;
        QVERIFY2(http.start(&error), qPrintable(error));
        saved(webhookChannel(http.url()));
        NotifyChannel plain = webhookChannel(http.url(QStringLiteral("/plain")), QStringLiteral("plain"));
        plain.body = QStringLiteral("{device} is {status}\n{message}");
        saved(plain);

        NotificationCenter center;
        center.setRules(quickRules());
        monitor::MonitorWatch watch;
        center.follow(&watch);
        const QString name = QStringLiteral("Rack \"B\"\nRouter\\ Zürich 北京 ✓");
        watch.runStateChanged(true);
        watch.deviceTested(name, QStringLiteral("127.0.0.3"), QStringLiteral("Dead"),
                           QStringLiteral("Device Error -> \"x\""));
        watch.deviceTested(name, QStringLiteral("127.0.0.3"), QStringLiteral("Alive"),
                           QStringLiteral("Success -> 1 ms"));
        QTRY_COMPARE_WITH_TIMEOUT(http.requests().size(), 4, 20000);
        QTRY_COMPARE(center.queued(), 0);

        QList<QJsonObject> json, text;
        for (const QJsonObject &r : http.requests())
            (r.value(QLatin1String("path")).toString().startsWith(QLatin1String("/hook")) ? json : text) << r;
        QCOMPARE(json.size(), 2);
        for (const QJsonObject &r : json) {
            QCOMPARE(r.value(QLatin1String("method")).toString(), QStringLiteral("POST"));
            QCOMPARE(r.value(QLatin1String("path")).toString(), QStringLiteral("/hook?token=") + m_token);
            const QJsonObject headers = r.value(QLatin1String("headers")).toObject();
            QCOMPARE(headers.value(QLatin1String("Authorization")).toString(),
                     QStringLiteral("Bearer ") + m_token);
            QCOMPARE(headers.value(QLatin1String("X-Site")).toString(), QStringLiteral("Headquarters"));
            QCOMPARE(headers.value(QLatin1String("Content-Type")).toString(),
                     QStringLiteral("application/json"));
        }
        QJsonParseError parseError;
        const QJsonObject down =
            QJsonDocument::fromJson(json[0].value(QLatin1String("body")).toString().toUtf8(), &parseError)
                .object();
        QCOMPARE(parseError.error, QJsonParseError::NoError);
        QCOMPARE(down.value(QLatin1String("event")).toString(), QStringLiteral("down"));
        QCOMPARE(down.value(QLatin1String("device")).toString(), name);
        QCOMPARE(down.value(QLatin1String("address")).toString(), QStringLiteral("127.0.0.3"));
        QCOMPARE(down.value(QLatin1String("status")).toString(), QStringLiteral("Dead"));
        QCOMPARE(down.value(QLatin1String("message")).toString(), QStringLiteral("Device Error -> \"x\""));
        QCOMPARE(down.value(QLatin1String("unreachable_behind")).toInt(-1), 0);
        QVERIFY(QDateTime::fromString(down.value(QLatin1String("time")).toString(), Qt::ISODate).isValid());
        const QJsonObject up =
            QJsonDocument::fromJson(json[1].value(QLatin1String("body")).toString().toUtf8()).object();
        QCOMPARE(up.value(QLatin1String("event")).toString(), QStringLiteral("up"));
        // A body that is not JSON takes the values as they are.
        QCOMPARE(text[0].value(QLatin1String("body")).toString(),
                 name + QStringLiteral(" is Dead\nDevice Error -> \"x\""));
        QCOMPARE(text[0]
                     .value(QLatin1String("headers"))
                     .toObject()
                     .value(QLatin1String("Content-Type"))
                     .toString(),
                 QStringLiteral("text/plain; charset=utf-8"));
    }

    void manyEventsBecomeOneDigest()
    {
        HttpServer http;
        QString error;
        QVERIFY2(http.start(&error), qPrintable(error));
        NotifyChannel chat = webhookChannel(http.url());
        chat.body = monitor::webhookPresetBody(monitor::WebhookPreset::ChatText);
        saved(chat);
        auto rules = quickRules();
        rules.digestWindowMs = 1500;
        NotificationCenter center;
        center.setRules(rules);
        for (int i = 1; i <= 25; ++i)
            center.post(deviceEvent(QStringLiteral("switch-%1").arg(i)));
        QTRY_COMPARE_WITH_TIMEOUT(http.requests().size(), 11, 20000);
        QTRY_COMPARE(center.queued(), 0);
        const auto requests = http.requests();
        for (int i = 0; i < 10; ++i) {
            const QString text =
                QJsonDocument::fromJson(requests[i].value(QLatin1String("body")).toString().toUtf8())
                    .object()
                    .value(QLatin1String("text"))
                    .toString();
            QCOMPARE(text,
                     QStringLiteral("Quorvex: switch-%1 (127.0.0.10) is Dead: Device Error -> 127.0.0.10 "
                                    "10:00:0013.12.2026")
                         .arg(i + 1));
        }
        const QString digest =
            QJsonDocument::fromJson(requests[10].value(QLatin1String("body")).toString().toUtf8())
                .object()
                .value(QLatin1String("text"))
                .toString();
        const QStringList lines = digest.split(QLatin1Char('\n'));
        QCOMPARE(lines.value(0), QStringLiteral("Quorvex: 15 events"));
        QCOMPARE(lines.size(), 16);
        for (int i = 11; i <= 25; ++i)
            QVERIFY2(lines[i - 10].startsWith(QStringLiteral("switch-%1 ").arg(i)),
                     qPrintable(lines[i - 10]));
    }

    void aSilentServerHoldsNothingUp()
    {
        // A server that takes the connection and never says a word.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QList<QTcpSocket *> held;
        connect(&silent, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket *s = silent.nextPendingConnection())
                held << s;
        });
        HttpServer http;
        QString error;
        QVERIFY2(http.start(&error), qPrintable(error));
        SmtpServer::Options options;
        options.port = silent.serverPort();
        SmtpServer unused(options);
        NotifyChannel mail = emailChannel(unused, NotifyChannel::Security::StartTls);
        saved(mail);
        saved(webhookChannel(http.url()));
        auto rules = quickRules();
        rules.timeouts = {2000, 3000};
        NotificationCenter center;
        center.setRules(rules);
        QSignalSpy failed(&center, &NotificationCenter::attemptFailed);

        // The event loop turns all the while: a 10 ms timer keeps ticking, and the webhook goes out.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
        ticker.start(10);
        center.post(deviceEvent(QStringLiteral("core-router-1")));
        QTRY_COMPARE_WITH_TIMEOUT(http.requests().size(), 1, 20000);
        QCOMPARE(center.sending(), 1);
        const int ticksWhileWaiting = ticks;
        QTRY_VERIFY(ticks > ticksWhileWaiting + 20 && center.sending() == 1);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
        QVERIFY2(failed[0][1].toString().contains(QLatin1String("did not")),
                 qPrintable(failed[0][1].toString()));
        QCOMPARE(center.queued(), 1);
        qDeleteAll(held);
    }

    void commandLineKeepsSecretsOffIt()
    {
        SmtpServer server({});
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        auto tool = [](const QStringList &arguments, const QByteArray &input, QString *output) {
            QProcess process;
            process.setProcessChannelMode(QProcess::MergedChannels);
            process.start(QStringLiteral(QUORVEX_DB_TOOL), arguments);
            process.write(input);
            process.closeWriteChannel();
            process.waitForFinished(60000);
            *output = QString::fromUtf8(process.readAll());
            return process.exitCode();
        };
        const QString file = QStringLiteral("quorvex.dat");
        QString output;
        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("add"), QStringLiteral("email"),
                       QStringLiteral("admins"), QStringLiteral("--server"), QStringLiteral("127.0.0.1"),
                       QStringLiteral("--port"), QString::number(server.port()),
                       QStringLiteral("--self-signed"), QStringLiteral("--login"), QStringLiteral("alice"),
                       QStringLiteral("--from"), QStringLiteral("monitor@example.com"),
                       QStringLiteral("--to"), QStringLiteral("dana@example.com"), QStringLiteral("--events"),
                       QStringLiteral("down,flapping")},
                      m_password.toUtf8() + "\n", &output),
                 0);
        verifyNoSecret(QStringLiteral("add"), output);
        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("add"), QStringLiteral("webhook"),
                       QStringLiteral("chat"), QStringLiteral("--preset"), QStringLiteral("chat")},
                      QStringLiteral("https://hooks.example.com/services/%1\nAuthorization: Bearer %1\n")
                          .arg(m_token)
                          .toUtf8(),
                      &output),
                 0);
        verifyNoSecret(QStringLiteral("add"), output);
        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("list")}, {}, &output), 0);
        verifyNoSecret(QStringLiteral("list"), output);
        QVERIFY2(output.contains(QLatin1String("admins\temail\ton\tdown,flapping\tsmtp 127.0.0.1:")) &&
                     output.contains(QLatin1String("password set")) &&
                     output.contains(
                         QStringLiteral("chat\twebhook\ton\tdown,up\thttps://hooks.example.com/\u2026")),
                 qPrintable(output));
        QCOMPARE(store().channelNamed(QStringLiteral("chat"))->headers,
                 QStringLiteral("Authorization: Bearer ") + m_token);

        // A secret given as an option is refused before anything is written.
        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("add"), QStringLiteral("email"),
                       QStringLiteral("x"), QStringLiteral("--password"), QStringLiteral("p")},
                      {}, &output),
                 1);
        QVERIFY2(output.contains(QLatin1String("standard input")), qPrintable(output));

        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("test"), QStringLiteral("admins")},
                      {}, &output),
                 0);
        QVERIFY2(output.contains(QLatin1String("accepted the message: 250")), qPrintable(output));
        QTRY_COMPARE(server.messages().size(), 1);
        QCOMPARE(parseMail(server.messages()[0].content).headers.value(QStringLiteral("subject")),
                 QStringLiteral("Quorvex: test message"));
        QCOMPARE(server.messages()[0].envelope.value(QLatin1String("login")).toString(),
                 QStringLiteral("alice"));

        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("remove"), QStringLiteral("chat")},
                      {}, &output),
                 0);
        QCOMPARE(tool({QStringLiteral("channels"), file, QStringLiteral("test"), QStringLiteral("chat")}, {},
                      &output),
                 1);
        QCOMPARE(store().channels().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestNotifyChannels)
#include "tst_notifychannels.moc"
