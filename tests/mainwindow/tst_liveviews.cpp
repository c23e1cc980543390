#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/frView.h"
#include "mainwindow/MDIStart.h"
#include "monitor/frMon2.h"
#include "MonitorFakes.h"
#include "platform/Dialogs.h"
#include "resources_init.h"
#include "store/Database.h"
#include "store/DeviceWatch.h"
#include "TestSupport.h"

#include <memory>
#include <QCheckBox>
#include <QComboBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The viewer's device list and tree follow the monitor's reports while they are on screen, in both
// schedules, without a reload.
class TestLiveViews : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QTemporaryDir> m_settings;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    qint64 m_routers = 0;

    QTreeWidgetItem *row(const QString &address)
    {
        for (int i = 0; i < w->frView->lvwDB->topLevelItemCount(); ++i)
            if (w->frView->lvwDB->topLevelItem(i)->text(1) == address)
                return w->frView->lvwDB->topLevelItem(i);
        return nullptr;
    }

private slots:
    void initTestCase() { initQuorvexResources(); }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        m_settings = std::make_unique<QTemporaryDir>();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings->path());
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        QVERIFY(testsupport::createInventory());
        testsupport::addInventoryRow(QStringLiteral("DomainInfo"),
                                     {{QStringLiteral("DomainName"), QStringLiteral("Site A")},
                                      {QStringLiteral("Interval"), QStringLiteral("600")}});
        m_routers = testsupport::addInventoryRow(QStringLiteral("Devices"),
                                                 {{QStringLiteral("DeviceName"), QStringLiteral("routers")}});
        for (const auto &[name, address] : {std::pair{"gw-1", "127.0.0.1"}, std::pair{"gw-2", "127.0.0.2"}})
            testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                         {{QStringLiteral("DeviceName"), QLatin1String(name)},
                                          {QStringLiteral("DeviceIP"), QLatin1String(address)},
                                          {QStringLiteral("InTestQue"), QStringLiteral("Yes")},
                                          {QStringLiteral("PubID"), m_routers},
                                          {QStringLiteral("Status"), QStringLiteral("Alive")}});
    }
    void cleanup()
    {
        m_frame.reset();
        w = nullptr;
        platform::Dialogs::resetTestHooks();
        m_settings.reset();
        m_folder.reset();
    }

    void listAndTreeShowEachReport_data()
    {
        QTest::addColumn<bool>("parallel");
        QTest::newRow("one device at a time") << false;
        QTest::newRow("in parallel") << true;
    }
    void listAndTreeShowEachReport()
    {
        QFETCH(bool, parallel);
        testsupport::ScriptedEchoService echo;
        echo.script(QStringLiteral("127.0.0.2"), {testsupport::ScriptedEchoService::noReply()});
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        m_frame->show();
        w->Command4_Click();
        frView *v = w->frView;
        v->LoadDeviceTree();
        QTreeWidgetItem *routers = v->nodeByKey(QStringLiteral("%1 ID").arg(m_routers));
        QVERIFY(routers);
        v->tvwDB_NodeClick(routers);
        v->tvwDB_Expand(routers);
        QVERIFY(row(QStringLiteral("127.0.0.2")));
        QCOMPARE(row(QStringLiteral("127.0.0.2"))->text(2), QStringLiteral("Alive"));
        QTreeWidgetItem *node = v->nodeByKey(QStringLiteral("127.0.0.2"));
        QVERIFY(node);
        const QImage nodeBefore = node->icon(0).pixmap(16).toImage();
        const QImage rowBefore = row(QStringLiteral("127.0.0.2"))->icon(0).pixmap(16).toImage();

        w->frMon2->chkParallel->setChecked(parallel);
        w->frMon2->Combo2->setEditText(QStringLiteral("0"));
        w->frMon2->cmdStartTesting->click();
        QTRY_COMPARE(row(QStringLiteral("127.0.0.2"))->text(2), QStringLiteral("Dead"));
        w->frMon2->Command33->click();
        QVERIFY(row(QStringLiteral("127.0.0.2"))
                    ->text(3)
                    .startsWith(QStringLiteral("Device Error -> 127.0.0.2 ")));
        QCOMPARE(row(QStringLiteral("127.0.0.1"))->text(2), QStringLiteral("Alive"));
        QVERIFY(row(QStringLiteral("127.0.0.2"))->icon(0).pixmap(16).toImage() != rowBefore);
        QVERIFY(node->icon(0).pixmap(16).toImage() != nodeBefore);
        QCOMPARE(node->text(0), QStringLiteral("gw-2"));
    }

    void listShowsWhatTheWatchRulesMake_data()
    {
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QString>("shown");
        QTest::newRow("behind a Dead router") << false << "Unreachable";
        QTest::newRow("in a quiet time") << true << "Maintenance";
    }
    // gw-2 is reached through gw-1 and both are silent: the list says what that means, while the file
    // keeps the probed "Dead".
    void listShowsWhatTheWatchRulesMake()
    {
        QFETCH(bool, muted);
        QFETCH(QString, shown);
        testsupport::ScriptedEchoService echo;
        echo.script(QStringLiteral("127.0.0.1"), {testsupport::ScriptedEchoService::noReply()});
        echo.script(QStringLiteral("127.0.0.2"), {testsupport::ScriptedEchoService::noReply()});
        {
            const QVariantList ids = testsupport::deviceColumn(QStringLiteral("DeviceID"));
            const auto db = store::Database::open(QStringLiteral("quorvex.dat"));
            store::DeviceWatch watch;
            watch.deviceId = ids[1].toLongLong();
            watch.parentId = ids[0].toLongLong();
            if (muted)
                watch.muteUntil = QDateTime::currentDateTime().addSecs(3600);
            QVERIFY(store::saveWatch(*db, watch));
        }
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        m_frame->show();
        w->Command4_Click();
        frView *v = w->frView;
        v->LoadDeviceTree();
        QTreeWidgetItem *routers = v->nodeByKey(QStringLiteral("%1 ID").arg(m_routers));
        QVERIFY(routers);
        v->tvwDB_NodeClick(routers);
        QVERIFY(row(QStringLiteral("127.0.0.2")));

        w->frMon2->Combo2->setEditText(QStringLiteral("0"));
        w->frMon2->cmdStartTesting->click();
        QTRY_COMPARE(row(QStringLiteral("127.0.0.2"))->text(2), shown);
        QTRY_COMPARE(row(QStringLiteral("127.0.0.1"))->text(2), QStringLiteral("Dead"));
        w->frMon2->Command33->click();
        QCOMPARE(testsupport::deviceColumn(QStringLiteral("Status")).value(1).toString(),
                 QStringLiteral("Dead"));
        QVERIFY(row(QStringLiteral("127.0.0.2"))->icon(0).pixmap(16).toImage() !=
                row(QStringLiteral("127.0.0.1"))->icon(0).pixmap(16).toImage());
    }
};

QTEST_MAIN(TestLiveViews)
#include "tst_liveviews.moc"
