// A remote probe's device history in the history window: opened from the probe's node in the tree,
// fetched without waiting, charted exactly as the same history file is charted locally, and a failure
// said plainly in the window.
#include "mainwindow/frmHistory.h"
#include "mainwindow/RemoteProbes.h"
#include "monitor/HistoryRecorder.h"
#include "probe/DeviceBoard.h"
#include "probe/ProbeEndpoints.h"
#include "probe/RemoteProbeClient.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QSettings>
#include <QTreeWidget>
#include <QtTest>

using store::HistoryStore;

namespace {

constexpr qint64 Device = 7;
// The last ten minutes, a probe a minute: down for two of them.
const QString Pattern = QStringLiteral("AAADDAAAAA");

frmHistory *openHistoryWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<frmHistory *>(widget); window && window->isVisible())
            return window;
    return nullptr;
}

QList<QPointF> points(const frmHistory &window)
{
    return window.medianSeries()->points();
}

} // namespace

class TestRemoteHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    probe::DeviceBoard m_board;
    std::unique_ptr<monitor::HistoryRecorder> m_recorder;
    std::unique_ptr<probe::ProbeEndpoints> m_endpoints;
    qint64 m_now = 0;

private slots:
    void initTestCase()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_folder->file(QStringLiteral("settings")));
        // The window's range ends half a minute after the last whole minute; the probes lie before it.
        const qint64 minute =
            QDateTime::currentMSecsSinceEpoch() / HistoryStore::Minute * HistoryStore::Minute;
        m_now = minute + 30 * HistoryStore::Second;
        frmHistory::setClockForTest([this] { return m_now; });
        {
            std::unique_ptr<HistoryStore> store = HistoryStore::open(HistoryStore::FileName, true);
            QVERIFY(store);
            std::vector<HistoryStore::Probe> probes;
            for (int i = 0; i < Pattern.size(); ++i) {
                const bool dead = Pattern[i] == QLatin1Char('D');
                probes.push_back({Device, minute - (Pattern.size() - i) * HistoryStore::Minute,
                                  dead ? -1 : 2 + i, dead ? HistoryStore::NoReply : HistoryStore::GoodFast});
            }
            QVERIFY(
                store->write(probes, {{Device, QStringLiteral("gw-1"), QStringLiteral("10.9.0.1"), minute}}));
        }
        probe::DeviceBoard::Device gateway;
        gateway.id = Device;
        gateway.name = QStringLiteral("gw-1");
        gateway.address = QStringLiteral("10.9.0.1");
        gateway.queued = true;
        m_board.setDevices({gateway});
        m_recorder = std::make_unique<monitor::HistoryRecorder>(HistoryStore::FileName);
        QVERIFY(m_recorder->open());
    }
    void init()
    {
        QSettings().clear();
        m_endpoints = std::make_unique<probe::ProbeEndpoints>(&m_board, QByteArray());
        m_endpoints->setHistory(m_recorder.get());
        QString error;
        QVERIFY2(m_endpoints->listen(QHostAddress::LocalHost, 0, &error), qPrintable(error));
        QVERIFY(mainwindow::saveRemoteProbes(
            {{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_endpoints->port())), QString()}}, &error));
    }
    void cleanup()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (qobject_cast<frmHistory *>(widget))
                delete widget;
        m_endpoints.reset();
    }
    void cleanupTestCase()
    {
        frmHistory::setClockForTest(nullptr);
        m_recorder.reset();
        m_folder.reset();
    }

    // Double-clicking the remote device opens its history; the chart, availability and outages are those
    // the same file gives in a local window, range after range.
    void chartFilledFromTheProbe()
    {
        QTreeWidget tree;
        mainwindow::RemoteProbes probes(&tree);
        const probe::RemoteProbeClient *client = probes.clients().front().get();
        QTRY_COMPARE_WITH_TIMEOUT(probes.nodeOf(client)->childCount(), 1, 10000);
        QTreeWidgetItem *device = probes.nodeOf(client)->child(0);
        emit tree.itemDoubleClicked(device, 0);
        frmHistory *remote = openHistoryWindow();
        QVERIFY(remote);
        // Asked, not waited for: the window is up and says so before the answer has come.
        QVERIFY(remote->fetching());
        QVERIFY(remote->lblAvailability->text().startsWith(QStringLiteral("Fetching the history")));
        QVERIFY(remote->windowTitle().contains(QStringLiteral("gw-1")));

        frmHistory local(HistoryStore::FileName, Device, QStringLiteral("gw-1"), QStringLiteral("10.9.0.1"));
        for (const int range : {1, 0}) { // 24 h, then 1 h
            remote->cmdRange[size_t(range)]->click();
            local.cmdRange[size_t(range)]->click();
            QTRY_VERIFY_WITH_TIMEOUT(!remote->fetching(), 10000);
            QCOMPARE(remote->rangeFrom(), local.rangeFrom());
            QCOMPARE(remote->bucket(), local.bucket());
            QCOMPARE(remote->buckets().size(), local.buckets().size());
            QCOMPARE(points(*remote), points(local));
            QVERIFY(!points(*remote).isEmpty());
            if (range == 0)
                QCOMPARE(points(*remote).size(), 8); // one a minute, where it answered
            QCOMPARE(remote->lblAvailability->text(), local.lblAvailability->text());
            QCOMPARE(remote->lblAvailability->text(),
                     QStringLiteral("Availability: 80.00 % (8 of 10 probes answered)"));
            QCOMPARE(remote->lvwOutages->topLevelItemCount(), 1);
            QCOMPARE(remote->lvwOutages->topLevelItem(0)->text(2), QStringLiteral("00:02:00"));
        }
        // Opening it again raises the same window.
        QVERIFY(probes.showHistory(device));
        QCOMPARE(openHistoryWindow(), remote);
        // A probe's own node opens nothing.
        QVERIFY(!probes.showHistory(probes.nodeOf(client)));
    }

    // A probe that cannot be reached, a device it no longer knows, a probe no longer followed: said in
    // the window, which stays usable.
    void failuresAreSaid()
    {
        QTreeWidget tree;
        mainwindow::RemoteProbes probes(&tree);
        probe::RemoteProbeClient *client = probes.clients().front().get();
        QTRY_COMPARE_WITH_TIMEOUT(probes.nodeOf(client)->childCount(), 1, 10000);
        const QString address = client->shownAddress();

        frmHistory unknown(client, 99, QStringLiteral("gone"), QStringLiteral("10.9.0.99"));
        QTRY_VERIFY_WITH_TIMEOUT(!unknown.fetching(), 10000);
        QCOMPARE(unknown.lblAvailability->text(),
                 QStringLiteral("The history could not be fetched from the probe %1: the probe answered HTTP "
                                "404: no device \"99\" on this probe.")
                     .arg(address));
        QCOMPARE(unknown.buckets().size(), size_t(0));

        QVERIFY(probes.showHistory(probes.nodeOf(client)->child(0)));
        frmHistory *window = openHistoryWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!window->fetching(), 10000);
        QVERIFY(!points(*window).isEmpty());
        m_endpoints.reset();
        window->cmdRange[0]->click();
        QTRY_VERIFY_WITH_TIMEOUT(!window->fetching(), 10000);
        QVERIFY2(window->lblAvailability->text().startsWith(
                     QStringLiteral("The history could not be fetched from the probe %1: ").arg(address)),
                 qPrintable(window->lblAvailability->text()));
        QVERIFY(points(*window).isEmpty());

        // The probe is removed while a request is on its way, and then the window asks again.
        window->cmdRange[1]->click();
        QVERIFY(window->fetching());
        QVERIFY(mainwindow::saveRemoteProbes({}, nullptr));
        probes.reload();
        QTRY_VERIFY(!window->fetching());
        QCOMPARE(window->lblAvailability->text(),
                 QStringLiteral("The history could not be fetched from the probe %1: the probe is no longer "
                                "followed.")
                     .arg(address));
        window->cmdRange[0]->click();
        QCOMPARE(window->lblAvailability->text(),
                 QStringLiteral("The history cannot be fetched: the probe %1 is no longer followed.")
                     .arg(address));
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorvexTest"));
    QApplication::setApplicationName(QStringLiteral("RemoteHistory"));
    TestRemoteHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remotehistory.moc"
