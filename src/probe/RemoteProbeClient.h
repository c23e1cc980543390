#pragma once

#include "store/HistoryStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QUrlQuery;

namespace probe {

// The history of one device over a range, as a probe's /api/v1/history gives it in buckets.
struct RemoteHistory
{
    std::vector<store::HistoryStore::Figures> buckets;
    std::vector<store::HistoryStore::Change> changes;
    std::vector<store::HistoryStore::Outage> outages;
    store::HistoryStore::Figures summary;
};

// One request for a device's history. finished() comes once: with the history, or with a problem in
// plain words (also when the client it came from is removed first). Deleting it drops the request.
class RemoteHistoryReply final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteHistoryReply)

public:
    ~RemoteHistoryReply() override;
    bool isFinished() const { return m_finished; }
    QString problem() const { return m_problem; } // empty when the history came
    const RemoteHistory &history() const { return m_history; }

signals:
    void finished();

private:
    friend class RemoteProbeClient;
    RemoteHistoryReply(QNetworkReply *reply, QObject *parent);
    void replyFinished();
    void finish(const QString &problem);

    QPointer<QNetworkReply> m_reply;
    bool m_finished = false;
    QString m_problem;
    RemoteHistory m_history;
};

// Follows another machine's quorvex-probe through its /api/v1/status: polls it every interval, never
// waiting on the answer, and keeps the devices as the probe last reported them.
class RemoteProbeClient final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RemoteProbeClient)

public:
    struct Device
    {
        qint64 id = 0;
        QString name;
        QString address;
        QString type;
        QString state; // "alive", "dying", "dead", "not_tested"
        int roundTripMs = -1;
        QDateTime lastProbe;
    };

    // `base` is the probe's address, such as http://probe1:9310 (a path after it is kept as a prefix).
    RemoteProbeClient(QUrl base, QByteArray token, QObject *parent = nullptr);
    ~RemoteProbeClient() override;

    QUrl base() const { return m_base; }
    // The address without any user name or password, for showing.
    QString shownAddress() const;
    void start(int intervalMs = 5000);
    void stop();
    // Asks at once (the timer goes on).
    void poll();
    // Asks for a device's history over [from, to) in buckets of `stepMs` (whole seconds), without
    // waiting; the reply belongs to `owner`.
    RemoteHistoryReply *fetchHistory(qint64 deviceId, qint64 from, qint64 to, qint64 stepMs, QObject *owner);

    const std::vector<Device> &devices() const { return m_devices; }
    bool reachable() const { return m_reachable; }
    bool answered() const { return m_answered; }  // at least one answer or failure so far
    QString problem() const { return m_problem; } // why the last poll failed; empty when it did not

signals:
    // A poll brought the devices (also when they did not change).
    void devicesChanged();
    // The probe could be reached and now cannot, or the other way round (said once per change).
    void reachabilityChanged(bool reachable);

private:
    QNetworkReply *get(const QString &path, const QUrlQuery &query);
    void finished(QNetworkReply *reply);
    void fail(const QString &problem);

    QUrl m_base;
    QByteArray m_token;
    QNetworkAccessManager *m_network;
    QTimer m_timer;
    QPointer<QNetworkReply> m_pending;
    std::vector<Device> m_devices;
    bool m_reachable = false;
    bool m_answered = false;
    QString m_problem;
};

// Parses the JSON of /api/v1/status; false when it is not that.
bool parseRemoteStatus(const QByteArray &json, std::vector<RemoteProbeClient::Device> *devices);
// Parses the JSON of /api/v1/history with buckets; false when it is not that.
bool parseRemoteHistory(const QByteArray &json, RemoteHistory *history);

} // namespace probe
