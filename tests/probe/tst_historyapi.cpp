// /api/v1/history over a small recorded history: the JSON for each resolution, the same figures as the
// history file gives, the errors, the token off loopback, and results recorded a moment before.
#include "monitor/HistoryRecorder.h"
#include "NetworkNamespaces.h"
#include "probe/DeviceBoard.h"
#include "probe/HistoryApi.h"
#include "probe/ProbeEndpoints.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>
#include <QUrlQuery>

using store::HistoryStore;

namespace {

QString s_networkProblem;
constexpr qint64 Gateway = 7;
constexpr qint64 Printer = 8;
// The last ten minutes, a probe a minute: down for two of them, slow once.
const QString Pattern = QStringLiteral("AAADDAASAA");

struct Reply
{
    int status = 0;
    QJsonObject json;
    QByteArray contentType;
};

Reply get(quint16 port, const QString &pathAndQuery, const QByteArray &authorization = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery)));
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    Reply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 QJsonDocument::fromJson(reply->readAll()).object(),
                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()};
    reply->deleteLater();
    return answer;
}

QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString seconds(qint64 ms)
{
    return QString::number(ms / 1000);
}

} // namespace

class TestHistoryApi : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    probe::DeviceBoard m_board;
    std::unique_ptr<monitor::HistoryRecorder> m_recorder;
    std::unique_ptr<probe::ProbeEndpoints> m_endpoints;
    qint64 m_end = 0; // a whole minute shortly after the last probe of the pattern

    qint64 minuteOf(int i) const { return m_end - (Pattern.size() - i) * HistoryStore::Minute; }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        m_end = QDateTime::currentMSecsSinceEpoch() / HistoryStore::Minute * HistoryStore::Minute;
        {
            std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, true);
            QVERIFY(store);
            std::vector<HistoryStore::Probe> probes;
            for (int i = 0; i < Pattern.size(); ++i) {
                const QChar c = Pattern[i];
                probes.push_back({Gateway, minuteOf(i),
                                  c == QLatin1Char('D')   ? -1
                                  : c == QLatin1Char('S') ? 150
                                                          : 2 + i,
                                  c == QLatin1Char('D')   ? HistoryStore::NoReply
                                  : c == QLatin1Char('S') ? HistoryStore::GoodSlow
                                                          : HistoryStore::GoodFast});
            }
            // The printer has left the inventory; its history stays.
            probes.push_back({Printer, minuteOf(0), 1, HistoryStore::GoodFast});
            QVERIFY(store->write(probes,
                                 {{Gateway, QStringLiteral("gw-1"), QStringLiteral("10.0.0.1"), m_end},
                                  {Printer, QStringLiteral("printer"), QStringLiteral("10.0.0.8"), m_end}}));
        }
        probe::DeviceBoard::Device gateway;
        gateway.id = Gateway;
        gateway.name = QStringLiteral("gw-1");
        gateway.address = QStringLiteral("10.0.0.1");
        gateway.queued = true;
        m_board.setDevices({gateway});
        m_recorder = std::make_unique<monitor::HistoryRecorder>(HistoryStore::FileName);
        QVERIFY(m_recorder->open());
        m_endpoints = std::make_unique<probe::ProbeEndpoints>(&m_board, QByteArray());
        m_endpoints->setHistory(m_recorder.get());
        QString error;
        QVERIFY2(m_endpoints->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
    }
    void cleanup()
    {
        m_endpoints.reset();
        m_recorder.reset();
        m_folder.reset();
    }

    // Every probe of the range, by number, name (any case) or address.
    void rawProbes_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("number") << QStringLiteral("7");
        QTest::newRow("name") << QStringLiteral("GW-1");
        QTest::newRow("address") << QStringLiteral("10.0.0.1");
    }
    void rawProbes()
    {
        QFETCH(QString, device);
        const Reply reply =
            get(m_endpoints->port(), QStringLiteral("/api/v1/history?device=%1&since=%2&until=%3"
                                                    "&resolution=raw")
                                         .arg(device, iso(minuteOf(0)), iso(m_end)));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.contentType, QByteArray("application/json"));
        QCOMPARE(reply.json.value(QStringLiteral("device")).toObject().value(QStringLiteral("id")).toInt(),
                 7);
        QCOMPARE(reply.json.value(QStringLiteral("resolution")).toString(), QStringLiteral("raw"));
        const QJsonArray probes = reply.json.value(QStringLiteral("probes")).toArray();
        QCOMPARE(probes.size(), Pattern.size());
        QString states;
        for (const QJsonValue &p : probes)
            states += p.toObject().value(QStringLiteral("state")).toString().at(0).toUpper();
        QCOMPARE(states, QStringLiteral("AAADDAADAA")); // alive, dead, and the slow one dying
        QCOMPARE(probes.at(0).toObject().value(QStringLiteral("time")).toString(), iso(minuteOf(0)));
        QCOMPARE(probes.at(0).toObject().value(QStringLiteral("rtt_ms")).toInt(), 2);
        QVERIFY(probes.at(3).toObject().value(QStringLiteral("rtt_ms")).isNull());
        const QJsonObject summary = reply.json.value(QStringLiteral("summary")).toObject();
        QCOMPARE(summary.value(QStringLiteral("probes")).toInt(), 10);
        QCOMPARE(summary.value(QStringLiteral("lost")).toInt(), 2);
        QCOMPARE(summary.value(QStringLiteral("availability")).toDouble(), 0.8);
    }

    // Buckets as the history file itself sums them; the outage to the minute; the state changes.
    void bucketsMatchTheFile_data()
    {
        QTest::addColumn<QString>("parameter");
        QTest::addColumn<qint64>("step");
        QTest::newRow("minute") << QStringLiteral("resolution=minute") << HistoryStore::Minute;
        QTest::newRow("hour") << QStringLiteral("resolution=hour") << HistoryStore::Hour;
        QTest::newRow("step 150 s") << QStringLiteral("step=150") << 150 * HistoryStore::Second;
    }
    void bucketsMatchTheFile()
    {
        QFETCH(QString, parameter);
        QFETCH(qint64, step);
        const qint64 since = m_end - 2 * HistoryStore::Hour;
        const Reply reply =
            get(m_endpoints->port(), QStringLiteral("/api/v1/history?device=gw-1&since=%1&until=%2&%3")
                                         .arg(seconds(since), seconds(m_end), parameter));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value(QStringLiteral("step_seconds")).toInteger(), step / 1000);
        const std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, false);
        const std::vector<HistoryStore::Figures> expected =
            store->buckets(Gateway, since, m_end, step, QDateTime::currentMSecsSinceEpoch());
        const QJsonArray buckets = reply.json.value(QStringLiteral("buckets")).toArray();
        QCOMPARE(size_t(buckets.size()), expected.size());
        QVERIFY(!expected.empty());
        for (size_t i = 0; i < expected.size(); ++i) {
            const QJsonObject b = buckets.at(qsizetype(i)).toObject();
            QCOMPARE(b.value(QStringLiteral("start")).toString(), iso(expected[i].start));
            QCOMPARE(b.value(QStringLiteral("end")).toString(), iso(expected[i].end));
            QCOMPARE(b.value(QStringLiteral("probes")).toInteger(), expected[i].count);
            QCOMPARE(b.value(QStringLiteral("lost")).toInteger(), expected[i].lost);
            QCOMPARE(b.value(QStringLiteral("slow")).toInteger(), expected[i].slow);
            QCOMPARE(b.value(QStringLiteral("median_ms")).toInt(-1), expected[i].medianMs);
            QCOMPARE(b.value(QStringLiteral("max_ms")).toInt(-1), expected[i].maxMs);
        }
        const QJsonArray outages = reply.json.value(QStringLiteral("outages")).toArray();
        QCOMPARE(outages.size(), 1);
        QCOMPARE(outages.at(0).toObject().value(QStringLiteral("start")).toString(), iso(minuteOf(3)));
        QCOMPARE(outages.at(0).toObject().value(QStringLiteral("end")).toString(), iso(minuteOf(5)));
        QCOMPARE(outages.at(0).toObject().value(QStringLiteral("ongoing")).toBool(), false);
        QStringList changes;
        for (const QJsonValue &c : reply.json.value(QStringLiteral("changes")).toArray())
            changes << c.toObject().value(QStringLiteral("state")).toString();
        QCOMPARE(changes,
                 (QStringList{QStringLiteral("alive"), QStringLiteral("dead"), QStringLiteral("alive"),
                              QStringLiteral("dying"), QStringLiteral("alive")}));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("no device") << QString() << 400 << QStringLiteral("give the device");
        QTest::newRow("empty device")
            << QStringLiteral("device=") << 400 << QStringLiteral("give the device");
        QTest::newRow("unknown parameter")
            << QStringLiteral("device=7&from=1") << 400 << QStringLiteral("unknown parameter \"from\"");
        QTest::newRow("since not a time")
            << QStringLiteral("device=7&since=yesterday") << 400 << QStringLiteral("since is not a time");
        QTest::newRow("until not a time") << QStringLiteral("device=7&until=2026-13-45T00:00:00Z") << 400
                                          << QStringLiteral("until is not a time");
        QTest::newRow("empty range") << QStringLiteral("device=7&since=2000&until=1000") << 400
                                     << QStringLiteral("since must come before until");
        QTest::newRow("resolution") << QStringLiteral("device=7&resolution=second") << 400
                                    << QStringLiteral("resolution must be raw, minute or hour");
        QTest::newRow("step zero") << QStringLiteral("device=7&step=0") << 400
                                   << QStringLiteral("step must be a whole number");
        QTest::newRow("step words") << QStringLiteral("device=7&step=ten") << 400
                                    << QStringLiteral("step must be a whole number");
        QTest::newRow("both") << QStringLiteral("device=7&step=60&resolution=hour") << 400
                              << QStringLiteral("not both");
        QTest::newRow("too many buckets") << QStringLiteral("device=7&since=0&until=34560000&step=1") << 400
                                          << QStringLiteral("more than 100000 buckets");
        QTest::newRow("unknown device")
            << QStringLiteral("device=nobody") << 404 << QStringLiteral("no device \"nobody\" on this probe");
        QTest::newRow("unknown number")
            << QStringLiteral("device=99") << 404 << QStringLiteral("no device \"99\"");
    }
    void refusals()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QString, error);
        const Reply reply = get(m_endpoints->port(), QStringLiteral("/api/v1/history?") + query);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.contentType, QByteArray("application/json"));
        const QString said = reply.json.value(QStringLiteral("error")).toString();
        QVERIFY2(said.contains(error), qPrintable(said));
    }

    // A device that has left the inventory is still found in the history, by name or number.
    void deviceKnownOnlyToTheHistory()
    {
        for (const QString &device : {QStringLiteral("printer"), QStringLiteral("8")}) {
            const Reply reply = get(m_endpoints->port(),
                                    QStringLiteral("/api/v1/history?device=%1&resolution=raw").arg(device));
            QCOMPARE(reply.status, 200);
            QCOMPARE(reply.json.value(QStringLiteral("device"))
                         .toObject()
                         .value(QStringLiteral("address"))
                         .toString(),
                     QStringLiteral("10.0.0.8"));
            QCOMPARE(reply.json.value(QStringLiteral("probes")).toArray().size(), 1);
        }
    }

    // A result the recorder still holds is written before the answer is made.
    void resultOfAMomentAgo()
    {
        monitor::DeviceResult result;
        result.deviceId = Gateway;
        result.outcome = monitor::ProbeOutcome::GoodFast;
        result.status = QStringLiteral("Alive");
        result.roundTripMs = 42;
        result.time = QDateTime::currentDateTimeUtc();
        m_recorder->record(result);
        const Reply reply =
            get(m_endpoints->port(), QStringLiteral("/api/v1/history?device=7&resolution=raw&since=%1")
                                         .arg(seconds(m_end - HistoryStore::Hour)));
        const QJsonArray probes = reply.json.value(QStringLiteral("probes")).toArray();
        QCOMPARE(probes.size(), Pattern.size() + 1);
        QCOMPARE(probes.last().toObject().value(QStringLiteral("rtt_ms")).toInt(), 42);
    }

    // Without a history file yet the device is there with nothing in it; with its history lost, 503.
    void noHistory()
    {
        m_endpoints.reset();
        m_recorder.reset();
        QVERIFY(QFile::remove(HistoryStore::FileName));
        monitor::HistoryRecorder recorder(HistoryStore::FileName);
        probe::ProbeEndpoints endpoints(&m_board, {});
        endpoints.setHistory(&recorder);
        QString error;
        QVERIFY(endpoints.listen(QHostAddress::LocalHost, 0, &error));
        Reply reply = get(endpoints.port(), QStringLiteral("/api/v1/history?device=gw-1"));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.json.value(QStringLiteral("buckets")).toArray().size(), 0);
        QCOMPARE(
            reply.json.value(QStringLiteral("summary")).toObject().value(QStringLiteral("probes")).toInt(),
            0);

        monitor::HistoryRecorder lost(m_folder->file(QStringLiteral("missing/folder/h.dat")));
        QVERIFY(!lost.open());
        endpoints.setHistory(&lost);
        reply = get(endpoints.port(), QStringLiteral("/api/v1/history?device=gw-1"));
        QCOMPARE(reply.status, 503);
        QVERIFY(reply.json.value(QStringLiteral("error"))
                    .toString()
                    .startsWith(QStringLiteral("no history is kept")));
    }

    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        const qint64 eight = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch();
        QTest::newRow("UTC") << QStringLiteral("2026-12-13T08:00:00Z") << eight;
        QTest::newRow("milliseconds") << QStringLiteral("2026-12-13T08:00:00.250Z") << eight + 250;
        QTest::newRow("offset") << QStringLiteral("2026-12-13T09:00:00+01:00") << eight;
        QTest::newRow("no zone is UTC") << QStringLiteral("2026-12-13T08:00:00") << eight;
        QTest::newRow("epoch seconds") << QString::number(eight / 1000) << eight;
        QTest::newRow("fractional seconds") << QStringLiteral("%1.5").arg(eight / 1000) << eight + 500;
        QTest::newRow("words") << QStringLiteral("now") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-5") << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }
    void times()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        const std::optional<qint64> parsed = probe::parseApiTime(text);
        QCOMPARE(parsed.value_or(-1), ms);
    }

    // Off loopback the history, like every endpoint, needs the token.
    void tokenOffLoopback()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        probe::ProbeEndpoints endpoints(&m_board, QByteArrayLiteral("hist-token"));
        endpoints.setHistory(m_recorder.get());
        QString error;
        QVERIFY2(endpoints.listen(QHostAddress::AnyIPv4, 0, &error), qPrintable(error));
        const QString path = QStringLiteral("/api/v1/history?device=7");
        QCOMPARE(get(endpoints.port(), path).status, 401);
        QCOMPARE(get(endpoints.port(), path, "Bearer hist-tokem").status, 401);
        QCOMPARE(get(endpoints.port(), path, "Bearer hist-token").status, 200);
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestHistoryApi test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_historyapi.moc"
