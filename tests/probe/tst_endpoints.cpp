// The probe's HTTP endpoints: the exposition text (checked by promtool), the status JSON, and the
// bearer token that guards every endpoint off loopback.
#include "NetworkNamespaces.h"
#include "probe/DeviceBoard.h"
#include "probe/Exposition.h"
#include "probe/ProbeEndpoints.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using probe::DeviceBoard;

namespace {

QString s_networkProblem;

DeviceBoard::Device device(qint64 id, const QString &name, const QString &address, const QString &type)
{
    DeviceBoard::Device d;
    d.id = id;
    d.name = name;
    d.address = address;
    d.type = type;
    d.queued = true;
    return d;
}

monitor::DeviceResult result(qint64 id, monitor::ProbeOutcome outcome, const QString &status, int rtt = -1)
{
    monitor::DeviceResult r;
    r.deviceId = id;
    r.outcome = outcome;
    r.status = status;
    r.roundTripMs = rtt;
    r.time = QDateTime(QDate(2026, 12, 13), QTime(8, 0), Qt::UTC);
    return r;
}

struct Reply
{
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QByteArray contentEncoding;
};

Reply get(quint16 port, const QString &path, const QByteArray &authorization = {},
          const QByteArray &acceptEncoding = {})
{
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!authorization.isEmpty())
        request.setRawHeader("Authorization", authorization);
    // Given by hand, so the body comes as sent.
    request.setRawHeader("Accept-Encoding",
                         acceptEncoding.isEmpty() ? QByteArray("identity") : acceptEncoding);
    QNetworkReply *reply = manager.get(request);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!finished.wait(10000))
        return {};
    Reply answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                 reply->header(QNetworkRequest::ContentTypeHeader).toByteArray(),
                 reply->rawHeader("Content-Encoding")};
    reply->deleteLater();
    return answer;
}

// The gzip file unpacked by gzip(1), which checks its CRC and length; empty when it is refused.
QByteArray gunzip(const QByteArray &gzip)
{
    QProcess process;
    process.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    if (!process.waitForStarted())
        return {};
    process.write(gzip);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

std::vector<DeviceBoard::Device> manyDevices(int count)
{
    std::vector<DeviceBoard::Device> devices;
    for (int i = 0; i < count; ++i)
        devices.push_back(device(i + 1, QStringLiteral("device-%1").arg(i),
                                 QStringLiteral("127.1.%1.%2").arg(i / 250).arg(i % 250 + 1),
                                 QStringLiteral("Servers")));
    return devices;
}

} // namespace

class TestEndpoints : public QObject
{
    Q_OBJECT

private slots:
    void labelValuesAreEscaped_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringLiteral("router-1") << QByteArray("router-1");
        QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("say \\\"hi\\\"");
        QTest::newRow("backslash") << QStringLiteral("C:\\dir") << QByteArray("C:\\\\dir");
        QTest::newRow("newline") << QStringLiteral("two\nlines") << QByteArray("two\\nlines");
        QTest::newRow("non-ASCII") << QStringLiteral("Größe") << QStringLiteral("Größe").toUtf8();
    }
    void labelValuesAreEscaped()
    {
        QFETCH(QString, value);
        QFETCH(QByteArray, written);
        QCOMPARE(probe::escapeLabelValue(value), written);
    }

    void exposition()
    {
        DeviceBoard board;
        board.setDevices({device(1, QStringLiteral("gw \"core\"\\\nrack"), QStringLiteral("10.0.0.1"),
                                 QStringLiteral("Routers")),
                          device(2, QStringLiteral("printer"), QStringLiteral("10.0.0.2"), QString()),
                          device(3, QStringLiteral("never"), QStringLiteral("10.0.0.3"), QString())});
        board.report(result(1, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 3));
        board.report(result(2, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 4));
        board.report(result(2, monitor::ProbeOutcome::NoReply, QStringLiteral("Dead")));
        board.setLastPassMs(1250);
        const QByteArray text = probe::metricsText(board);
        const auto has = [&text](const QByteArray &line) { return text.contains(line); };

        const QByteArray gw = "device=\"gw \\\"core\\\"\\\\\\nrack\",address=\"10.0.0.1\",type=\"Routers\"";
        const QByteArray printer = "device=\"printer\",address=\"10.0.0.2\",type=\"\"";
        QVERIFY(has("quorvex_device_up{" + gw + "} 1\n"));
        QVERIFY(has("quorvex_device_up{" + printer + "} 0\n"));
        QVERIFY(!has("quorvex_device_up{device=\"never\"")); // not probed yet: no verdict
        QVERIFY(has("quorvex_device_rtt_seconds{" + gw + "} 0.003\n"));
        QVERIFY(!has("quorvex_device_rtt_seconds{" + printer)); // its last probe had no answer
        QVERIFY(has("quorvex_device_state{" + printer + ",state=\"dead\"} 1\n"));
        QVERIFY(has("quorvex_device_state{" + printer + ",state=\"alive\"} 0\n"));
        QVERIFY(has("quorvex_device_probes_total{" + printer + "} 2\n"));
        QVERIFY(has("quorvex_device_lost_total{" + printer + "} 1\n"));
        QVERIFY(has("quorvex_pass_duration_seconds 1.25\n"));
        QVERIFY(has("quorvex_devices 3\n"));

        // The format's own checker agrees.
        QProcess promtool;
        promtool.start(QStringLiteral("promtool"), {QStringLiteral("check"), QStringLiteral("metrics")});
        QVERIFY2(promtool.waitForStarted(), "promtool is missing (Debian package prometheus)");
        promtool.write(text);
        promtool.closeWriteChannel();
        QVERIFY(promtool.waitForFinished(30000));
        QVERIFY2(promtool.exitCode() == 0, promtool.readAllStandardError().constData());
    }

    void statusJson()
    {
        DeviceBoard board;
        board.setDevices(
            {device(7, QStringLiteral("sw"), QStringLiteral("10.0.0.7"), QStringLiteral("Switches"))});
        for (int i = 0; i < 3; ++i)
            board.report(result(7, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 2));
        board.report(result(7, monitor::ProbeOutcome::ErrorReply, QStringLiteral("Dead")));
        const QJsonObject status = QJsonDocument::fromJson(probe::statusJson(board)).object();
        const QJsonObject sw = status.value(QStringLiteral("devices")).toArray().at(0).toObject();
        QCOMPARE(sw.value(QStringLiteral("name")).toString(), QStringLiteral("sw"));
        QCOMPARE(sw.value(QStringLiteral("type")).toString(), QStringLiteral("Switches"));
        QCOMPARE(sw.value(QStringLiteral("state")).toString(), QStringLiteral("dead"));
        QCOMPARE(sw.value(QStringLiteral("probes")).toInt(), 4);
        QCOMPARE(sw.value(QStringLiteral("lost")).toInt(), 1);
        QCOMPARE(sw.value(QStringLiteral("availability")).toDouble(), 0.75);
        QVERIFY(sw.value(QStringLiteral("rtt_ms")).isNull());
        QCOMPARE(sw.value(QStringLiteral("last_probe")).toString(), QStringLiteral("2026-12-13T08:00:00Z"));
        QVERIFY(sw.value(QStringLiteral("unreachable_behind")).isNull());
        QCOMPARE(sw.value(QStringLiteral("maintenance")).toBool(), false);

        // What the watch rules make of a device: behind a Dead one, in a quiet time, flapping.
        monitor::DeviceResult behind = result(7, monitor::ProbeOutcome::NoReply, QStringLiteral("Dead"));
        behind.state = monitor::WatchState::Unreachable;
        behind.behindId = 3;
        behind.flapping = true;
        board.report(behind);
        QJsonObject watched = QJsonDocument::fromJson(probe::statusJson(board))
                                  .object()
                                  .value(QStringLiteral("devices"))
                                  .toArray()
                                  .at(0)
                                  .toObject();
        QCOMPARE(watched.value(QStringLiteral("state")).toString(), QStringLiteral("dead"));
        QCOMPARE(watched.value(QStringLiteral("unreachable_behind")).toInt(), 3);
        QCOMPARE(watched.value(QStringLiteral("flapping")).toBool(), true);
        behind.state = monitor::WatchState::Maintenance;
        board.report(behind);
        watched = QJsonDocument::fromJson(probe::statusJson(board))
                      .object()
                      .value(QStringLiteral("devices"))
                      .toArray()
                      .at(0)
                      .toObject();
        QVERIFY(watched.value(QStringLiteral("unreachable_behind")).isNull());
        QCOMPARE(watched.value(QStringLiteral("maintenance")).toBool(), true);
    }

    // The kept text and its gzip form follow every change of the board, piece by piece, and stay equal to
    // a text made afresh.
    void cachedTextFollowsTheBoard()
    {
        DeviceBoard board;
        board.setDevices(manyDevices(1000)); // several pieces, the last one short
        probe::MetricsCache cache;
        const auto check = [&](const char *when) {
            const QByteArray fresh = probe::metricsText(board);
            QVERIFY2(cache.text(board) == fresh, when);
            QVERIFY2(gunzip(cache.gzipped(board)) == fresh, when);
        };
        check("before any probe");
        for (int id = 1; id <= 1000; id += 3)
            board.report(result(id, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), id % 50));
        check("after a pass over a third");
        const QByteArray gzipBefore = cache.gzipped(board);
        check("unchanged");
        QCOMPARE(cache.gzipped(board).constData(), gzipBefore.constData()); // kept, not made again
        board.report(result(500, monitor::ProbeOutcome::NoReply, QStringLiteral("Dead")));
        board.report(result(1000, monitor::ProbeOutcome::GoodSlow, QStringLiteral("Dying"), 150));
        check("after two devices changed");
        QVERIFY(
            cache.text(board).contains("quorvex_device_state{device=\"device-499\",address=\"127.1.1.250\","
                                       "type=\"Servers\",state=\"dead\"} 1\n"));
        // Compressed ahead of a scrape, then one more change before it.
        board.report(result(3, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 7));
        cache.prepare(board);
        board.report(result(300, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 8));
        check("after changes before and after preparing");
        board.setLastPassMs(4321);
        check("after a pass");
        board.setDevices(manyDevices(130));
        check("after a reload with fewer devices");
        QVERIFY(!cache.text(board).contains("device-130\""));
        // A short text compresses as well.
        board.setDevices({});
        check("without devices");
    }

    void gzipIsAcceptedAsAsked_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("gzip");
        QTest::newRow("Prometheus") << QByteArray("gzip") << true;
        QTest::newRow("browser") << QByteArray("gzip, deflate, br") << true;
        QTest::newRow("spaces and case") << QByteArray("deflate ,  GZip ;q=0.5") << true;
        QTest::newRow("x-gzip") << QByteArray("x-gzip") << true;
        QTest::newRow("anything") << QByteArray("*") << true;
        QTest::newRow("refused") << QByteArray("gzip;q=0") << false;
        QTest::newRow("refused, anything else") << QByteArray("gzip;q=0.000, *") << false;
        QTest::newRow("identity") << QByteArray("identity") << false;
        QTest::newRow("deflate only") << QByteArray("deflate") << false;
        QTest::newRow("none") << QByteArray() << false;
    }
    void gzipIsAcceptedAsAsked()
    {
        QFETCH(QByteArray, header);
        QFETCH(bool, gzip);
        QCOMPARE(probe::acceptsGzip(header), gzip);
    }

    // Asked for gzip, /metrics sends it; asked for nothing, the plain text.
    void metricsOverHttpWithAndWithoutGzip()
    {
        DeviceBoard board;
        board.setDevices(manyDevices(300));
        for (int id = 1; id <= 300; ++id)
            board.report(result(id, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive"), 1));
        probe::ProbeEndpoints endpoints(&board, {});
        QString error;
        QVERIFY2(endpoints.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        const Reply plain = get(endpoints.port(), QStringLiteral("/metrics"));
        QCOMPARE(plain.status, 200);
        QCOMPARE(plain.contentEncoding, QByteArray());
        QCOMPARE(plain.body, probe::metricsText(board));
        const Reply gzip = get(endpoints.port(), QStringLiteral("/metrics"), {}, "gzip");
        QCOMPARE(gzip.status, 200);
        QCOMPARE(gzip.contentEncoding, QByteArray("gzip"));
        QVERIFY(gzip.contentType.startsWith("text/plain; version=0.0.4"));
        QVERIFY(gzip.body.size() * 5 < plain.body.size());
        QCOMPARE(gunzip(gzip.body), plain.body);
        // A change between two scrapes is in the next one.
        board.report(result(42, monitor::ProbeOutcome::NoReply, QStringLiteral("Dead")));
        const QByteArray after = gunzip(get(endpoints.port(), QStringLiteral("/metrics"), {}, "gzip").body);
        QCOMPARE(after, probe::metricsText(board));
        QVERIFY(after != plain.body);
    }

    void loopbackNeedsNoToken()
    {
        DeviceBoard board;
        probe::ProbeEndpoints endpoints(&board, {});
        QString error;
        QVERIFY2(endpoints.listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        const Reply metrics = get(endpoints.port(), QStringLiteral("/metrics"));
        QCOMPARE(metrics.status, 200);
        QVERIFY(metrics.contentType.startsWith("text/plain; version=0.0.4"));
        QCOMPARE(get(endpoints.port(), QStringLiteral("/healthz")).body, QByteArray("ok\n"));
        QCOMPARE(get(endpoints.port(), QStringLiteral("/api/v1/status")).status, 200);
        QCOMPARE(get(endpoints.port(), QStringLiteral("/nothing")).status, 404);
    }

    void otherAddressesNeedTheToken()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        DeviceBoard board;
        QString error;
        {
            probe::ProbeEndpoints withoutToken(&board, {});
            QVERIFY(!withoutToken.listen(QHostAddress::AnyIPv4, 0, &error));
            QVERIFY(error.contains(QStringLiteral("--token-file")));
        }
        probe::ProbeEndpoints endpoints(&board, QByteArrayLiteral("s3cret-token"));
        QVERIFY2(endpoints.listen(QHostAddress::AnyIPv4, 0, &error), qPrintable(error));
        for (const QString &path :
             {QStringLiteral("/metrics"), QStringLiteral("/api/v1/status"), QStringLiteral("/healthz")}) {
            QCOMPARE(get(endpoints.port(), path).status, 401);
            QCOMPARE(get(endpoints.port(), path, "Bearer wrong-token!").status, 401);
            QCOMPARE(get(endpoints.port(), path, "Bearer s3cret-tokem").status, 401);
            QCOMPARE(get(endpoints.port(), path, "Bearer s3cret-token").status, 200);
        }
    }

    void tokenFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("owner only") << 0600 << QByteArray("abc123\n") << true;
        QTest::newRow("owner read only") << 0400 << QByteArray("abc123") << true;
        QTest::newRow("group may read") << 0640 << QByteArray("abc123\n") << false;
        QTest::newRow("anyone may read") << 0644 << QByteArray("abc123\n") << false;
        QTest::newRow("empty") << 0600 << QByteArray("\n") << false;
        QTest::newRow("two lines") << 0600 << QByteArray("abc\ndef\n") << false;
    }
    void tokenFile()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("token"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        QVERIFY(::chmod(QFile::encodeName(path).constData(), static_cast<mode_t>(mode)) == 0);
        QByteArray token;
        QString error;
        QCOMPARE(probe::readTokenFile(path, &token, &error), accepted);
        if (accepted)
            QCOMPARE(token, QByteArray("abc123"));
        else
            QVERIFY(!error.isEmpty());
        QVERIFY(!probe::readTokenFile(dir.filePath(QStringLiteral("missing")), &token, &error));
    }

    void listenAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("port");
        QTest::newRow("v4") << QStringLiteral("127.0.0.1:9310") << QStringLiteral("127.0.0.1") << 9310;
        QTest::newRow("any") << QStringLiteral("0.0.0.0:80") << QStringLiteral("0.0.0.0") << 80;
        QTest::newRow("v6") << QStringLiteral("[::1]:9310") << QStringLiteral("::1") << 9310;
        QTest::newRow("port only") << QStringLiteral("9311") << QStringLiteral("127.0.0.1") << 9311;
        QTest::newRow("no port") << QStringLiteral("127.0.0.1:") << QString() << -1;
        QTest::newRow("port too big") << QStringLiteral("127.0.0.1:70000") << QString() << -1;
        QTest::newRow("name") << QStringLiteral("localhost:9310") << QString() << -1;
    }
    void listenAddresses()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        QFETCH(int, port);
        QHostAddress parsed;
        quint16 parsedPort = 0;
        QString error;
        QCOMPARE(probe::parseListenAddress(text, &parsed, &parsedPort, &error), port >= 0);
        if (port >= 0) {
            QCOMPARE(parsed, QHostAddress(address));
            QCOMPARE(int(parsedPort), port);
        }
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestEndpoints test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_endpoints.moc"
