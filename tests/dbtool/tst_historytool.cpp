#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <memory>
#include <QFile>
#include <QTest>

using store::HistoryStore;

// quorvex-db history and the history half of quorvex-db check.
class TestHistoryTool : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QCOMPARE(testsupport::runDbTool({QStringLiteral("init"), QStringLiteral("quorvex.dat")}), 0);
        // Ten probes a minute apart ending a minute ago, the fourth and fifth lost.
        std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, true);
        QVERIFY(store);
        m_start = (QDateTime::currentMSecsSinceEpoch() / HistoryStore::Minute - 11) * HistoryStore::Minute;
        std::vector<HistoryStore::Probe> probes;
        for (int i = 0; i < 10; ++i) {
            const bool lost = i == 3 || i == 4;
            probes.push_back({12, m_start + i * HistoryStore::Minute, lost ? -1 : 5 + i,
                              lost ? HistoryStore::NoReply : HistoryStore::GoodFast});
        }
        QVERIFY(store->write(probes, {{12, QStringLiteral("core"), QStringLiteral("127.0.0.9"), m_start}}));
    }
    void cleanup() { m_folder.reset(); }

    void printsAvailabilityOutagesAndProbes_data()
    {
        QTest::addColumn<QString>("device");
        QTest::newRow("by DeviceID") << "12";
        QTest::newRow("by name, case ignored") << "CORE";
        QTest::newRow("by address") << "127.0.0.9";
    }
    void printsAvailabilityOutagesAndProbes()
    {
        QFETCH(QString, device);
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("history"), QStringLiteral("quorvex.dat"), device},
                                        &output),
                 0);
        QVERIFY2(output.contains(QStringLiteral("core (127.0.0.9), device 12")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Availability: 80.00 % (8 of 10 probes answered)")),
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Outages: 1\n")), qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral(", 120 s\n")), qPrintable(output));
    }

    void csvIsTheStoredRows()
    {
        QString output;
        QCOMPARE(
            testsupport::runDbTool({QStringLiteral("history"), HistoryStore::FileName, QStringLiteral("12"),
                                    QStringLiteral("--since"), QStringLiteral("2h"), QStringLiteral("--csv")},
                                   &output),
            0);
        const QStringList lines = output.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 11);
        QCOMPARE(lines[0], QStringLiteral("time,round_trip_ms,state"));
        QCOMPARE(lines[1], QDateTime::fromMSecsSinceEpoch(m_start, Qt::UTC).toString(Qt::ISODateWithMs) +
                               QStringLiteral(",5,Alive"));
        QVERIFY(lines[4].endsWith(QStringLiteral(",,Dead")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("says");
        QTest::newRow("unknown device")
            << QStringList{"history", "quorvex.dat", "nobody"} << 1 << "no history";
        QTest::newRow("bad --since") << QStringList{"history", "quorvex.dat", "12", "--since", "soon"} << 2
                                     << "--since takes";
        QTest::newRow("no device") << QStringList{"history", "quorvex.dat"} << 2 << "usage";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, says);
        QString output;
        QCOMPARE(testsupport::runDbTool(arguments, &output), status);
        QVERIFY2(output.contains(says), qPrintable(output));
    }

    // check looks at the history file beside the inventory too.
    void checkCoversTheHistoryFile()
    {
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("quorvex.dat")}, &output),
                 0);
        QVERIFY2(output.contains(QStringLiteral("is a sound history file")), qPrintable(output));
        QFile::remove(HistoryStore::FileName);
        QFile::remove(HistoryStore::FileName + QStringLiteral("-wal"));
        QFile::remove(HistoryStore::FileName + QStringLiteral("-shm"));
        QFile damaged(HistoryStore::FileName);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(QByteArray(8192, 'x'));
        damaged.close();
        QCOMPARE(testsupport::runDbTool({QStringLiteral("check"), QStringLiteral("quorvex.dat")}, &output),
                 1);
        QVERIFY2(output.contains(QStringLiteral("history file")), qPrintable(output));
    }

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    qint64 m_start = 0;
};

QTEST_MAIN(TestHistoryTool)
#include "tst_historytool.moc"
