#include "InventoryRows.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "store/Schema.h"
#include "TestSupport.h"

#include <memory>
#include <QTest>
#include <sqlite3.h>

using store::DeviceWatch;
using store::WatchWindow;

// How each device is watched: the stored settings, their rules, and quorvex-db watch.
class TestWatchTool : public QObject
{
    Q_OBJECT

    qint64 add(const QString &name, const QString &address)
    {
        return testsupport::addInventoryRow(
            QStringLiteral("Domain1"),
            {{QStringLiteral("DeviceName"), name}, {QStringLiteral("DeviceIP"), address}});
    }
    QString watch(const QStringList &arguments, int expected)
    {
        QString output;
        const int code = testsupport::runDbTool(
            QStringList{QStringLiteral("watch"), QStringLiteral("quorvex.dat")} + arguments, &output);
        if (code != expected)
            qWarning("exit %d, expected %d: %s", code, expected, qPrintable(output));
        return code == expected ? output : QStringLiteral("<exit %1>").arg(code);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::createInventory());
        m_router = add(QStringLiteral("router"), QStringLiteral("127.0.0.2"));
        m_switch = add(QStringLiteral("switch"), QStringLiteral("127.0.0.3"));
        m_printer = add(QStringLiteral("printer"), QStringLiteral("127.0.0.4"));
        add(QStringLiteral("twin"), QStringLiteral("127.0.0.5"));
        add(QStringLiteral("Twin"), QStringLiteral("127.0.0.6"));
    }
    void cleanup() { m_folder.reset(); }

    void windowsParseAndMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("inside");
        // 2026-12-14 is a Monday.
        QTest::newRow("day span, inside") << "Mon 08:00-17:00"
                                          << "Mon 08:00-17:00"
                                          << "2026-12-14T08:00" << true;
        QTest::newRow("end is outside") << "monday 08:00-17:00"
                                        << "Mon 08:00-17:00"
                                        << "2026-12-14T17:00" << false;
        QTest::newRow("other day") << "Tue 08:00-17:00"
                                   << "Tue 08:00-17:00"
                                   << "2026-12-14T09:00" << false;
        QTest::newRow("by number, to midnight") << "7 22:00-24:00"
                                                << "Sun 22:00-24:00"
                                                << "2026-12-13T23:59" << true;
        QTest::newRow("overnight, after midnight") << "Sun 22:00-02:00"
                                                   << "Sun 22:00-02:00"
                                                   << "2026-12-14T01:30" << true;
        QTest::newRow("overnight, next evening") << "Sun 22:00-02:00"
                                                 << "Sun 22:00-02:00"
                                                 << "2026-12-14T23:00" << false;
        QTest::newRow("no such day") << "Xyz 08:00-09:00"
                                     << ""
                                     << "" << false;
        QTest::newRow("no time span") << "Mon 08:00"
                                      << ""
                                      << "" << false;
        QTest::newRow("empty span") << "Mon 08:00-08:00"
                                    << ""
                                    << "" << false;
        QTest::newRow("bad hour") << "Mon 25:00-26:00"
                                  << ""
                                  << "" << false;
    }
    void windowsParseAndMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QFETCH(QString, when);
        QFETCH(bool, inside);
        QString why;
        const std::optional<WatchWindow> w = WatchWindow::parse(text, &why);
        if (stored.isEmpty()) {
            QVERIFY(!w);
            QVERIFY(!why.isEmpty());
            return;
        }
        QVERIFY2(w, qPrintable(why));
        QCOMPARE(w->text(), stored);
        QCOMPARE(w->contains(QDateTime::fromString(when, Qt::ISODate)), inside);
    }

    void settingsAreStoredAndPrinted()
    {
        const QString out =
            watch({QStringLiteral("switch"), QStringLiteral("--parent"), QStringLiteral("ROUTER"),
                   QStringLiteral("--failures"), QStringLiteral("3"), QStringLiteral("--mute-until"),
                   QStringLiteral("2030-01-02 03:04"), QStringLiteral("--window"),
                   QStringLiteral("Sat 00:00-24:00"), QStringLiteral("--window"),
                   QStringLiteral("Sun 02:00-04:00"), QStringLiteral("--interval"), QStringLiteral("30"),
                   QStringLiteral("--timeout"), QStringLiteral("0.5")},
                  0);
        QVERIFY2(out.contains(QStringLiteral("switch (127.0.0.3), device %1\n").arg(m_switch)),
                 qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("Parent: router (127.0.0.2), device %1\n").arg(m_router)),
                 qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Failures before Dead: 3\n")));
        QVERIFY(out.contains(QStringLiteral("Muted until: 2030-01-02 03:04\n")));
        QVERIFY(out.contains(QStringLiteral("Weekly windows: Sat 00:00-24:00, Sun 02:00-04:00\n")));
        QVERIFY(out.contains(QStringLiteral("Interval: 30 s\n")));
        QVERIFY(out.contains(QStringLiteral("Time-out: 0.5 s\n")));
        // Printing alone shows the same; the store reads back what was written.
        QCOMPARE(watch({QString::number(m_switch)}, 0), out);
        auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        QVERIFY(db);
        const DeviceWatch w = store::loadWatch(*db, m_switch);
        QCOMPARE(w.parentId, m_router);
        QCOMPARE(w.failuresBeforeDead, 3);
        QCOMPARE(w.windows.size(), 2);
        QVERIFY(w.mutedAt(QDateTime(QDate(2029, 5, 5), QTime(12, 0))));
        QVERIFY(!w.mutedAt(QDateTime(QDate(2030, 1, 2), QTime(3, 4)).addDays(2)));
        db.reset();
        // And the plain way back.
        const QString plain =
            watch({QStringLiteral("127.0.0.3"), QStringLiteral("--no-parent"), QStringLiteral("--failures"),
                   QStringLiteral("1"), QStringLiteral("--unmute"), QStringLiteral("--no-windows"),
                   QStringLiteral("--interval"), QStringLiteral("0"), QStringLiteral("--timeout"),
                   QStringLiteral("0")},
                  0);
        QVERIFY2(plain.contains(
                     QStringLiteral("Parent: none\nFailures before Dead: 1\nMuted until: not muted\n"
                                    "Weekly windows: none\nInterval: the domain's\nTime-out: the domain's")),
                 qPrintable(plain));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown device") << QStringList{"gateway"} << 1 << "no device is named \"gateway\"";
        QTest::newRow("two devices of one name") << QStringList{"twin"} << 1 << "\"twin\" names 2 devices";
        QTest::newRow("unknown parent")
            << QStringList{"switch", "--parent", "nowhere"} << 1 << "parent: no device is named \"nowhere\"";
        QTest::newRow("own parent") << QStringList{"switch", "--parent", "switch"} << 1
                                    << "switch cannot be its own parent.";
        QTest::newRow("failures out of range") << QStringList{"switch", "--failures", "0"} << 1
                                               << "Failures before Dead must be between 1 and 1000.";
        QTest::newRow("bad window") << QStringList{"switch", "--window", "Mon 9-17"} << 2 << "is not a time";
        QTest::newRow("bad date") << QStringList{"switch", "--mute-until", "tomorrow"} << 2
                                  << "\"tomorrow\" is no value for --mute-until";
        QTest::newRow("both parent options")
            << QStringList{"switch", "--parent", "router", "--no-parent"} << 2 << "exclude each other";
        QTest::newRow("no device") << QStringList{} << 2 << "watch needs FILE and DEVICE";
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, message);
        QString output;
        QCOMPARE(testsupport::runDbTool(QStringList{QStringLiteral("watch"), QStringLiteral("quorvex.dat")} +
                                            arguments,
                                        &output),
                 code);
        QVERIFY2(output.contains(message), qPrintable(output));
    }

    void parentLoopsAreRefused()
    {
        QVERIFY(!watch({QStringLiteral("switch"), QStringLiteral("--parent"), QStringLiteral("router")}, 0)
                     .startsWith('<'));
        QVERIFY(!watch({QStringLiteral("printer"), QStringLiteral("--parent"), QStringLiteral("switch")}, 0)
                     .startsWith('<'));
        QString output;
        QCOMPARE(testsupport::runDbTool({QStringLiteral("watch"), QStringLiteral("quorvex.dat"),
                                         QStringLiteral("router"), QStringLiteral("--parent"),
                                         QStringLiteral("printer")},
                                        &output),
                 1);
        QVERIFY2(output.contains(QStringLiteral("printer cannot be the parent of router: that makes a loop "
                                                "(router → printer → switch → router).")),
                 qPrintable(output));
        // The refused change left the file as it was.
        auto db = store::Database::open(QStringLiteral("quorvex.dat"));
        QCOMPARE(store::loadWatch(*db, m_router).parentId, 0);
        // A place on the map leaves the other settings alone.
        QVERIFY(store::saveMapPositions(*db, {{m_printer, QPointF(12.5, -3)}, {m_router, QPointF(1, 2)}}));
        const QHash<qint64, DeviceWatch> all = store::loadWatches(*db);
        QCOMPARE(all.value(m_printer).parentId, m_switch);
        QCOMPARE(all.value(m_printer).mapPosition.value_or(QPointF()), QPointF(12.5, -3));
        QCOMPARE(all.value(m_router).mapPosition.value_or(QPointF()), QPointF(1, 2));
        QVERIFY(all.value(m_router).isPlain());
    }

    void olderFilesGainTheWatchTable()
    {
        // A file as the previous version left it: no watch table, user_version 3.
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open("quorvex.dat", &raw), SQLITE_OK);
        QCOMPARE(
            sqlite3_exec(raw, "DROP TABLE DeviceWatch; PRAGMA user_version = 3;", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(raw);
        QVERIFY(store::checkSchema(QStringLiteral("quorvex.dat")).isEmpty());
        {
            auto db = store::Database::open(QStringLiteral("quorvex.dat"));
            QVERIFY(db);
            QVERIFY(store::loadWatches(*db).isEmpty());
            sqlite3_stmt *q = nullptr;
            QCOMPARE(sqlite3_prepare_v2(db->handle(),
                                        "SELECT (SELECT user_version FROM pragma_user_version), "
                                        "(SELECT count(*) FROM sqlite_schema WHERE name = 'DeviceWatch')",
                                        -1, &q, nullptr),
                     SQLITE_OK);
            QCOMPARE(sqlite3_step(q), SQLITE_ROW);
            QCOMPARE(sqlite3_column_int(q, 0), store::SchemaVersion);
            QCOMPARE(sqlite3_column_int(q, 1), 1);
            sqlite3_finalize(q);
        }
        // The inventory rows are untouched and a setting can be written at once.
        QCOMPARE(testsupport::inventoryRows(QStringLiteral("Domain1"), {QStringLiteral("DeviceName")}).size(),
                 5);
        QVERIFY(watch({QStringLiteral("printer"), QStringLiteral("--failures"), QStringLiteral("2")}, 0)
                    .contains(QStringLiteral("Failures before Dead: 2")));
    }

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    qint64 m_router = 0, m_switch = 0, m_printer = 0;
};

QTEST_GUILESS_MAIN(TestWatchTool)
#include "tst_watchtool.moc"
