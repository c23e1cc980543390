#include "EchoNetwork.h"
#include "monitor/EchoProbe.h"
#include "NetworkNamespaces.h"
#include "platform/IcmpEchoService.h"

#include <algorithm>
#include <arpa/inet.h>
#include <memory>
#include <qcoro/qcorotask.h>
#include <QtTest>
#include <random>

// Many echo requests in flight over the service's one shared socket, against real ICMP: the test runs in
// a network namespace of its own (entered in main() below) with the addresses of EchoNetwork around it.

using platform::EchoReply;
using Sockets = platform::IcmpEchoService::Sockets;
namespace IpStatus = platform::IpStatus;

namespace {

QString s_networkProblem;

quint32 addressOf(const QString &text)
{
    return quint32(monitor::ConvertIPAddressToLong(text));
}

// What a request should get, by where it goes.
enum class Fate
{
    Answers,
    Silent,      // dropped on the way: times out
    NoRoute,     // cannot leave this host
    TtlExpires,  // time-to-live 1: the next hop answers "time exceeded"
    NotConverted // address 0: refused before anything is sent
};

struct Probe
{
    QString address;
    int timeToLive = 255;
    Fate fate = Fate::Answers;
};

// Runs requests through sendEchoShared with at most `window` in flight, each with a payload of its own
// so that an answer taken by the wrong request would not match it. Records each result and the order in
// which the requests finished.
class Sweep
{
public:
    Sweep(platform::EchoService &service, QList<Probe> probes, int window, int timeoutMs)
        : m_service(service), m_probes(std::move(probes)), m_timeoutMs(timeoutMs)
    {
        replies.resize(m_probes.size());
        finishedAs.fill(-1, m_probes.size());
        const int workers = std::min<int>(window, int(m_probes.size()));
        m_workers = workers; // a worker whose requests all end at once leaves before the next starts
        for (int i = 0; i < workers; ++i)
            m_tasks.push_back(work());
    }
    bool done() const { return m_workers == 0; }
    QStringList unfinished() const
    {
        QStringList list;
        for (qsizetype i = 0; i < m_probes.size(); ++i)
            if (finishedAs[i] < 0)
                list << QStringLiteral("%1 ttl %2 fate %3")
                            .arg(m_probes[i].address)
                            .arg(m_probes[i].timeToLive)
                            .arg(int(m_probes[i].fate));
        return list;
    }
    const QList<Probe> &probes() const { return m_probes; }

    QList<EchoReply> replies;
    QList<int> finishedAs;

private:
    QCoro::Task<> work()
    {
        while (m_next < m_probes.size()) {
            const qsizetype i = m_next++;
            const Probe &probe = m_probes[i];
            const QByteArray payload = QByteArrayLiteral("Echo this string of data ") + QByteArray::number(i);
            replies[i] = co_await m_service.sendEchoShared(addressOf(probe.address), probe.timeToLive,
                                                           payload, m_timeoutMs);
            finishedAs[i] = m_finished++;
        }
        --m_workers;
    }

    platform::EchoService &m_service;
    QList<Probe> m_probes;
    int m_timeoutMs;
    qsizetype m_next = 0;
    int m_finished = 0;
    int m_workers = 0;
    std::vector<QCoro::Task<>> m_tasks;
};

QString answering(int i)
{
    return QStringLiteral("198.18.%1.%2").arg(2 + i / 250).arg(1 + i % 250);
}

QString silent(int i)
{
    return QStringLiteral("198.18.1.%1").arg(1 + i);
}

constexpr int SilentCount = 100;

// Checks one result against its fate; empty when it fits.
QString misfit(const Probe &probe, const EchoReply &reply)
{
    const auto expect = [&](quint32 count, quint32 status) -> QString {
        if (reply.replyCount == count && reply.status == status && reply.roundTripMs >= 0 &&
            reply.roundTripMs < 1800 && (count == 1 || reply.roundTripMs == 0))
            return {};
        return QStringLiteral("%1 (ttl %2): got %3 %4 %5 ms, expected %6 %7")
            .arg(probe.address)
            .arg(probe.timeToLive)
            .arg(reply.replyCount)
            .arg(reply.status)
            .arg(reply.roundTripMs)
            .arg(count)
            .arg(status);
    };
    switch (probe.fate) {
    case Fate::Answers:
        return expect(1, IpStatus::Success);
    case Fate::Silent:
        return expect(0, IpStatus::RequestTimedOut);
    case Fate::NoRoute:
        return expect(0, IpStatus::DestHostUnreachable);
    case Fate::TtlExpires:
        return expect(1, IpStatus::TtlExpiredTransit);
    case Fate::NotConverted:
        return expect(0, IpStatus::BadDestination);
    }
    return QStringLiteral("unknown fate");
}

QStringList misfits(const Sweep &sweep)
{
    QStringList found;
    for (qsizetype i = 0; i < sweep.probes().size(); ++i) {
        const QString wrong = misfit(sweep.probes()[i], sweep.replies[i]);
        if (!wrong.isEmpty())
            found << wrong;
    }
    return found;
}

} // namespace

class TestEchoShared : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::EchoNetwork> m_network;

    bool networkStands()
    {
        if (!s_networkProblem.isEmpty() || !m_network->problem().isEmpty())
            return false;
        return true;
    }
    QString networkProblem() const
    {
        return s_networkProblem.isEmpty() ? m_network->problem() : s_networkProblem;
    }

private slots:
    void initTestCase()
    {
        QStringList silentAddresses;
        for (int i = 0; i < SilentCount; ++i)
            silentAddresses << silent(i);
        if (s_networkProblem.isEmpty())
            m_network = std::make_unique<testsupport::EchoNetwork>(silentAddresses);
    }
    void cleanupTestCase() { m_network.reset(); }

    // All at once, every kind of outcome mixed in send order: each request gets its own answer, and the
    // silent ones hold up nobody (every other request finishes before the first silent one).
    void manyInFlightEachGetsItsOwnAnswer_data()
    {
        QTest::addColumn<Sockets>("sockets");
        QTest::addColumn<bool>("raw");
        QTest::addColumn<bool>("otherPings");
        QTest::newRow("ping socket") << Sockets::PingOnly << false << false;
        QTest::newRow("raw socket") << Sockets::RawOnly << true << false;
        QTest::newRow("raw socket, another program pinging") << Sockets::RawOnly << true << true;
        QTest::newRow("the program's choice") << Sockets::PingThenRaw << false << false;
    }
    void manyInFlightEachGetsItsOwnAnswer()
    {
        if (!networkStands())
            QSKIP(qPrintable(networkProblem()));
        QFETCH(Sockets, sockets);
        QFETCH(bool, raw);
        QFETCH(bool, otherPings);
        QList<Probe> probes;
        for (int i = 0; i < 300; ++i)
            probes.append({answering(i), 255, Fate::Answers});
        for (int i = 0; i < 30; ++i)
            probes.append({silent(i), 255, Fate::Silent});
        for (int i = 0; i < 10; ++i) {
            probes.append({QStringLiteral("198.19.0.%1").arg(i + 1), 255, Fate::NoRoute});
            probes.append({QStringLiteral("198.20.0.%1").arg(i + 1), 1, Fate::TtlExpires});
        }
        probes.append({QStringLiteral("10.0.0"), 255, Fate::NotConverted});
        std::shuffle(probes.begin(), probes.end(), std::mt19937(21));

        QProcess pinger;
        if (otherPings) {
            // Its replies reach the raw socket too, with an identifier and sequences of their own.
            pinger.start(QStringLiteral("ping"), {QStringLiteral("-q"), QStringLiteral("-i"),
                                                  QStringLiteral("0.002"), QStringLiteral("198.18.0.1")});
            QVERIFY(pinger.waitForStarted());
        }
        platform::IcmpEchoService service(sockets);
        Sweep sweep(service, probes, int(probes.size()), 1800);
        QVERIFY(service.sharedSocketOpen());
        QCOMPARE(service.sharedSocketIsRaw(), raw);
        QTRY_VERIFY_WITH_TIMEOUT(sweep.done(), 30000);
        if (otherPings) {
            QCOMPARE(pinger.state(), QProcess::Running);
            pinger.kill();
            pinger.waitForFinished();
        }
        const QStringList wrong = misfits(sweep);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QLatin1Char('\n'))));
        int firstSilent = INT_MAX;
        int lastOther = -1;
        for (qsizetype i = 0; i < probes.size(); ++i) {
            if (probes[i].fate == Fate::Silent)
                firstSilent = std::min(firstSilent, sweep.finishedAs[i]);
            else
                lastOther = std::max(lastOther, sweep.finishedAs[i]);
        }
        QVERIFY2(lastOther < firstSilent, "a silent address held up an answer");
        QVERIFY(!service.sharedSocketOpen()); // closed once nothing is in flight
    }

    // As the monitor's parallel schedule runs them: 1,000 devices, 64 in flight, 100 of them silent.
    void aWindowOfRequestsMovesPastTheSilentOnes_data()
    {
        QTest::addColumn<Sockets>("sockets");
        QTest::newRow("ping socket") << Sockets::PingOnly;
        QTest::newRow("raw socket") << Sockets::RawOnly;
    }
    void aWindowOfRequestsMovesPastTheSilentOnes()
    {
        if (!networkStands())
            QSKIP(qPrintable(networkProblem()));
        QFETCH(Sockets, sockets);
        QList<Probe> probes;
        for (int i = 0; i < 900; ++i)
            probes.append({answering(i), 255, Fate::Answers});
        for (int i = 0; i < SilentCount; ++i)
            probes.insert(i * 9, {silent(i), 255, Fate::Silent});
        platform::IcmpEchoService service(sockets);
        Sweep sweep(service, probes, 64, 1000);
        QTRY_VERIFY_WITH_TIMEOUT(sweep.done(), 60000);
        const QStringList wrong = misfits(sweep);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QLatin1Char('\n'))));
    }

    // More requests than there are sequence numbers, while one silent request stays in flight the whole
    // time: its number is passed over when the count comes round, and every answer still finds its own.
    void sequenceNumbersWrapAroundARequestInFlight()
    {
        if (!networkStands())
            QSKIP(qPrintable(networkProblem()));
        platform::IcmpEchoService service(Sockets::PingOnly);
        Sweep held(service, {{silent(0), 255, Fate::Silent}}, 1, 60000);
        QList<Probe> probes;
        for (int i = 0; i < 70000; ++i)
            probes.append({answering(i % 5000), 255, Fate::Answers});
        Sweep sweep(service, probes, 256, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(sweep.done(), 55000);
        const QStringList wrong = misfits(sweep);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.mid(0, 10).join(QLatin1Char('\n'))));
        // Still waiting, and still known: a later request given its number would have taken its place.
        // (It is left waiting when the service goes.)
        QVERIFY(!held.done());
        QCOMPARE(service.sharedRequestsInFlight(), 1);
        QVERIFY(service.sharedSocketOpen());
    }

    // A user who may open neither socket kind: every request fails at once, as a request on its own does.
    void withoutPermissionEveryRequestFails()
    {
        if (!networkStands())
            QSKIP(qPrintable(networkProblem()));
        QVERIFY(testsupport::EchoNetwork::allowPingSockets(false));
        platform::IcmpEchoService service(Sockets::PingOnly);
        Sweep sweep(service, {{answering(0)}, {answering(1)}, {silent(0)}}, 3, 1800);
        QVERIFY(testsupport::EchoNetwork::allowPingSockets(true));
        QVERIFY(sweep.done());
        for (const EchoReply &reply : std::as_const(sweep.replies)) {
            QCOMPARE(reply.replyCount, 0u);
            QCOMPARE(reply.status, IpStatus::GeneralFailure);
        }
        QVERIFY(!service.sharedSocketOpen());
    }
};

int main(int argc, char **argv)
{
    s_networkProblem = testsupport::enterPrivateNetwork(); // before any thread starts
    QCoreApplication app(argc, argv);
    TestEchoShared test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_echoshared.moc"
