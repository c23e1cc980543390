#include "ProbeEndpoints.h"

#include "DeviceBoard.h"
#include "Exposition.h"
#include "HistoryApi.h"
#include "monitor/HistoryRecorder.h"
#include "store/HistoryStore.h"

#include <QDateTime>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <sys/stat.h>

namespace probe {

namespace {
constexpr int PrepareIntervalMs = 250;
constexpr qint64 PrepareForMs = 5 * 60'000; // after the last gzipped scrape
} // namespace

bool readTokenFile(const QString &path, QByteArray *token, QString *error)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        *error = QStringLiteral("The token file %1 cannot be read.").arg(path);
        return false;
    }
    if ((info.st_mode & 077) != 0) {
        *error = QStringLiteral("The token file %1 may be read by others: make it readable by its owner "
                                "alone (chmod 600).")
                     .arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("The token file %1 cannot be read.").arg(path);
        return false;
    }
    *token = file.read(4096).trimmed();
    if (token->isEmpty() || token->contains('\n') || token->contains(' ')) {
        *error = QStringLiteral("The token file %1 must hold one token on one line.").arg(path);
        return false;
    }
    return true;
}

bool parseListenAddress(const QString &text, QHostAddress *address, quint16 *port, QString *error)
{
    QString host = QStringLiteral("127.0.0.1");
    QString portText = text;
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = text.left(colon);
        portText = text.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    if (!ok || number > 65535 || !address->setAddress(host)) {
        *error =
            QStringLiteral("Cannot listen on \"%1\": give ADDRESS:PORT, such as 127.0.0.1:9310.").arg(text);
        return false;
    }
    *port = static_cast<quint16>(number);
    return true;
}

ProbeEndpoints::ProbeEndpoints(const DeviceBoard *board, QByteArray token)
    : m_board(board), m_token(std::move(token)), m_metrics(std::make_unique<MetricsCache>()),
      m_server(std::make_unique<QHttpServer>())
{
    // Every device may change between two scrapes (a pass every 5 s, a scrape every 15 s): compressing
    // the whole text at a scrape would keep the scraper waiting, so it is done a little at a time.
    m_prepareTimer.setInterval(PrepareIntervalMs);
    QObject::connect(&m_prepareTimer, &QTimer::timeout, m_server.get(), [this] {
        if (QDateTime::currentMSecsSinceEpoch() - m_lastGzipScrape > PrepareForMs)
            m_prepareTimer.stop(); // nobody scrapes any more
        else
            m_metrics->prepare(*m_board);
    });
    const auto plain = [](QByteArray body, QHttpServerResponder::StatusCode code) {
        return QHttpServerResponse(QByteArrayLiteral("text/plain; charset=utf-8"), std::move(body), code);
    };
    const auto refused = [plain]() {
        QHttpServerResponse response =
            plain("Unauthorized\n", QHttpServerResponder::StatusCode::Unauthorized);
        response.addHeader(QByteArrayLiteral("WWW-Authenticate"), QByteArrayLiteral("Bearer"));
        return response;
    };
    m_server->route(QStringLiteral("/metrics"), [this, refused](const QHttpServerRequest &request) {
        if (!authorized(request))
            return refused();
        // Prometheus asks for gzip: the text of many devices shrinks some 15 times.
        const bool gzip = acceptsGzip(request.value(QByteArrayLiteral("Accept-Encoding")));
        QHttpServerResponse response(QByteArray(MetricsContentType),
                                     gzip ? m_metrics->gzipped(*m_board) : m_metrics->text(*m_board));
        if (gzip) {
            response.addHeader(QByteArrayLiteral("Content-Encoding"), QByteArrayLiteral("gzip"));
            m_lastGzipScrape = QDateTime::currentMSecsSinceEpoch();
            if (!m_prepareTimer.isActive())
                m_prepareTimer.start();
        }
        response.addHeader(QByteArrayLiteral("Vary"), QByteArrayLiteral("Accept-Encoding"));
        return response;
    });
    m_server->route(QStringLiteral("/api/v1/status"), [this, refused](const QHttpServerRequest &request) {
        if (!authorized(request))
            return refused();
        return QHttpServerResponse(QByteArrayLiteral("application/json"), statusJson(*m_board));
    });
    m_server->route(QStringLiteral("/api/v1/history"), [this, refused](const QHttpServerRequest &request) {
        if (!authorized(request))
            return refused();
        ApiAnswer answer;
        if (!m_history || (!m_history->keeping() && !m_history->problem().isEmpty()))
            answer = {503, apiError(QStringLiteral("no history is kept: %1")
                                        .arg(m_history ? m_history->problem()
                                                       : QStringLiteral("this probe records none")))};
        else
            answer = historyAnswer(historyReader(), *m_board, request.query(),
                                   QDateTime::currentMSecsSinceEpoch());
        return QHttpServerResponse(QByteArrayLiteral("application/json"), std::move(answer.body),
                                   QHttpServerResponder::StatusCode(answer.status));
    });
    m_server->route(QStringLiteral("/healthz"), [this, refused, plain](const QHttpServerRequest &request) {
        if (!authorized(request))
            return refused();
        return plain("ok\n", QHttpServerResponder::StatusCode::Ok);
    });
}

ProbeEndpoints::~ProbeEndpoints() = default;

bool ProbeEndpoints::listen(const QHostAddress &address, quint16 port, QString *error)
{
    m_tokenRequired = !address.isLoopback();
    if (m_tokenRequired && m_token.isEmpty()) {
        *error = QStringLiteral("Listening on %1, which is not a loopback address, needs a token: give "
                                "--token-file.")
                     .arg(address.toString());
        return false;
    }
    m_port = m_server->listen(address, port);
    if (m_port == 0) {
        *error = QStringLiteral("Cannot listen on %1 port %2.").arg(address.toString()).arg(port);
        return false;
    }
    return true;
}

void ProbeEndpoints::setHistory(monitor::HistoryRecorder *recorder)
{
    m_history = recorder;
    m_historyReader.reset();
}

const store::HistoryStore *ProbeEndpoints::historyReader()
{
    m_history->flush();
    if (m_historyReader && !m_historyReader->stillOnDisk())
        m_historyReader.reset();
    if (!m_historyReader)
        m_historyReader = store::HistoryStore::open(m_history->fileName(), false);
    return m_historyReader.get();
}

bool ProbeEndpoints::authorized(const QHttpServerRequest &request) const
{
    if (!m_tokenRequired)
        return true;
    const QByteArray given = request.value(QByteArrayLiteral("Authorization"));
    const QByteArray expected = QByteArrayLiteral("Bearer ") + m_token;
    // The same time whatever the first differing byte, so a guess learns nothing from the answer's time.
    if (given.size() != expected.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

} // namespace probe
