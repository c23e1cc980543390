#include "monitor/EchoProbe.h"
#include "NetworkNamespaces.h"
#include "platform/IcmpEchoService.h"
#include "TestSupport.h"

#include <chrono>
#include <cstdio>
#include <qcoro/qcorotask.h>
#include <QtTest>
#include <unistd.h>

// Probes run from inside test-made network namespaces: this program starts itself there with
//   --probe <auto|ping|raw> <address> <ttl> [blocking]
// and prints "<reply count> <status> <round trip ms> <elapsed ms> <event loop turns>" (and, for "auto",
// the permission sentence on a second line). The probe is awaited from the event loop as the program
// does, unless "blocking" asks for the blocking call; a 10 ms timer counts the loop's turns meanwhile.

using Sockets = platform::IcmpEchoService::Sockets;
using testsupport::ip;
using testsupport::runProgram;

namespace {

int probeChild(int argc, char **argv)
{
    if (argc < 5)
        return 2;
    QCoreApplication app(argc, argv);
    const bool blocking = argc >= 6 && qstrcmp(argv[5], "blocking") == 0;
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, &ticker, [&turns] { ++turns; });
    ticker.start(10);
    const QByteArray kind = argv[2];
    const Sockets sockets = kind == "ping"  ? Sockets::PingOnly
                            : kind == "raw" ? Sockets::RawOnly
                                            : Sockets::PingThenRaw;
    platform::IcmpEchoService service(sockets);
    const quint32 address = quint32(monitor::ConvertIPAddressToLong(QString::fromLatin1(argv[3])));
    const QByteArray payload(monitor::EchoPayload, sizeof monitor::EchoPayload - 1);
    const auto start = std::chrono::steady_clock::now();
    const int ttl = QByteArray(argv[4]).toInt();
    const platform::EchoReply reply =
        blocking ? service.sendEcho(address, ttl, payload, monitor::EchoTimeoutMs)
                 : QCoro::waitFor(service.sendEchoAsync(address, ttl, payload, monitor::EchoTimeoutMs));
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::printf("%u %u %d %lld %d\n", reply.replyCount, reply.status, reply.roundTripMs,
                static_cast<long long>(elapsed.count()), turns);
    if (kind == "auto")
        std::printf("%s\n", platform::echoPermissionProblem().toUtf8().constData());
    return 0;
}

// Three namespaces in a row, torn down again in the destructor:
//   client 192.0.2.2 -- 192.0.2.1 router 198.51.100.1 -- 198.51.100.2 target (answers no echo)
// The router reports 198.51.100.200 unreachable and 198.51.100.201 prohibited; the client has no route
// to 198.51.100.250. Ping sockets are allowed to every group inside the client only.
class TestNetwork
{
public:
    TestNetwork()
    {
        removeLeftovers();
        const QString id = QString::number(::getpid());
        client = QStringLiteral("qvxe%1c").arg(id);
        router = QStringLiteral("qvxe%1r").arg(id);
        target = QStringLiteral("qvxe%1t").arg(id);
        const QStringList steps = {
            QStringLiteral("netns add %1").arg(client),
            QStringLiteral("netns add %1").arg(router),
            QStringLiteral("netns add %1").arg(target),
            QStringLiteral("link add c0 netns %1 type veth peer name r0 netns %2").arg(client, router),
            QStringLiteral("link add r1 netns %1 type veth peer name t0 netns %2").arg(router, target),
            QStringLiteral("-n %1 addr add 192.0.2.2/24 dev c0").arg(client),
            QStringLiteral("-n %1 link set c0 up").arg(client),
            QStringLiteral("-n %1 link set lo up").arg(client),
            QStringLiteral("-n %1 route add default via 192.0.2.1").arg(client),
            QStringLiteral("-n %1 route add unreachable 198.51.100.250/32").arg(client),
            QStringLiteral("-n %1 addr add 192.0.2.1/24 dev r0").arg(router),
            QStringLiteral("-n %1 addr add 198.51.100.1/24 dev r1").arg(router),
            QStringLiteral("-n %1 link set r0 up").arg(router),
            QStringLiteral("-n %1 link set r1 up").arg(router),
            QStringLiteral("-n %1 route add unreachable 198.51.100.200/32").arg(router),
            QStringLiteral("-n %1 route add prohibit 198.51.100.201/32").arg(router),
            QStringLiteral("-n %1 addr add 198.51.100.2/24 dev t0").arg(target),
            QStringLiteral("-n %1 link set t0 up").arg(target),
            QStringLiteral("-n %1 link set lo up").arg(target),
            QStringLiteral("-n %1 route add default via 198.51.100.1").arg(target),
        };
        for (const QString &step : steps) {
            if (!ip(step)) {
                problem = QStringLiteral("cannot build the test network namespaces (ip %1 failed; this test "
                                         "needs root and network namespaces)")
                              .arg(step);
                return;
            }
        }
        const QList<QPair<QString, QString>> settings = {
            {router, QStringLiteral("net.ipv4.ip_forward=1")},
            {router, QStringLiteral("net.ipv4.icmp_ratelimit=0")},
            {target, QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")},
            {client, QStringLiteral("net.ipv4.ping_group_range=0 2147483647")},
        };
        for (const auto &[ns, setting] : settings) {
            if (!runProgram(QStringLiteral("ip"),
                            {QStringLiteral("netns"), QStringLiteral("exec"), ns, QStringLiteral("sysctl"),
                             QStringLiteral("-qw"), setting})) {
                problem = QStringLiteral("cannot set %1 in a test namespace").arg(setting);
                return;
            }
        }
    }
    ~TestNetwork()
    {
        for (const QString &ns : {client, router, target})
            runProgram(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("del"), ns});
    }

    // Namespaces of an earlier run that died before it could delete them (its process is gone).
    static void removeLeftovers() { testsupport::removeStaleNamespaces(QStringLiteral("qvxe")); }

    QStringList inNamespace(const QString &ns, const QStringList &command) const
    {
        return testsupport::inNamespace(ns, command);
    }

    QString client, router, target;
    QString problem; // empty when the network stands
};

struct ChildProbe
{
    bool ran = false;
    quint32 count = 0;
    quint32 status = 0;
    qint32 roundTripMs = 0;
    qint64 elapsedMs = 0;
    int loopTurns = 0;
    QString permissionProblem;
};

ChildProbe probeFrom(const QStringList &prefix, const QString &kind, const QString &address, int ttl,
                     bool blocking = false)
{
    ChildProbe result;
    QString output;
    QStringList command =
        prefix + QStringList{QCoreApplication::applicationFilePath(), QStringLiteral("--probe"), kind,
                             address, QString::number(ttl)};
    if (blocking)
        command << QStringLiteral("blocking");
    if (!runProgram(command.first(), command.mid(1), &output))
        return result;
    const QStringList lines = output.split(QLatin1Char('\n'));
    const QStringList values = lines.value(0).split(QLatin1Char(' '));
    if (values.size() != 5)
        return result;
    result.ran = true;
    result.count = values[0].toUInt();
    result.status = values[1].toUInt();
    result.roundTripMs = values[2].toInt();
    result.elapsedMs = values[3].toLongLong();
    result.loopTurns = values[4].toInt();
    result.permissionProblem = lines.value(1);
    return result;
}

} // namespace

class TestEchoService : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestNetwork> m_network;
    QProcess m_warmUp;

    ChildProbe probeInClient(const QString &kind, const QString &address, int ttl, bool blocking = false)
    {
        return probeFrom(
            {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_network->client}, kind,
            address, ttl, blocking);
    }

private slots:
    void initTestCase()
    {
        m_network = std::make_unique<TestNetwork>();
        if (m_network->problem.isEmpty()) {
            // A router answers an unroutable packet only when the sender has saved up a second's worth of
            // "route error" allowance (net.ipv4.route.error_cost, global to the host), counted from its
            // first such packet. Send that first packet now, so that the unreachable tests run later.
            m_warmUp.start(QStringLiteral("ip"),
                           m_network->inNamespace(m_network->client,
                                                  {QStringLiteral("ping"), QStringLiteral("-c"),
                                                   QStringLiteral("1"), QStringLiteral("-W"),
                                                   QStringLiteral("1"), QStringLiteral("198.51.100.200")}));
        }
    }
    void cleanupTestCase()
    {
        m_warmUp.waitForFinished();
        m_network.reset();
    }

    void loopbackAnswersInThisNamespace()
    {
        platform::IcmpEchoService service;
        const platform::EchoReply reply =
            service.sendEcho(quint32(monitor::ConvertIPAddressToLong(QStringLiteral("127.0.0.1"))), 255,
                             QByteArray("Echo this string of data"), 1800);
        if (reply.replyCount == 0 && reply.status == platform::IpStatus::GeneralFailure)
            QSKIP(qPrintable(platform::echoPermissionProblem()));
        QCOMPARE(reply.replyCount, 1u);
        QCOMPARE(reply.status, platform::IpStatus::Success);
        QVERIFY(reply.roundTripMs >= 0 && reply.roundTripMs < 1800);
        QVERIFY(platform::echoPermissionProblem().isEmpty());
    }

    // Both socket kinds must read every kind of answer the same way.
    void answersReadTheSameOnBothSockets_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("ttl");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<quint32>("status");
        for (const QString &kind : {QStringLiteral("ping"), QStringLiteral("raw")}) {
            const auto row = [&](const char *name) -> QTestData & {
                return QTest::addRow("%s, %s", qPrintable(kind), name);
            };
            row("loopback") << kind << QStringLiteral("127.0.0.1") << 255 << 1u << 0u;
            row("neighbour") << kind << QStringLiteral("192.0.2.1") << 255 << 1u << 0u;
            row("ttl 1 dies at the router")
                << kind << QStringLiteral("198.51.100.2") << 1 << 1u << platform::IpStatus::TtlExpiredTransit;
            row("no route here, nothing sent") << kind << QStringLiteral("198.51.100.250") << 64 << 0u
                                               << platform::IpStatus::DestHostUnreachable;
            row("address that did not convert")
                << kind << QStringLiteral("10.0.0") << 255 << 0u << platform::IpStatus::BadDestination;
            row("ttl 0 cannot be sent")
                << kind << QStringLiteral("127.0.0.1") << 0 << 0u << platform::IpStatus::BadOption;
        }
    }
    void answersReadTheSameOnBothSockets()
    {
        if (!m_network->problem.isEmpty())
            QSKIP(qPrintable(m_network->problem));
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(int, ttl);
        QFETCH(quint32, count);
        QFETCH(quint32, status);
        const ChildProbe probe = probeInClient(kind, address, ttl);
        QVERIFY(probe.ran);
        QCOMPARE(probe.status, status);
        QCOMPARE(probe.count, count);
        QVERIFY(probe.roundTripMs >= 0 && probe.roundTripMs < 1800);
    }

    // The target drops every echo request. On the raw socket another program's echo replies arrive all the
    // while (a ping of loopback every 10 ms in the same namespace); none of them may pass for ours.
    void silentAddressGivesNoReplyAfterTheTimeOut_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("otherPings");
        QTest::addColumn<bool>("blocking");
        QTest::newRow("ping socket") << QStringLiteral("ping") << false << false;
        QTest::newRow("raw socket, other pings around") << QStringLiteral("raw") << true << false;
        QTest::newRow("ping socket, blocking call") << QStringLiteral("ping") << false << true;
    }
    void silentAddressGivesNoReplyAfterTheTimeOut()
    {
        if (!m_network->problem.isEmpty())
            QSKIP(qPrintable(m_network->problem));
        QFETCH(QString, kind);
        QFETCH(bool, otherPings);
        QFETCH(bool, blocking);
        QProcess pinger;
        if (otherPings) {
            pinger.start(
                QStringLiteral("ip"),
                m_network->inNamespace(m_network->client,
                                       {QStringLiteral("ping"), QStringLiteral("-q"), QStringLiteral("-i"),
                                        QStringLiteral("0.01"), QStringLiteral("127.0.0.1")}));
            QVERIFY(pinger.waitForStarted());
        }
        const ChildProbe probe = probeInClient(kind, QStringLiteral("198.51.100.2"), 255, blocking);
        if (otherPings) {
            QCOMPARE(pinger.state(), QProcess::Running); // it really was pinging during the probe
            pinger.kill();
            pinger.waitForFinished();
        }
        QVERIFY(probe.ran);
        QCOMPARE(probe.count, 0u);
        QCOMPARE(probe.status, platform::IpStatus::RequestTimedOut);
        QVERIFY2(probe.elapsedMs >= 1790, qPrintable(QString::number(probe.elapsedMs)));
        // Awaited, the wait lets the event loop run (a 10 ms timer would turn some 180 times); the
        // blocking call holds it for the whole time-out.
        if (blocking)
            QCOMPARE(probe.loopTurns, 0);
        else
            QVERIFY2(probe.loopTurns >= 20, qPrintable(QString::number(probe.loopTurns)));
    }

    // Runs after the time-out tests, when the router's error allowance has filled up (initTestCase).
    void routerErrorsAreErrorReplies_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("address");
        QTest::addColumn<quint32>("status");
        QTest::newRow("ping socket, host unreachable")
            << QStringLiteral("ping") << QStringLiteral("198.51.100.200")
            << platform::IpStatus::DestHostUnreachable;
        QTest::newRow("raw socket, host unreachable")
            << QStringLiteral("raw") << QStringLiteral("198.51.100.200")
            << platform::IpStatus::DestHostUnreachable;
        QTest::newRow("raw socket, administratively prohibited")
            << QStringLiteral("raw") << QStringLiteral("198.51.100.201")
            << platform::IpStatus::DestHostUnreachable;
    }
    void routerErrorsAreErrorReplies()
    {
        if (!m_network->problem.isEmpty())
            QSKIP(qPrintable(m_network->problem));
        QFETCH(QString, kind);
        QFETCH(QString, address);
        QFETCH(quint32, status);
        ChildProbe probe = probeInClient(kind, address, 64);
        if (probe.ran && probe.status == platform::IpStatus::RequestTimedOut) {
            // The router's kernel may keep an error back (it rate-limits ICMP errors, and on a busy
            // machine once left one unsent); a second probe a second later must then get its error.
            QTest::qWait(1100);
            probe = probeInClient(kind, address, 64);
        }
        QVERIFY(probe.ran);
        QCOMPARE(probe.status, status);
        QCOMPARE(probe.count, 1u);
    }

    // A user who may open neither socket: probes fail with the general failure, and the program can say
    // why and what to change.
    void userWithoutPermissionIsToldWhatToChange()
    {
        if (!m_network->problem.isEmpty())
            QSKIP(qPrintable(m_network->problem));
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("setpriv (util-linux) is needed to probe as another user");
        // The target namespace keeps the default ping_group_range "1 0": no group may open ping sockets.
        const ChildProbe probe =
            probeFrom({QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"),
                       m_network->target, QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                       QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")},
                      QStringLiteral("auto"), QStringLiteral("127.0.0.1"), 255);
        QVERIFY2(probe.ran, "the test program could not run as user 65534 (is its folder readable?)");
        QCOMPARE(probe.count, 0u);
        QCOMPARE(probe.status, platform::IpStatus::GeneralFailure);
        QVERIFY2(probe.permissionProblem.contains(QStringLiteral("net.ipv4.ping_group_range")) &&
                     probe.permissionProblem.contains(QStringLiteral("group 65534")) &&
                     probe.permissionProblem.contains(QStringLiteral("setcap cap_net_raw+ep")),
                 qPrintable(probe.permissionProblem));
    }

    void permissionNoticeIsGivenOnce()
    {
        platform::resetEchoPermissionNoticeForTest();
        platform::setEchoPermissionDeniedForTest(true);
        const QString first = platform::takeEchoPermissionNotice();
        const QString second = platform::takeEchoPermissionNotice();
        platform::setEchoPermissionDeniedForTest(false);
        platform::resetEchoPermissionNoticeForTest();
        QVERIFY(first.startsWith(QStringLiteral("Quorvex cannot send ICMP echo requests")));
        QVERIFY(second.isEmpty());
    }
};

int main(int argc, char **argv)
{
    if (argc >= 2 && qstrcmp(argv[1], "--probe") == 0)
        return probeChild(argc, argv);
    QCoreApplication app(argc, argv);
    TestEchoService test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_echoservice.moc"
