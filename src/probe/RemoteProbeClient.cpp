#include "RemoteProbeClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace probe {

namespace {

constexpr int AnswerTimeoutMs = 10'000;
constexpr qint64 LargestAnswer = 64 * 1024 * 1024; // some 100,000 devices

} // namespace

bool parseRemoteStatus(const QByteArray &json, std::vector<RemoteProbeClient::Device> *devices)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        !document.object().value(QStringLiteral("devices")).isArray())
        return false;
    devices->clear();
    for (const QJsonValue &value : document.object().value(QStringLiteral("devices")).toArray()) {
        const QJsonObject entry = value.toObject();
        RemoteProbeClient::Device device;
        device.id = entry.value(QStringLiteral("id")).toInteger();
        device.name = entry.value(QStringLiteral("name")).toString();
        device.address = entry.value(QStringLiteral("address")).toString();
        device.type = entry.value(QStringLiteral("type")).toString();
        device.state = entry.value(QStringLiteral("state")).toString();
        device.roundTripMs = entry.value(QStringLiteral("rtt_ms")).toInt(-1);
        device.lastProbe =
            QDateTime::fromString(entry.value(QStringLiteral("last_probe")).toString(), Qt::ISODate);
        devices->push_back(std::move(device));
    }
    return true;
}

RemoteProbeClient::RemoteProbeClient(QUrl base, QByteArray token, QObject *parent)
    : QObject(parent), m_base(std::move(base)), m_token(std::move(token)),
      m_network(new QNetworkAccessManager(this))
{
    connect(&m_timer, &QTimer::timeout, this, &RemoteProbeClient::poll);
}

RemoteProbeClient::~RemoteProbeClient()
{
    stop();
}

QString RemoteProbeClient::shownAddress() const
{
    return m_base.toString(QUrl::RemoveUserInfo);
}

void RemoteProbeClient::start(int intervalMs)
{
    m_timer.start(intervalMs);
    poll();
}

void RemoteProbeClient::stop()
{
    m_timer.stop();
    if (m_pending) {
        // An abort finishes the reply at once: nothing of it may reach a client that is stopping.
        m_pending->disconnect(this);
        m_pending->abort();
        m_pending->deleteLater();
    }
}

void RemoteProbeClient::poll()
{
    if (m_pending)
        return; // the last one is still on its way: a slow probe gets no pile of requests
    QUrl url = m_base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/api/v1/status"));
    QNetworkRequest request(url);
    request.setTransferTimeout(AnswerTimeoutMs);
    // A token goes only over the connection it was meant for, never to where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token);
    QNetworkReply *reply = m_network->get(request);
    m_pending = reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > LargestAnswer)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

void RemoteProbeClient::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        if (status == 401)
            fail(QStringLiteral("the probe refused the token"));
        else if (status != 0 && status != 200)
            fail(QStringLiteral("the probe answered HTTP %1").arg(status));
        else
            fail(reply->errorString());
        return;
    }
    std::vector<Device> devices;
    if (!parseRemoteStatus(reply->readAll(), &devices)) {
        fail(QStringLiteral("the answer is not a probe's status"));
        return;
    }
    m_devices = std::move(devices);
    m_problem.clear();
    const bool changed = !m_reachable || !m_answered;
    m_reachable = true;
    m_answered = true;
    emit devicesChanged();
    if (changed)
        emit reachabilityChanged(true);
}

void RemoteProbeClient::fail(const QString &problem)
{
    m_problem = problem;
    const bool changed = m_reachable || !m_answered;
    m_reachable = false;
    m_answered = true;
    if (changed)
        emit reachabilityChanged(false);
}

} // namespace probe
