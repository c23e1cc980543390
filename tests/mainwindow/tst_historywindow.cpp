#include "DemoInventory.h"
#include "mainwindow/frmHistory.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "MonitorFakes.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <memory>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTreeWidget>
#include <QWheelEvent>

using store::HistoryStore;

namespace {

const qint64 Now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch();
constexpr qint64 Device = 7;
// The last ten minutes, a probe a minute: down for two of them.
const QString Pattern = QStringLiteral("AAADDAAAAA");

qint64 minuteOf(int i)
{
    return Now - (Pattern.size() - i) * HistoryStore::Minute;
}

bool writeFixture(const QString &file)
{
    std::unique_ptr<HistoryStore> store = HistoryStore::open(file, true);
    if (!store)
        return false;
    std::vector<HistoryStore::Probe> probes;
    for (int i = 0; i < Pattern.size(); ++i) {
        const bool dead = Pattern[i] == QLatin1Char('D');
        probes.push_back(
            {Device, minuteOf(i), dead ? -1 : 2 + i, dead ? HistoryStore::NoReply : HistoryStore::GoodFast});
    }
    if (!store->write(probes, {{Device, QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"), Now}}))
        return false;
    // Summed minutes of some days ago, for the charts that are drawn from the tiers.
    std::vector<HistoryStore::Figures> minutes;
    for (int i = 0; i < 5; ++i) {
        HistoryStore::Figures f;
        f.start = Now - 4 * HistoryStore::Day + i * HistoryStore::Minute;
        f.count = 3;
        f.lost = i == 2 ? 1 : 0;
        f.minMs = 1;
        f.medianMs = 2 + i;
        f.maxMs = 9;
        minutes.push_back(f);
    }
    return store->writeFigures(HistoryStore::Tier::Minute, Device, minutes) &&
           store->setRolledUpTo(Now - HistoryStore::Hour);
}

QStringList csvLines(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString iso(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

class TestHistoryWindow : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        frmHistory::setClockForTest([] { return Now; });
        QVERIFY(writeFixture(HistoryStore::FileName));
    }
    void cleanup()
    {
        frmHistory::setClockForTest(nullptr);
        m_folder.reset();
    }

    // The last hour: the probes as drawn, the outage to the minute, availability as counted by hand.
    void lastHourShowsOutageAndAvailability()
    {
        frmHistory window(HistoryStore::FileName, Device, QStringLiteral("gw-1"),
                          QStringLiteral("127.0.0.1"));
        window.cmdRange[0]->click();
        QCOMPARE(window.rangeTo() - window.rangeFrom(), HistoryStore::Hour);
        QCOMPARE(window.buckets().size(), size_t(Pattern.size()));
        QCOMPARE(window.lblAvailability->text(),
                 QStringLiteral("Availability: 80.00 % (8 of 10 probes answered)"));
        QCOMPARE(window.lvwOutages->topLevelItemCount(), 1);
        QCOMPARE(window.lvwOutages->topLevelItem(0)->text(2), QStringLiteral("00:02:00"));
        QCOMPARE(window.lblAvailability->textFormat(), Qt::PlainText);
        // Hovering a lost probe's bucket shows its figures; empty time shows none.
        window.showFiguresAt(minuteOf(3) + 1);
        QVERIFY2(window.lblHover->text().endsWith(QStringLiteral(": 1 probes, 1 lost")),
                 qPrintable(window.lblHover->text()));
        window.showFiguresAt(minuteOf(1) + 1);
        QVERIFY2(window.lblHover->text().endsWith(
                     QStringLiteral(": 1 probes, 0 lost, min 3 ms, median 3 ms, max 3 ms")),
                 qPrintable(window.lblHover->text()));
        window.showFiguresAt(Now - 50 * HistoryStore::Minute);
        QCOMPARE(window.lblHover->text(), QString());
    }

    // The wheel zooms around the pointer's moment and reads the figures of the new range.
    void wheelZooms()
    {
        frmHistory window(HistoryStore::FileName, Device, QStringLiteral("gw-1"),
                          QStringLiteral("127.0.0.1"));
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const qint64 before = window.rangeTo() - window.rangeFrom();
        const QPoint middle = window.chtRoundTrip->viewport()->rect().center();
        QWheelEvent in(middle, window.chtRoundTrip->viewport()->mapToGlobal(middle), {}, {0, 120},
                       Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.chtRoundTrip->viewport(), &in);
        QCOMPARE(window.rangeTo() - window.rangeFrom(), qint64(double(before) * 0.8));
        QVERIFY(window.rangeFrom() > Now - before && window.rangeTo() < Now);
    }

    // The CSV export holds exactly the rows the chart was drawn from: raw probes for a day, summed minutes
    // (and the raw probes not summed yet) for a week.
    void csvExportMatchesStoredRows_data()
    {
        QTest::addColumn<int>("range");
        QTest::newRow("24 h: raw probes") << 1;
        QTest::newRow("7 d: summed minutes") << 2;
    }
    void csvExportMatchesStoredRows()
    {
        QFETCH(int, range);
        frmHistory window(HistoryStore::FileName, Device, QStringLiteral("gw-1"),
                          QStringLiteral("127.0.0.1"));
        window.cmdRange[size_t(range)]->click();
        platform::Dialogs::queueText(m_folder->file(QStringLiteral("out.csv")));
        window.cmdExportCsv->click();
        const QStringList lines = csvLines(m_folder->file(QStringLiteral("out.csv")));

        std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, false);
        QStringList expected;
        if (range == 2) {
            expected << QStringLiteral("start,end,count,lost,slow,min_ms,median_ms,max_ms");
            const auto rows = store->tierRows(HistoryStore::Tier::Minute, Device, window.rangeFrom(),
                                              Now - HistoryStore::Hour);
            QCOMPARE(rows.size(), size_t(5));
            for (const HistoryStore::Figures &f : rows)
                expected << QStringLiteral("%1,%2,%3,%4,0,1,%5,9")
                                .arg(iso(f.start), iso(f.start + HistoryStore::Minute))
                                .arg(f.count)
                                .arg(f.lost)
                                .arg(f.medianMs);
        }
        expected << QStringLiteral("time,round_trip_ms,state");
        for (const HistoryStore::Probe &p : store->probes(Device, 0, Now))
            expected << iso(p.time) + QLatin1Char(',') +
                            (p.roundTripMs < 0 ? QString() : QString::number(p.roundTripMs)) +
                            QLatin1Char(',') +
                            (p.roundTripMs < 0 ? QStringLiteral("Dead") : QStringLiteral("Alive"));
        QCOMPARE(lines, expected);

        // And the picture of what is shown.
        platform::Dialogs::queueText(m_folder->file(QStringLiteral("out.png")));
        window.cmdExportPng->click();
        QImage picture(m_folder->file(QStringLiteral("out.png")));
        QCOMPARE(picture.size(), window.size());
    }

    // "Up 24 h" in the device list: the share of answered probes, empty without history, sorted by number.
    void upColumnInTheDeviceList()
    {
        QVERIFY(testsupport::copyDemoInventory(m_folder->path()));
        QLabel title(QStringLiteral("Demo"));
        frView viewer(&title);
        viewer.LoadDeviceTree();
        // The type with the most devices.
        QTreeWidgetItem *root = viewer.tvwDB->topLevelItem(0);
        QTreeWidgetItem *type = root->child(0);
        for (int i = 1; i < root->childCount(); ++i) {
            viewer.makeDeviceNodes(root->child(i));
            viewer.makeDeviceNodes(type);
            if (root->child(i)->childCount() > type->childCount())
                type = root->child(i);
        }
        viewer.tvwDB_NodeClick(type);
        QVERIFY(viewer.lvwDB->topLevelItemCount() >= 3);
        QCOMPARE(viewer.lvwDB->headerItem()->text(4), QStringLiteral("Up 24 h"));

        // Histories for the first three devices of the list: 1 of 2, all, 2 of 3 answered.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ids"));
        db.setDatabaseName(QStringLiteral("quorvex.dat"));
        QVERIFY(db.open());
        const std::vector<QList<int>> answers = {{1, -1}, {1, 1, 1}, {-1, 1, 1}};
        std::vector<HistoryStore::Probe> probes;
        QStringList names;
        for (int i = 0; i < 3; ++i) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("SELECT DeviceID FROM Domain1 WHERE DeviceIP=? ORDER BY rowid LIMIT 1"));
            q.addBindValue(viewer.lvwDB->topLevelItem(i)->text(1));
            QVERIFY(q.exec() && q.next());
            names << viewer.lvwDB->topLevelItem(i)->text(0);
            for (int k = 0; k < answers[size_t(i)].size(); ++k)
                probes.push_back(
                    {q.value(0).toLongLong(), Now - (k + 1) * HistoryStore::Minute,
                     answers[size_t(i)][k] < 0 ? -1 : 1,
                     answers[size_t(i)][k] < 0 ? HistoryStore::NoReply : HistoryStore::GoodFast});
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("ids"));
        QFile::remove(HistoryStore::FileName);
        QFile::remove(HistoryStore::FileName + QStringLiteral("-wal"));
        QFile::remove(HistoryStore::FileName + QStringLiteral("-shm"));
        {
            std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, true);
            QVERIFY(store && store->write(probes, {}));
        }
        viewer.FillDeviceList(viewer.CurrentTypeID);
        const auto upOf = [&](const QString &name) {
            for (int i = 0; i < viewer.lvwDB->topLevelItemCount(); ++i)
                if (viewer.lvwDB->topLevelItem(i)->text(0) == name)
                    return viewer.lvwDB->topLevelItem(i)->text(4);
            return QStringLiteral("?");
        };
        QCOMPARE(upOf(names[0]), QStringLiteral("50.0 %"));
        QCOMPARE(upOf(names[1]), QStringLiteral("100.0 %"));
        QCOMPARE(upOf(names[2]), QStringLiteral("66.7 %"));
        viewer.lvwDB_ColumnClick(4);
        QStringList order;
        for (int i = 0; i < viewer.lvwDB->topLevelItemCount(); ++i)
            order << viewer.lvwDB->topLevelItem(i)->text(4);
        // Devices without history first, then by number (not by text, where "100.0" would come first).
        const qsizetype blanks = order.count(QString());
        QCOMPARE(order.mid(blanks), (QStringList{"50.0 %", "66.7 %", "100.0 %"}));
        QCOMPARE(blanks, viewer.lvwDB->topLevelItemCount() - 3);
    }

    // A day of probes a minute apart, slower in the evening, with one outage of 25 minutes: drawn in
    // five-minute buckets, the outage listed to the minute.
    void dayWithAnOutage()
    {
        constexpr qint64 Gateway = 9;
        const qint64 outageStart = Now - 6 * HistoryStore::Hour;
        {
            std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, false);
            QVERIFY(store);
            std::vector<HistoryStore::Probe> probes;
            for (qint64 t = Now - HistoryStore::Day; t < Now; t += HistoryStore::Minute) {
                const bool down = t >= outageStart && t < outageStart + 25 * HistoryStore::Minute;
                const int hour = QDateTime::fromMSecsSinceEpoch(t, Qt::UTC).time().hour();
                const int spread = int((t / HistoryStore::Minute) % 7);
                const qint32 rtt =
                    (hour >= 18 && hour < 22 ? 60 : 4) + spread * (hour >= 18 && hour < 22 ? 9 : 1);
                probes.push_back({Gateway, t, down ? -1 : rtt,
                                  down        ? HistoryStore::NoReply
                                  : rtt > 100 ? HistoryStore::GoodSlow
                                  : rtt >= 10 ? HistoryStore::GoodMiddle
                                              : HistoryStore::GoodFast});
            }
            QVERIFY(store->write(probes,
                                 {{Gateway, QStringLiteral("gateway"), QStringLiteral("127.0.0.1"), Now}}));
        }
        frmHistory window(HistoryStore::FileName, Gateway, QStringLiteral("gateway"),
                          QStringLiteral("127.0.0.1"));
        window.resize(900, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.bucket(), 5 * HistoryStore::Minute);
        QCOMPARE(window.buckets().size(), size_t(288));
        QCOMPARE(window.lblAvailability->text(),
                 QStringLiteral("Availability: 98.26 % (1415 of 1440 probes answered)"));
        QCOMPARE(window.lvwOutages->topLevelItemCount(), 1);
        QCOMPARE(window.lvwOutages->topLevelItem(0)->text(2), QStringLiteral("00:25:00"));
        window.showFiguresAt(outageStart + 11 * HistoryStore::Minute);
        QVERIFY2(window.lblHover->text().endsWith(QStringLiteral(": 5 probes, 5 lost")),
                 qPrintable(window.lblHover->text()));
        // For the documentation: the window on a device with an outage.
        if (const QString shots = qEnvironmentVariable("QUORVEX_SCREENSHOT_DIR"); !shots.isEmpty()) {
            window.showFiguresAt(Now - 4 * HistoryStore::Hour - 2 * HistoryStore::Minute);
            window.grab().save(shots + QStringLiteral("/history.png"));
        }
    }

    // The main window keeps the monitor's results in the history file beside the inventory, and a double
    // click on a result line opens that device's history; when the file cannot be kept, the monitor's
    // error list says so once and the monitor goes on.
    void mainWindowKeepsTheMonitorsHistory_data()
    {
        QTest::addColumn<bool>("fileUsable");
        QTest::newRow("history kept") << true;
        QTest::newRow("a folder in the history file's place") << false;
    }
    void mainWindowKeepsTheMonitorsHistory()
    {
        QFETCH(bool, fileUsable);
        static const bool resources = [] {
            initQuorvexResources();
            return true;
        }();
        Q_UNUSED(resources);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([] {});
        frmHistory::setClockForTest(nullptr);
        testsupport::WorkingFolder folder;
        if (!fileUsable)
            QVERIFY(QDir().mkdir(HistoryStore::FileName));
        QVERIFY(testsupport::makeInventory(
            {{QStringLiteral("Dev1"), QStringLiteral("127.0.0.1"), QStringLiteral("Yes")}}));
        testsupport::ScriptedEchoService echo;
        frmLogo1 *window = frmLogo1::open();
        std::unique_ptr<MDIStart> frame(window->frame());
        window->frMon2->Combo2->setEditText(QStringLiteral("0"));
        window->frMon2->cmdStartTesting->click();
        QTRY_VERIFY(window->frMon2->lbGood->count() >= 30);
        window->frMon2->Command33->click();
        const QString lostLine = QStringLiteral("History is not being kept: ");
        QStringList lostLines;
        for (int i = 0; i < window->frMon2->lbBad->count(); ++i)
            if (window->frMon2->lbBad->item(i)->text().startsWith(lostLine))
                lostLines << window->frMon2->lbBad->item(i)->text();
        QCOMPARE(lostLines.size(), fileUsable ? 0 : 1);
        if (!fileUsable)
            return;
        // Twenty results may still wait for their batch: the window writes them before it reads.
        QListWidget *good = window->frMon2->lbGood;
        // Answers faster than the clock's millisecond are stored a millisecond apart, so the last of
        // them may lie that many milliseconds ahead of now: the window shows up to now.
        QTest::qWait(good->count() + 100);
        emit good->itemDoubleClicked(good->item(good->count() - 1));
        frmHistory *history = nullptr;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *h = qobject_cast<frmHistory *>(top))
                history = h;
        QVERIFY(history);
        std::unique_ptr<frmHistory> closing(history);
        QCOMPARE(history->lblDevice->text(), QStringLiteral("Dev1  127.0.0.1"));
        qint64 probes = 0;
        for (const HistoryStore::Figures &f : history->buckets())
            probes += f.count;
        QCOMPARE(probes, qint64(good->count()));
    }

    void addressOfAResultLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("address");
        QTest::newRow("good") << "Success -> 127.0.0.12 09:26:0014/03/2026"
                              << "127.0.0.12";
        QTest::newRow("no reply") << "Server 127.0.0.3 did not respond, error 1101009:26:00"
                                  << "127.0.0.3";
        QTest::newRow("error reply") << "Device Error -> 10.1.2.3 09:26:00"
                                     << "10.1.2.3";
        QTest::newRow("history line") << "History is not being kept: x"
                                      << "";
        QTest::newRow("store error") << "Store error 3022: y"
                                     << "";
    }
    void addressOfAResultLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, address);
        QCOMPARE(frmHistory::addressInLine(line), address);
    }

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
};

QTEST_MAIN(TestHistoryWindow)
#include "tst_historywindow.moc"
