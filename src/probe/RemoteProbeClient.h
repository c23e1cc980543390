#pragma once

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

namespace probe {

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

} // namespace probe
