#include "NotifySenders.h"

#include "monitor/NotifyChannels.h"

#include <cstring>
#include <curl/curl.h>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSocketNotifier>
#include <QUrl>

namespace monitor {

namespace {

QString seconds(int ms)
{
    return ms % 1000 == 0 ? QStringLiteral("%1 s").arg(ms / 1000) : QStringLiteral("%1 ms").arg(ms);
}

void deliverLater(QObject *context, SendDone done, SendResult result)
{
    QMetaObject::invokeMethod(
        context, [done = std::move(done), result = std::move(result)] { done(result); },
        Qt::QueuedConnection);
}

} // namespace

struct SmtpSender::Transfer
{
    CURL *easy = nullptr;
    curl_slist *recipients = nullptr;
    QByteArray mail;
    qsizetype offset = 0;
    QByteArray url, from, login, password;
    QString where; // host:port for the texts
    QString lastReply;
    QString refusal; // the first reply that refused something
    char errorText[CURL_ERROR_SIZE] = {};
    SendDone done;

    ~Transfer()
    {
        curl_slist_free_all(recipients);
        curl_easy_cleanup(easy);
        // The password leaves no copy behind in freed memory.
        password.fill('\0');
    }
};

struct SmtpSender::Watch
{
    QSocketNotifier *read = nullptr;
    QSocketNotifier *write = nullptr;
};

SmtpSender::SmtpSender(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { socketActivity(CURL_SOCKET_TIMEOUT, 0); });
}

void *SmtpSender::multi()
{
    // libcurl is set up with the first message, not with the window that may never send one.
    if (!m_multi) {
        static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
        Q_UNUSED(ready);
        m_multi = curl_multi_init();
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &SmtpSender::socketCallback);
        curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &SmtpSender::timerCallback);
        curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    }
    return m_multi;
}

SmtpSender::~SmtpSender()
{
    for (auto &[easy, transfer] : m_transfers)
        curl_multi_remove_handle(m_multi, easy);
    m_transfers.clear();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    for (Watch *watch : std::as_const(m_watches)) {
        delete watch->read;
        delete watch->write;
        delete watch;
    }
}

int SmtpSender::socketCallback(void *, int socket, int what, void *self, void *)
{
    static_cast<SmtpSender *>(self)->watchSocket(socket, what);
    return 0;
}

int SmtpSender::timerCallback(void *, long timeoutMs, void *self)
{
    // curl asks for a call after `timeoutMs`; it must not be called back from inside this callback.
    auto *sender = static_cast<SmtpSender *>(self);
    if (timeoutMs < 0)
        sender->m_timer.stop();
    else
        sender->m_timer.start(int(std::min<long>(timeoutMs, 24L * 3600 * 1000)));
    return 0;
}

void SmtpSender::watchSocket(int socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        if (Watch *watch = m_watches.take(socket)) {
            // Called from inside a notifier's own signal at times: disabled now, deleted later.
            for (QSocketNotifier *n : {watch->read, watch->write}) {
                n->setEnabled(false);
                n->deleteLater();
            }
            delete watch;
        }
        return;
    }
    Watch *watch = m_watches.value(socket);
    if (!watch) {
        watch = new Watch;
        watch->read = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        watch->write = new QSocketNotifier(socket, QSocketNotifier::Write, this);
        connect(watch->read, &QSocketNotifier::activated, this,
                [this, socket] { socketActivity(socket, CURL_CSELECT_IN); });
        connect(watch->write, &QSocketNotifier::activated, this,
                [this, socket] { socketActivity(socket, CURL_CSELECT_OUT); });
        m_watches.insert(socket, watch);
    }
    watch->read->setEnabled(what == CURL_POLL_IN || what == CURL_POLL_INOUT);
    watch->write->setEnabled(what == CURL_POLL_OUT || what == CURL_POLL_INOUT);
}

void SmtpSender::socketActivity(int socket, int flags)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, flags, &running);
    collectFinished();
}

void SmtpSender::collectFinished()
{
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        const CURLcode code = message->data.result;
        auto found = m_transfers.find(easy);
        if (found == m_transfers.end())
            continue;
        std::unique_ptr<Transfer> transfer = std::move(found->second);
        m_transfers.erase(found);
        curl_multi_remove_handle(m_multi, easy);

        long response = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
        SendResult result;
        const QString reply = transfer->refusal.isEmpty() ? transfer->lastReply : transfer->refusal;
        const QString detail = QString::fromUtf8(transfer->errorText).trimmed();
        switch (code) {
        case CURLE_OK:
            result.accepted = true;
            result.answer = QStringLiteral("The server accepted the message: %1").arg(reply);
            break;
        case CURLE_COULDNT_CONNECT:
            result.answer =
                QStringLiteral("No server answers at %1: the connection was refused.").arg(transfer->where);
            break;
        case CURLE_COULDNT_RESOLVE_HOST:
            result.answer = QStringLiteral("The server name in %1 is not known.").arg(transfer->where);
            break;
        case CURLE_OPERATION_TIMEDOUT:
            result.answer =
                QStringLiteral("The server at %1 did not answer within %2.")
                    .arg(transfer->where, seconds(response == 0 && reply.isEmpty() ? m_timeouts.connectMs
                                                                                   : m_timeouts.totalMs));
            if (!reply.isEmpty() || response != 0)
                result.answer = QStringLiteral("The server at %1 did not finish within %2.")
                                    .arg(transfer->where, seconds(m_timeouts.totalMs));
            break;
        case CURLE_LOGIN_DENIED:
            result.answer =
                QStringLiteral("The server refused the login: %1").arg(reply.isEmpty() ? detail : reply);
            break;
        case CURLE_USE_SSL_FAILED:
            result.answer = QStringLiteral("The server at %1 does not offer STARTTLS, so nothing was sent.")
                                .arg(transfer->where);
            break;
        case CURLE_PEER_FAILED_VERIFICATION:
            result.answer = QStringLiteral("The server's certificate is not trusted (%1). If it is your own "
                                           "self-signed server, turn on \"Self-signed server\".")
                                .arg(detail);
            break;
        case CURLE_SSL_CONNECT_ERROR:
            result.answer =
                QStringLiteral("The encrypted connection to %1 failed: %2").arg(transfer->where, detail);
            break;
        case CURLE_GOT_NOTHING:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_WEIRD_SERVER_REPLY:
            if (response >= 400 && !reply.isEmpty()) {
                result.answer = QStringLiteral("The server refused the message: %1").arg(reply);
                break;
            }
            [[fallthrough]];
        default:
            result.answer =
                response >= 400 && !reply.isEmpty()
                    ? QStringLiteral("The server refused the message: %1").arg(reply)
                    : QStringLiteral("Sending to %1 failed: %2")
                          .arg(transfer->where,
                               detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail);
            break;
        }
        deliverLater(this, std::move(transfer->done), result);
    }
}

void SmtpSender::send(const NotifyChannel &channel, const QByteArray &mail, SendDone done)
{
    if (const QString why = channel.problem(); !why.isEmpty()) {
        deliverLater(this, std::move(done), {false, why});
        return;
    }
    void *sending = multi();
    auto transfer = std::make_unique<Transfer>();
    transfer->easy = curl_easy_init();
    transfer->mail = mail;
    transfer->done = std::move(done);
    transfer->where = QStringLiteral("%1:%2").arg(channel.server).arg(channel.port);
    const bool implicitTls = channel.security == NotifyChannel::Security::Tls;
    transfer->url = QStringLiteral("%1://%2:%3/")
                        .arg(implicitTls ? QStringLiteral("smtps") : QStringLiteral("smtp"), channel.server)
                        .arg(channel.port)
                        .toUtf8();
    transfer->from = ('<' + channel.sender + '>').toUtf8();
    for (const QString &r : channel.recipients)
        transfer->recipients = curl_slist_append(transfer->recipients, ('<' + r + '>').toUtf8().constData());
    CURL *easy = transfer->easy;
    curl_easy_setopt(easy, CURLOPT_URL, transfer->url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(m_timeouts.connectMs));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(m_timeouts.totalMs));
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->errorText);
    curl_easy_setopt(easy, CURLOPT_USE_SSL,
                     channel.security == NotifyChannel::Security::None ? long(CURLUSESSL_NONE)
                                                                       : long(CURLUSESSL_ALL));
    if (channel.selfSigned && channel.security != NotifyChannel::Security::None) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    if (!channel.login.isEmpty()) {
        transfer->login = channel.login.toUtf8();
        transfer->password = channel.password.toUtf8();
        curl_easy_setopt(easy, CURLOPT_USERNAME, transfer->login.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, transfer->password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_MAIL_FROM, transfer->from.constData());
    curl_easy_setopt(easy, CURLOPT_MAIL_RCPT, transfer->recipients);
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(transfer->mail.size()));
    Transfer *raw = transfer.get();
    curl_easy_setopt(easy, CURLOPT_READDATA, raw);
    curl_easy_setopt(
        easy, CURLOPT_READFUNCTION, +[](char *buffer, size_t size, size_t count, void *user) -> size_t {
            auto *t = static_cast<Transfer *>(user);
            const size_t n = std::min(size * count, size_t(t->mail.size() - t->offset));
            std::memcpy(buffer, t->mail.constData() + t->offset, n);
            t->offset += qsizetype(n);
            return n;
        });
    // The server's replies, for the plain-words answer. Only what comes in is kept: what goes out
    // carries the login.
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, raw);
    curl_easy_setopt(
        easy, CURLOPT_DEBUGFUNCTION,
        +[](CURL *, curl_infotype type, char *data, size_t size, void *user) -> int {
            if (type == CURLINFO_HEADER_IN) {
                auto *t = static_cast<Transfer *>(user);
                const QString line = QString::fromUtf8(data, qsizetype(size)).trimmed();
                if (!line.isEmpty())
                    t->lastReply = line.left(300);
                if (t->refusal.isEmpty() &&
                    (line.startsWith(QLatin1Char('4')) || line.startsWith(QLatin1Char('5'))))
                    t->refusal = line.left(300);
            }
            return 0;
        });
    m_transfers.emplace(easy, std::move(transfer));
    curl_multi_add_handle(sending, easy);
}

WebhookSender::WebhookSender(QObject *parent) : QObject(parent) {}

void WebhookSender::send(const NotifyChannel &channel, const QByteArray &body, const QByteArray &contentType,
                         SendDone done)
{
    if (const QString why = channel.problem(); !why.isEmpty()) {
        deliverLater(this, std::move(done), {false, why});
        return;
    }
    const QUrl url(channel.url);
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeouts.totalMs);
    // A redirect would carry the body (and the headers' tokens) to another address.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("Quorvex Network Monitor"));
    QList<QPair<QByteArray, QByteArray>> headers;
    parseHeaders(channel.headers, &headers, nullptr);
    for (const auto &[name, value] : std::as_const(headers))
        request.setRawHeader(name, value);
    const QString where = url.host() + (url.port() > 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
    if (!m_network) // made with the first message, not with the window that may never send one
        m_network = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_network->post(request, body);
    const int timeoutMs = m_timeouts.totalMs;
    // Qt's error texts may quote the whole address, which is a secret.
    auto withoutAddress = [url, shown = channel.displayTarget()](QString text) {
        for (const QString &form : {url.toString(), url.toDisplayString(), url.toString(QUrl::FullyEncoded)})
            if (!form.isEmpty())
                text.replace(form, shown);
        return text;
    };
    connect(reply, &QNetworkReply::finished, this,
            [reply, done = std::move(done), where, timeoutMs, withoutAddress] {
                reply->deleteLater();
                const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                const QString reason =
                    reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
                SendResult result;
                const QString said = QString::fromUtf8(reply->read(300)).simplified();
                const QString statusText = QStringLiteral("HTTP %1%2")
                                               .arg(status)
                                               .arg(reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
                if (status >= 200 && status < 300) {
                    result.accepted = true;
                    result.answer = QStringLiteral("The server accepted the message: %1").arg(statusText);
                } else if (status != 0) {
                    result.answer =
                        QStringLiteral("The server refused the message: %1%2")
                            .arg(statusText, said.isEmpty() ? QString() : QStringLiteral(": ") + said);
                } else {
                    switch (reply->error()) {
                    case QNetworkReply::ConnectionRefusedError:
                        result.answer =
                            QStringLiteral("No server answers at %1: the connection was refused.").arg(where);
                        break;
                    case QNetworkReply::HostNotFoundError:
                        result.answer = QStringLiteral("The server name %1 is not known.").arg(where);
                        break;
                    case QNetworkReply::OperationCanceledError:
                    case QNetworkReply::TimeoutError:
                        result.answer = QStringLiteral("The server at %1 did not answer within %2.")
                                            .arg(where, seconds(timeoutMs));
                        break;
                    case QNetworkReply::SslHandshakeFailedError:
                        result.answer = QStringLiteral("The server's certificate is not trusted: %1")
                                            .arg(withoutAddress(reply->errorString()));
                        break;
                    default:
                        result.answer = QStringLiteral("Sending to %1 failed: %2")
                                            .arg(where, withoutAddress(reply->errorString()));
                        break;
                    }
                }
                done(result);
            });
}

} // namespace monitor

#include "moc_NotifySenders.cpp"
