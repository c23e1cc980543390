#include "RemoteProbeClient.h"

#include <algorithm>
#include <optional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

namespace probe {

namespace {

constexpr int AnswerTimeoutMs = 10'000;
constexpr qint64 LargestAnswer = 64 * 1024 * 1024; // some 100,000 devices

// Why a request failed, in plain words; empty when it brought a 200 answer.
QString replyProblem(QNetworkReply *reply, const QByteArray &body)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status == 200)
        return {};
    if (status == 401)
        return QStringLiteral("the probe refused the token");
    if (status != 0 && status != 200) {
        // The API says why in {"error": "..."}.
        const QString why = QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
        return why.isEmpty() ? QStringLiteral("the probe answered HTTP %1").arg(status)
                             : QStringLiteral("the probe answered HTTP %1: %2").arg(status).arg(why);
    }
    return reply->errorString();
}

qint64 timeOf(const QJsonValue &value)
{
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs).toMSecsSinceEpoch();
}

qint32 millisecondsOf(const QJsonValue &value)
{
    return value.isDouble() ? value.toInt(-1) : -1;
}

store::HistoryStore::Figures figuresOf(const QJsonObject &entry)
{
    store::HistoryStore::Figures f;
    f.start = timeOf(entry.value(QStringLiteral("start")));
    f.end = timeOf(entry.value(QStringLiteral("end")));
    f.count = entry.value(QStringLiteral("probes")).toInteger();
    f.lost = entry.value(QStringLiteral("lost")).toInteger();
    f.slow = entry.value(QStringLiteral("slow")).toInteger();
    f.minMs = millisecondsOf(entry.value(QStringLiteral("min_ms")));
    f.medianMs = millisecondsOf(entry.value(QStringLiteral("median_ms")));
    f.maxMs = millisecondsOf(entry.value(QStringLiteral("max_ms")));
    return f;
}

std::optional<store::HistoryStore::State> stateOf(const QJsonValue &value)
{
    const QString word = value.toString();
    if (word == QLatin1String("alive"))
        return store::HistoryStore::State::Alive;
    if (word == QLatin1String("dying"))
        return store::HistoryStore::State::Dying;
    if (word == QLatin1String("dead"))
        return store::HistoryStore::State::Dead;
    return std::nullopt;
}

} // namespace

bool parseRemoteHistory(const QByteArray &json, RemoteHistory *history)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !root.value(QStringLiteral("buckets")).isArray() ||
        !root.value(QStringLiteral("changes")).isArray() || !root.value(QStringLiteral("outages")).isArray())
        return false;
    *history = {};
    for (const QJsonValue &value : root.value(QStringLiteral("buckets")).toArray())
        history->buckets.push_back(figuresOf(value.toObject()));
    for (const QJsonValue &value : root.value(QStringLiteral("changes")).toArray()) {
        const QJsonObject entry = value.toObject();
        const std::optional<store::HistoryStore::State> state = stateOf(entry.value(QStringLiteral("state")));
        if (!state)
            return false;
        history->changes.push_back({timeOf(entry.value(QStringLiteral("time"))), *state});
    }
    for (const QJsonValue &value : root.value(QStringLiteral("outages")).toArray()) {
        const QJsonObject entry = value.toObject();
        history->outages.push_back({timeOf(entry.value(QStringLiteral("start"))),
                                    timeOf(entry.value(QStringLiteral("end"))),
                                    entry.value(QStringLiteral("ongoing")).toBool()});
    }
    const QJsonObject summary = root.value(QStringLiteral("summary")).toObject();
    history->summary.start = timeOf(root.value(QStringLiteral("since")));
    history->summary.end = timeOf(root.value(QStringLiteral("until")));
    history->summary.count = summary.value(QStringLiteral("probes")).toInteger();
    history->summary.lost = summary.value(QStringLiteral("lost")).toInteger();
    history->summary.minMs = millisecondsOf(summary.value(QStringLiteral("min_ms")));
    history->summary.medianMs = millisecondsOf(summary.value(QStringLiteral("median_ms")));
    history->summary.maxMs = millisecondsOf(summary.value(QStringLiteral("max_ms")));
    return true;
}

RemoteHistoryReply::RemoteHistoryReply(QNetworkReply *reply, QObject *parent)
    : QObject(parent), m_reply(reply)
{
    connect(reply, &QNetworkReply::finished, this, &RemoteHistoryReply::replyFinished);
    // The client that made the request is gone, and its network access with it.
    connect(reply, &QObject::destroyed, this, [this] {
        if (!m_finished)
            finish(QStringLiteral("the probe is no longer followed"));
    });
}

RemoteHistoryReply::~RemoteHistoryReply()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void RemoteHistoryReply::replyFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply || m_finished)
        return;
    reply->disconnect(this);
    reply->deleteLater();
    m_reply = nullptr;
    const QByteArray body = reply->readAll();
    QString problem = replyProblem(reply, body);
    if (problem.isEmpty() && !parseRemoteHistory(body, &m_history))
        problem = QStringLiteral("the answer is not a device's history");
    finish(problem);
}

void RemoteHistoryReply::finish(const QString &problem)
{
    m_finished = true;
    m_problem = problem;
    emit finished();
}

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

QNetworkReply *RemoteProbeClient::get(const QString &apiPath, const QUrlQuery &query)
{
    QUrl url = m_base;
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + apiPath);
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(AnswerTimeoutMs);
    // A token goes only over the connection it was meant for, never to where a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!m_token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + m_token);
    QNetworkReply *reply = m_network->get(request);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > LargestAnswer)
            reply->abort();
    });
    return reply;
}

void RemoteProbeClient::poll()
{
    if (m_pending)
        return; // the last one is still on its way: a slow probe gets no pile of requests
    QNetworkReply *reply = get(QStringLiteral("/api/v1/status"), {});
    m_pending = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply] { finished(reply); });
}

RemoteHistoryReply *RemoteProbeClient::fetchHistory(qint64 deviceId, qint64 from, qint64 to, qint64 stepMs,
                                                    QObject *owner)
{
    const auto time = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    };
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("device"), QString::number(deviceId));
    query.addQueryItem(QStringLiteral("since"), time(from));
    query.addQueryItem(QStringLiteral("until"), time(to));
    query.addQueryItem(QStringLiteral("step"), QString::number(std::max<qint64>(1, stepMs / 1000)));
    return new RemoteHistoryReply(get(QStringLiteral("/api/v1/history"), query), owner);
}

void RemoteProbeClient::finished(QNetworkReply *reply)
{
    reply->deleteLater();
    const QByteArray body = reply->readAll();
    if (const QString problem = replyProblem(reply, body); !problem.isEmpty()) {
        fail(problem);
        return;
    }
    std::vector<Device> devices;
    if (!parseRemoteStatus(body, &devices)) {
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
