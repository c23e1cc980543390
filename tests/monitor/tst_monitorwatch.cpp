#include "monitor/MonitorWatch.h"

#include <QtTest>

using monitor::MonitorWatch;

// What the tray and the notifications make of the monitor panel's signals: the Dead and Dying
// devices of the last pass, and the beginning and end of each device's outage.
class TestMonitorWatch : public QObject
{
    Q_OBJECT

private slots:
    void followsRuns_data()
    {
        QTest::addColumn<QStringList>("events"); // "start", "stop" or "<device> <status>"
        QTest::addColumn<QString>("summary");    // "idle" or "dead/dying/tested"
        QTest::addColumn<QStringList>("notices");

        QTest::newRow("one pass") << QStringList{"start", "a Alive", "b Dead", "c Dying", "d Alive"}
                                  << "1/1/4" << QStringList{"down b"};
        QTest::newRow("a device seen again begins a new pass")
            << QStringList{"start", "a Dead", "b Dead", "a Alive"} << "1/0/2"
            << QStringList{"down a", "down b", "back a"};
        QTest::newRow("a device gone from the inventory is forgotten after a pass")
            << QStringList{"start", "a Alive", "b Alive", "c Dead", "a Alive", "b Alive", "a Alive"}
            << "0/0/2" << QStringList{"down c"};
        QTest::newRow("one notice per outage, one on recovery")
            << QStringList{"start", "a Dead", "a Dead", "a Dead", "a Alive", "a Alive", "a Dead", "a Dying"}
            << "0/1/1" << QStringList{"down a", "back a", "down a", "back a"};
        QTest::newRow("an outage goes on across a stop and a start")
            << QStringList{"start", "a Dead", "stop", "start", "a Dead"} << "1/0/1" << QStringList{"down a"};
        QTest::newRow("stopped") << QStringList{"start", "a Dead", "stop"} << "idle" << QStringList{"down a"};
        QTest::newRow("a new run counts afresh")
            << QStringList{"start", "a Dead", "b Alive", "stop", "start"} << "0/0/0" << QStringList{"down a"};
        QTest::newRow("the same name at another address is another device")
            << QStringList{"start", "a Dead", "a@2 Alive"} << "1/0/2" << QStringList{"down a"};
    }
    void followsRuns()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, summary);
        QFETCH(QStringList, notices);

        MonitorWatch watch;
        QStringList seen;
        connect(&watch, &MonitorWatch::deviceDown, this,
                [&seen](const QString &name, const QString &address, const QString &message) {
                    QCOMPARE(message, QStringLiteral("msg ") + address);
                    seen << QStringLiteral("down ") + name;
                });
        connect(&watch, &MonitorWatch::deviceBack, this,
                [&seen](const QString &name, const QString &, const QString &) {
                    seen << QStringLiteral("back ") + name;
                });
        int changes = 0;
        connect(&watch, &MonitorWatch::summaryChanged, this, [&changes] { ++changes; });

        for (const QString &event : events) {
            if (event == QLatin1String("start") || event == QLatin1String("stop")) {
                watch.runStateChanged(event == QLatin1String("start"));
                continue;
            }
            const QStringList parts = event.split(QLatin1Char(' '));
            const QStringList device = parts[0].split(QLatin1Char('@'));
            const QString address =
                QStringLiteral("127.0.0.") + (device.size() > 1 ? device[1] : QStringLiteral("1"));
            watch.deviceTested(device[0], address, parts[1], QStringLiteral("msg ") + address);
        }
        QCOMPARE(changes, events.size());
        const MonitorWatch::Summary s = watch.summary();
        const QString got = s.testing ? QStringLiteral("%1/%2/%3").arg(s.dead).arg(s.dying).arg(s.tested)
                                      : QStringLiteral("idle");
        QCOMPARE(got, summary);
        QCOMPARE(seen, notices);
    }
};

QTEST_GUILESS_MAIN(TestMonitorWatch)
#include "tst_monitorwatch.moc"
