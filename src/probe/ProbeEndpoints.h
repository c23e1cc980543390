#pragma once

#include <memory>
#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QString>
#include <QTimer>

class QHttpServer;
class QHttpServerRequest;

namespace monitor {
class HistoryRecorder;
}
namespace store {
class HistoryStore;
}

namespace probe {

class DeviceBoard;
class MetricsCache;

// Reads a bearer token from `path`: the file must be a regular file that only its owner may read or
// write (mode 0600 or stricter). Surrounding white space is dropped. False with `error` set otherwise.
bool readTokenFile(const QString &path, QByteArray *token, QString *error);

// Parses "ADDRESS:PORT", "[v6]:PORT" or a bare port (taken on 127.0.0.1).
bool parseListenAddress(const QString &text, QHostAddress *address, quint16 *port, QString *error);

// The probe's HTTP endpoints over a device board: /metrics (Prometheus text format), /api/v1/status
// (JSON), /api/v1/history (JSON, from the history the recorder keeps) and /healthz. On a loopback address
// they answer anyone on this machine; on any other address every request must carry "Authorization: Bearer
// <token>", and listening there without a token is refused.
class ProbeEndpoints
{
public:
    ProbeEndpoints(const DeviceBoard *board, QByteArray token);
    ~ProbeEndpoints();
    ProbeEndpoints(const ProbeEndpoints &) = delete;
    ProbeEndpoints &operator=(const ProbeEndpoints &) = delete;

    // Starts listening; false with `error` set when the address needs a token and none was given, or
    // the port cannot be had.
    bool listen(const QHostAddress &address, quint16 port, QString *error);
    quint16 port() const { return m_port; }

    // The recorder whose file /api/v1/history reads; without one that endpoint says no history is kept.
    void setHistory(monitor::HistoryRecorder *recorder);

private:
    bool authorized(const QHttpServerRequest &request) const;
    // The history file for reading (opened on first use, and again when the file was replaced), after
    // the recorder wrote what it holds; null while none has been written.
    const store::HistoryStore *historyReader();

    const DeviceBoard *m_board;
    QByteArray m_token;
    bool m_tokenRequired = true;
    quint16 m_port = 0;
    std::unique_ptr<MetricsCache> m_metrics;
    // While a client scrapes gzipped, the changed pieces are compressed as the devices report rather
    // than all at the next scrape.
    QTimer m_prepareTimer;
    qint64 m_lastGzipScrape = 0;
    QPointer<monitor::HistoryRecorder> m_history;
    std::unique_ptr<store::HistoryStore> m_historyReader;
    std::unique_ptr<QHttpServer> m_server;
};

} // namespace probe
