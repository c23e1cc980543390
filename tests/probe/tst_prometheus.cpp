// quorvex-probe watched by a real Prometheus: devices in this test's own network namespace, one of
// which is taken away while the probe runs.
#include "InventoryRows.h"
#include "NetworkNamespaces.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>
#include <QUrlQuery>

namespace {

QString s_networkProblem;
const QString HostileName = QStringLiteral("core \"gw\" \\ rack\nA");

quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

QByteArray httpGet(const QUrl &url)
{
    QNetworkAccessManager manager;
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    finished.wait(5000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

// Device name -> value of quorvex_device_up as Prometheus has it now.
QHash<QString, QString> upByDevice(quint16 prometheusPort)
{
    QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/query").arg(prometheusPort));
    url.setQuery(QUrlQuery{{QStringLiteral("query"), QStringLiteral("quorvex_device_up")}});
    const QJsonArray series = QJsonDocument::fromJson(httpGet(url))
                                  .object()
                                  .value(QStringLiteral("data"))
                                  .toObject()
                                  .value(QStringLiteral("result"))
                                  .toArray();
    QHash<QString, QString> up;
    for (const QJsonValue &entry : series) {
        const QJsonObject object = entry.toObject();
        up.insert(
            object.value(QStringLiteral("metric")).toObject().value(QStringLiteral("device")).toString(),
            object.value(QStringLiteral("value")).toArray().at(1).toString());
    }
    return up;
}

} // namespace

class TestPrometheus : public QObject
{
    Q_OBJECT

private slots:
    void prometheusSeesDevicesGoDown()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        if (QStandardPaths::findExecutable(QStringLiteral("prometheus")).isEmpty())
            QSKIP("prometheus is not installed (Debian package prometheus)");
        // 192.0.2.10 answers while this namespace's link has it; taken away, the probes to it go out of a
        // link whose other end never answers.
        QVERIFY(testsupport::ip(QStringLiteral("link add qv0 type veth peer name qv1")));
        QVERIFY(testsupport::ip(QStringLiteral("addr add 192.0.2.1/24 dev qv0")));
        QVERIFY(testsupport::ip(QStringLiteral("addr add 192.0.2.10/24 dev qv0")));
        QVERIFY(testsupport::ip(QStringLiteral("link set qv0 up")));
        QVERIFY(testsupport::ip(QStringLiteral("link set qv1 up")));

        testsupport::WorkingFolder folder;
        QVERIFY(testsupport::createInventory());
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("DomainInfo"),
                                             {{QStringLiteral("DomainName"), QStringLiteral("Lab")},
                                              {QStringLiteral("Interval"), QStringLiteral("0.5")},
                                              {QStringLiteral("PingTO"), QStringLiteral("0.3")}}));
        const auto addDevice = [](const QString &name, const QString &address) {
            return testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                                {{QStringLiteral("DeviceName"), name},
                                                 {QStringLiteral("DeviceIP"), address},
                                                 {QStringLiteral("PubID"), 1},
                                                 {QStringLiteral("InTestQue"), QStringLiteral("Yes")}});
        };
        QVERIFY(addDevice(QStringLiteral("loopback"), QStringLiteral("127.0.0.5")));
        QVERIFY(addDevice(HostileName, QStringLiteral("192.0.2.1")));
        QVERIFY(addDevice(QStringLiteral("leaving"), QStringLiteral("192.0.2.10")));
        QVERIFY(addDevice(QStringLiteral("silent"), QStringLiteral("192.0.2.77")));

        const quint16 probePort = freePort();
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(QUORVEX_PROBE),
                    {QStringLiteral("--data-folder"), folder.path(), QStringLiteral("--listen"),
                     QStringLiteral("127.0.0.1:%1").arg(probePort)});
        QVERIFY(probe.waitForStarted());

        const quint16 prometheusPort = freePort();
        QFile config(folder.file(QStringLiteral("prometheus.yml")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(QStringLiteral("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                                    "scrape_configs:\n  - job_name: quorvex\n    static_configs:\n"
                                    "      - targets: ['127.0.0.1:%1']\n")
                         .arg(probePort)
                         .toUtf8());
        config.close();
        QProcess prometheus;
        prometheus.setProcessChannelMode(QProcess::MergedChannels);
        prometheus.start(QStringLiteral("prometheus"),
                         {QStringLiteral("--config.file=") + config.fileName(),
                          QStringLiteral("--storage.tsdb.path=") + folder.file(QStringLiteral("tsdb")),
                          QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(prometheusPort)});
        QVERIFY(prometheus.waitForStarted());
        const auto cleanup = qScopeGuard([&] {
            prometheus.terminate();
            prometheus.waitForFinished(10000);
            probe.kill();
            probe.waitForFinished(5000);
        });

        const auto settled = [&] {
            const QHash<QString, QString> up = upByDevice(prometheusPort);
            return up.value(QStringLiteral("loopback")) == QLatin1String("1") &&
                   up.value(HostileName) == QLatin1String("1") &&
                   up.value(QStringLiteral("leaving")) == QLatin1String("1") &&
                   up.value(QStringLiteral("silent")) == QLatin1String("0");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(
            settled(), qPrintable(QString::fromUtf8(probe.readAll() + prometheus.readAll().right(2000))),
            40000);

        // Taken away: a few scrapes later Prometheus has it down, the others as they were.
        QVERIFY(testsupport::ip(QStringLiteral("addr del 192.0.2.10/24 dev qv0")));
        QTRY_COMPARE_WITH_TIMEOUT(upByDevice(prometheusPort).value(QStringLiteral("leaving")),
                                  QStringLiteral("0"), 20000);
        QCOMPARE(upByDevice(prometheusPort).value(QStringLiteral("loopback")), QStringLiteral("1"));

        // The probe keeps the history as the desktop program does: the outage is there, still going on.
        QUrl history(QStringLiteral("http://127.0.0.1:%1/api/v1/history").arg(probePort));
        history.setQuery(QUrlQuery{{QStringLiteral("device"), QStringLiteral("leaving")},
                                   {QStringLiteral("resolution"), QStringLiteral("raw")}});
        const QJsonObject answer = QJsonDocument::fromJson(httpGet(history)).object();
        QVERIFY(!answer.value(QStringLiteral("probes")).toArray().isEmpty());
        const QJsonArray outages = answer.value(QStringLiteral("outages")).toArray();
        QCOMPARE(outages.size(), 1);
        QVERIFY(outages.at(0).toObject().value(QStringLiteral("ongoing")).toBool());

        // SIGTERM ends the probe cleanly.
        probe.terminate();
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
        QCOMPARE(probe.exitCode(), 0);
        const QString said = QString::fromUtf8(probe.readAll());
        QVERIFY2(said.contains(QStringLiteral("down: leaving (192.0.2.10)")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("quorvex-probe: stopped")), qPrintable(said));
        // What the probe wrote is in the file itself.
        const QList<QVariantMap> rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"), {QStringLiteral("DeviceName"), QStringLiteral("Status")});
        QCOMPARE(rows.at(2).value(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));
        QCOMPARE(rows.at(0).value(QStringLiteral("Status")).toString(), QStringLiteral("Alive"));
        QVERIFY(QFile::exists(folder.file(QStringLiteral("quorvex-history.dat"))));
    }

    void refusesWithoutTokenOffLoopback()
    {
        testsupport::WorkingFolder folder;
        QVERIFY(testsupport::createInventory());
        QProcess probe;
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(QUORVEX_PROBE), {QStringLiteral("--data-folder"), folder.path(),
                                                    QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY(probe.readAll().contains("--token-file"));
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QCoreApplication app(argc, argv);
    TestPrometheus test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prometheus.moc"
