#include "monitor/EchoProbe.h"
#include "platform/EchoService.h"
#include "TestSupport.h"

#include <QtTest>

namespace {

// Records what the probe asks for and answers with a fixed reply.
class RecordingEchoService final : public platform::EchoService
{
public:
    platform::EchoReply answer;
    quint32 address = 0;
    int timeToLive = -1;
    QByteArray payload;
    int timeoutMs = 0;
    int calls = 0;

    platform::EchoReply sendEcho(quint32 to, int ttl, const QByteArray &data, int timeout) override
    {
        ++calls;
        address = to;
        timeToLive = ttl;
        payload = data;
        timeoutMs = timeout;
        return answer;
    }
};

} // namespace

class TestEchoProbe : public QObject
{
    Q_OBJECT

private slots:
    void convertsDottedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint32>("value");
        QTest::newRow("192.168.1.20") << QStringLiteral("192.168.1.20") << qint32(335653056);
        QTest::newRow("10.0.0.1") << QStringLiteral("10.0.0.1") << qint32(16777226);
        QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << qint32(0x0100007F);
        QTest::newRow("all ones is -1") << QStringLiteral("255.255.255.255") << qint32(-1);
        QTest::newRow("three parts") << QStringLiteral("10.0.0") << qint32(0);
        QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << qint32(0);
        QTest::newRow("empty") << QString() << qint32(0);
        QTest::newRow("no dots") << QStringLiteral("localhost") << qint32(0);
        QTest::newRow("256 keeps its low byte") << QStringLiteral("256.1.1.1") << qint32(16843008);
        QTest::newRow("300 gives 44") << QStringLiteral("300.0.0.0") << qint32(44);
        QTest::newRow("-1 gives 255") << QStringLiteral("-1.0.0.0") << qint32(255);
        QTest::newRow("empty part counts") << QStringLiteral("10..1.1") << qint32(0x0101000A);
        QTest::newRow("trailing dot counts") << QStringLiteral("1.2.3.") << qint32(0x00030201);
        QTest::newRow("letters count as 0") << QStringLiteral("10.x.1.1") << qint32(0x0101000A);
        QTest::newRow("blanks around numbers") << QStringLiteral(" 10 . 0. 0 .1 ") << qint32(16777226);
        QTest::newRow("fourth part high byte") << QStringLiteral("0.0.0.128") << qint32(0x80000000);
    }
    void convertsDottedText()
    {
        QFETCH(QString, text);
        QFETCH(qint32, value);
        QCOMPARE(monitor::ConvertIPAddressToLong(text), value);
    }

    void outcomeFollowsCountThenStatusThenTime_data()
    {
        QTest::addColumn<quint32>("count");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<qint32>("ms");
        QTest::addColumn<int>("outcome");
        using O = monitor::ProbeOutcome;
        QTest::newRow("no reply") << 0u << 11010u << 0 << int(O::NoReply);
        QTest::newRow("no reply, status 0") << 0u << 0u << 3 << int(O::NoReply);
        QTest::newRow("error reply, fast") << 1u << 11013u << 2 << int(O::ErrorReply);
        QTest::newRow("error reply, slow") << 1u << 11003u << 500 << int(O::ErrorReply);
        QTest::newRow("0 ms") << 1u << 0u << 0 << int(O::GoodFast);
        QTest::newRow("9 ms") << 1u << 0u << 9 << int(O::GoodFast);
        QTest::newRow("10 ms") << 1u << 0u << 10 << int(O::GoodMiddle);
        QTest::newRow("100 ms") << 1u << 0u << 100 << int(O::GoodMiddle);
        QTest::newRow("101 ms") << 1u << 0u << 101 << int(O::GoodSlow);
        QTest::newRow("two replies") << 2u << 0u << 4 << int(O::GoodFast);
    }
    void outcomeFollowsCountThenStatusThenTime()
    {
        QFETCH(quint32, count);
        QFETCH(quint32, status);
        QFETCH(qint32, ms);
        QFETCH(int, outcome);
        QCOMPARE(int(monitor::outcomeOf({count, status, ms})), outcome);
    }

    void probeSendsTheFixedRequestAndReturnsTheThreeValues()
    {
        RecordingEchoService fake;
        fake.answer = {1, 11013, 37};
        platform::setEchoServiceForTest(&fake);
        const monitor::ProbeResult result =
            QCoro::waitFor(monitor::EchoProbe(QStringLiteral("192.168.1.20"), 7));
        platform::setEchoServiceForTest(nullptr);

        QCOMPARE(fake.calls, 1);
        QCOMPARE(fake.address, 335653056u);
        QCOMPARE(fake.timeToLive, 7);
        QCOMPARE(fake.payload, QByteArray("Echo this string of data"));
        QCOMPARE(fake.payload.size(), 24);
        QCOMPARE(fake.timeoutMs, 1800);
        QCOMPARE(result.replyCount, 1u);
        QCOMPARE(result.status, 11013u);
        QCOMPARE(result.roundTripMs, 37);
    }

    // Four numbers from 0 to 255 and nothing else: a larger part would be cut to 8 bits and the probe
    // would go to an address nobody named.
    void onlyDottedAddressesAreProbed_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("loopback") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("all ones") << QStringLiteral("255.255.255.255") << true;
        QTest::newRow("blanks around numbers") << QStringLiteral(" 10 . 0. 0 .1 ") << true;
        QTest::newRow("leading zeros") << QStringLiteral("010.000.0.1") << true;
        QTest::newRow("383 would answer as 127") << QStringLiteral("383.0.0.1") << false;
        QTest::newRow("300 would go to 44") << QStringLiteral("300.1.2.3") << false;
        QTest::newRow("256") << QStringLiteral("10.0.0.256") << false;
        QTest::newRow("negative") << QStringLiteral("-1.0.0.0") << false;
        QTest::newRow("three parts") << QStringLiteral("10.0.0") << false;
        QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << false;
        QTest::newRow("empty part") << QStringLiteral("10..1.1") << false;
        QTest::newRow("host name") << QStringLiteral("localhost") << false;
        QTest::newRow("hexadecimal") << QStringLiteral("0x7f.0.0.1") << false;
        QTest::newRow("blank inside a number") << QStringLiteral("12 7.0.0.1") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void onlyDottedAddressesAreProbed()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(monitor::isDottedIPv4(text), valid);
        RecordingEchoService fake;
        fake.answer = {1, 0, 1};
        platform::setEchoServiceForTest(&fake);
        const monitor::ProbeResult result = QCoro::waitFor(monitor::EchoProbe(text, 255));
        platform::setEchoServiceForTest(nullptr);
        QCOMPARE(fake.calls, valid ? 1 : 0);
        if (!valid) {
            QCOMPARE(result.replyCount, 0u);
            QCOMPARE(result.status, platform::IpStatus::BadDestination);
        }
    }

    void probeOfLoopbackGetsAGoodReply()
    {
        const monitor::ProbeResult result =
            QCoro::waitFor(monitor::EchoProbe(QStringLiteral("127.0.0.1"), 255));
        if (result.replyCount == 0 && result.status == platform::IpStatus::GeneralFailure)
            QSKIP(qPrintable(platform::echoPermissionProblem()));
        QCOMPARE(result.replyCount, 1u);
        QCOMPARE(result.status, 0u);
        QVERIFY(result.roundTripMs >= 0);
    }
};

QTEST_GUILESS_MAIN(TestEchoProbe)
#include "tst_echoprobe.moc"
