#include "FakeModem.h"
#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "monitor/CycleTrace.h"
#include "monitor/DIALER.h"
#include "monitor/frmErr.h"
#include "NetworkNamespaces.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "platform/SerialPort.h"
#include "resources_init.h"
#include "TestSupport.h"

#include <memory>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QtTest>
#include <sched.h>
#include <unistd.h>

// The road of one failure through the real main window: a device that never answers, probed over a
// real network, raises the error notice, ERRLOG.LOG and (with the domain's pager switch on) one call
// through the modem, and is marked dead in the inventory file.

namespace {

const QString Device = QStringLiteral("198.51.100.2");

// The test process moves into a network namespace of its own (so nothing it adds touches the
// machine's network, and overlapping runs cannot meet), joined by a veth pair to a second namespace
// that holds the device and ignores every echo request:
//   this process 198.51.100.1 -- 198.51.100.2 device (answers no echo)
// The device's namespace is deleted in the destructor, and the veth pair with it; the process's own
// namespace ends with the process.
class SilentDevice
{
public:
    SilentDevice()
    {
        testsupport::removeStaleNamespaces(QStringLiteral("qvxf"));
        if (::geteuid() != 0) {
            problem = QStringLiteral("this test makes network namespaces and needs root");
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty()) {
            problem = QStringLiteral("this test makes network namespaces with the \"ip\" command (iproute2), "
                                     "which is not installed");
            return;
        }
        if (::unshare(CLONE_NEWNET) != 0) {
            problem = QStringLiteral("cannot make a network namespace for the test (unshare: %1)")
                          .arg(QString::fromLocal8Bit(::strerror(errno)));
            return;
        }
        const QString id = QString::number(::getpid());
        const QString ours = QStringLiteral("qvxf%1a").arg(id);
        const QString theirs = QStringLiteral("qvxf%1b").arg(id);
        ns = QStringLiteral("qvxf%1n").arg(id);
        const QStringList steps = {
            QStringLiteral("netns add %1").arg(ns),
            QStringLiteral("link add %1 type veth peer name %2 netns %3").arg(ours, theirs, ns),
            QStringLiteral("addr add 198.51.100.1/24 dev %1").arg(ours),
            QStringLiteral("link set %1 up").arg(ours),
            QStringLiteral("-n %1 addr add 198.51.100.2/24 dev %2").arg(ns, theirs),
            QStringLiteral("-n %1 link set %2 up").arg(ns, theirs),
        };
        for (const QString &step : steps) {
            if (!testsupport::ip(step)) {
                problem = QStringLiteral("cannot build the test network namespace (ip %1 failed; this test "
                                         "needs root and network namespaces)")
                              .arg(step);
                return;
            }
        }
        if (!testsupport::sysctlInNamespace(ns, QStringLiteral("net.ipv4.icmp_echo_ignore_all=1")))
            problem = QStringLiteral("cannot make the test device ignore echo requests");
    }
    ~SilentDevice()
    {
        if (!ns.isEmpty())
            testsupport::runProgram(QStringLiteral("ip"),
                                    {QStringLiteral("netns"), QStringLiteral("del"), ns});
    }
    Q_DISABLE_COPY_MOVE(SilentDevice)

    QString ns;
    QString problem; // empty when the network stands
};

} // namespace

class TestFailureRoad : public QObject
{
    Q_OBJECT

    std::unique_ptr<SilentDevice> m_network;

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([] {});
        m_network = std::make_unique<SilentDevice>();
        if (!m_network->problem.isEmpty()) {
            const QString problem = m_network->problem;
            m_network.reset();
            QSKIP(qPrintable(problem));
        }
    }
    void cleanupTestCase()
    {
        m_network.reset();
        frmLogo1::setEndProgramHookForTest(nullptr);
        platform::Launcher::setForTest(nullptr);
    }
    void cleanup()
    {
        monitor::setCycleTraceForTest(nullptr);
        platform::SerialPort::setDevicePathRuleForTest(nullptr);
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
    }

    void aDeviceFailsTwiceInOneRun_data()
    {
        QTest::addColumn<bool>("pagerOn");
        QTest::newRow("pager on") << true;
        QTest::newRow("pager off") << false;
    }
    void aDeviceFailsTwiceInOneRun()
    {
        QFETCH(bool, pagerOn);
        testsupport::WorkingFolder folder;
        QVERIFY(testsupport::createInventory());
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("DomainInfo"),
                                             {{QStringLiteral("DomainName"), QStringLiteral("Branch")},
                                              {QStringLiteral("PagerOption"), pagerOn ? -1 : 0},
                                              {QStringLiteral("PagerName"), QStringLiteral("Ops")},
                                              {QStringLiteral("PagerNumber"), QStringLiteral("555")},
                                              {QStringLiteral("ComPort"), QStringLiteral("1")}}));
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("edge-gw")},
                                              {QStringLiteral("DeviceIP"), Device},
                                              {QStringLiteral("InTestQue"), QStringLiteral("Yes")}}));

        // The modem on port 1 stays silent until the test answers, so that the run can be seen
        // waiting for it.
        testsupport::FakeModem modem;
        QVERIFY(modem.isReady());
        const QString modemPath = modem.slavePath();
        platform::SerialPort::setDevicePathRuleForTest([modemPath](int number) {
            return number == 1 ? modemPath : QStringLiteral("/nonexistent/tty%1").arg(number);
        });
        QStringList steps;
        frMon2 *panel = nullptr;
        // Stop in the wait after the second failure (the probe itself yields, so a check from outside
        // could come when a third probe is already under way).
        monitor::setCycleTraceForTest([&steps, &panel](const QString &step) {
            steps << step;
            if (step == QStringLiteral("wait") && panel && panel->lbBad->count() == 2 &&
                !panel->cmdStartTesting->isEnabled())
                QTest::mouseClick(panel->Command33, Qt::LeftButton);
        });

        frmLogo1 *w = frmLogo1::open();
        std::unique_ptr<MDIStart> frame(w->frame());
        panel = w->frMon2;

        // The editor panel shows the domain's pager settings and its own current device.
        QCOMPARE(w->frEdit->chkPagerOption->isChecked(), pagerOn);
        QCOMPARE(w->frEdit->txtPagerNumber->text(), QStringLiteral("555"));
        QCOMPARE(w->frEdit->Text2->text(), Device);

        QTest::mouseClick(w->Command2, Qt::LeftButton);
        QVERIFY(panel->isVisible());
        panel->Combo2->setEditText(QStringLiteral("0"));
        QTest::mouseClick(panel->cmdStartTesting, Qt::LeftButton);
        QVERIFY(!panel->cmdStartTesting->isEnabled());
        QCOMPARE(w->Command7->text(), QStringLiteral("Testing"));

        if (pagerOn) {
            // The first failure dials before anything else is reported, and the run waits for the modem.
            QTRY_VERIFY_WITH_TIMEOUT(modem.received().contains(";\r"), 10000);
            QCOMPARE(modem.received(), QByteArray("ATDT555198.51.100.2;\r"));
            QVERIFY(monitor::DIALER::current());
            QVERIFY(monitor::DIALER::current()->isDialling());
            QCOMPARE(panel->lbBad->count(), 0);
            QVERIFY(!monitor::frmErr::current());
            QVERIFY(!QFile::exists(folder.file(QStringLiteral("ERRLOG.LOG"))));
            modem.send("\r\nOK\r\n");
        }

        QTRY_VERIFY_WITH_TIMEOUT(panel->lbBad->count() >= 2 && panel->cmdStartTesting->isEnabled(), 15000);
        QVERIFY(panel->cmdStartTesting->isEnabled());
        QCOMPARE(w->Command7->text(), QStringLiteral("Idle"));
        QTRY_VERIFY_WITH_TIMEOUT(steps.contains(QStringLiteral("end")), 10000);
        QCOMPARE(steps.count(QStringLiteral("probe ") + Device), 2);
        QCOMPARE(steps.last(), QStringLiteral("end"));
        QVERIFY(panel->cmdStartTesting->isEnabled());

        // One call in the run although the device failed twice: dial, the modem's answer, hang up.
        if (pagerOn) {
            QCOMPARE(modem.received(), QByteArray("ATDT555198.51.100.2;\rATH\r"));
            QVERIFY(monitor::DIALER::current());
            QVERIFY(!monitor::DIALER::current()->isDialling());
            QTRY_VERIFY(!modem.portOpen());
        } else {
            QCOMPARE(modem.received(), QByteArray());
            QVERIFY(!monitor::DIALER::current());
        }

        monitor::frmErr *notice = monitor::frmErr::current();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->lblDeviceName->text(), QStringLiteral("edge-gw"));

        const QStringList log =
            testsupport::readLatin1(folder.file(QStringLiteral("ERRLOG.LOG"))).split(QStringLiteral("\r\n"));
        QCOMPARE(log.size(), 3);
        QVERIFY2(log[0].startsWith(QStringLiteral("\"Error: Device Error -> 198.51.100.2 ")),
                 qPrintable(log[0]));
        QVERIFY(log[0].endsWith(QLatin1Char('"')));
        QCOMPARE(log[1], QStringLiteral("\"Response: \",\"Called; Ops; at; 555\",\"\""));
        QCOMPARE(log[2], QString());

        const QString noReply = QStringLiteral("Server 198.51.100.2 did not respond, error 11010");
        QCOMPARE(panel->lbBad->count(), 2);
        for (int i = 0; i < panel->lbBad->count(); ++i) {
            const QString line = panel->lbBad->item(i)->text();
            QVERIFY2(line.startsWith(noReply) && line.size() > noReply.size() &&
                         line[noReply.size()].isDigit(),
                     qPrintable(line));
        }
        QCOMPARE(panel->lbGood->count(), 0);

        // The run stored the failure in the file when it moved past the row.
        const QList<QVariantMap> rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"), {QStringLiteral("Status"), QStringLiteral("Message")});
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value(QStringLiteral("Status")).toString(), QStringLiteral("Dead"));
        const QString message = rows[0].value(QStringLiteral("Message")).toString();
        QVERIFY2(message.startsWith(QStringLiteral("Device Error -> 198.51.100.2 ")), qPrintable(message));

        delete notice;
        if (monitor::DIALER *dialer = monitor::DIALER::current())
            dialer->QuitButton->click();
        QTRY_VERIFY(!monitor::DIALER::current());
    }

    // A page that cannot get through holds up nothing: the dialer's text stands in a box that does not
    // wait, the failure stays in the dialer's Status, and the next failure of the run pages again.
    void aFailedPageNeitherStopsTheRunNorUsesUpItsPage_data()
    {
        QTest::addColumn<bool>("portMissing");
        QTest::addColumn<QString>("status");
        QTest::newRow("missing port") << true << QStringLiteral("COM2: not available.");
        QTest::newRow("modem answers NO CARRIER")
            << false << QStringLiteral("Failed: the modem answered NO CARRIER");
    }
    void aFailedPageNeitherStopsTheRunNorUsesUpItsPage()
    {
        QFETCH(bool, portMissing);
        QFETCH(QString, status);
        testsupport::WorkingFolder folder;
        QVERIFY(testsupport::createInventory());
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("DomainInfo"),
                                             {{QStringLiteral("DomainName"), QStringLiteral("Branch")},
                                              {QStringLiteral("PagerOption"), -1},
                                              {QStringLiteral("PagerName"), QStringLiteral("Ops")},
                                              {QStringLiteral("PagerNumber"), QStringLiteral("555")},
                                              {QStringLiteral("ComPort"), QStringLiteral("2")}}));
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("edge-gw")},
                                              {QStringLiteral("DeviceIP"), Device},
                                              {QStringLiteral("InTestQue"), QStringLiteral("Yes")}}));
        testsupport::FakeModem modem;
        QVERIFY(modem.isReady());
        modem.answerDialWith({QByteArrayLiteral("\r\nNO CARRIER\r\n")});
        const QString modemPath = portMissing ? QStringLiteral("/nonexistent/tty2") : modem.slavePath();
        platform::SerialPort::setDevicePathRuleForTest([modemPath](int) { return modemPath; });
        platform::Dialogs::setNonInteractive(false); // real boxes: a modal one would stop the test here

        frmLogo1 *w = frmLogo1::open();
        std::unique_ptr<MDIStart> frame(w->frame());
        frMon2 *panel = w->frMon2;
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        panel->Combo2->setEditText(QStringLiteral("0"));
        QTest::mouseClick(panel->cmdStartTesting, Qt::LeftButton);

        QTRY_VERIFY_WITH_TIMEOUT(panel->lbBad->count() >= 2, 15000);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(monitor::DIALER::current());
        QCOMPARE(monitor::DIALER::current()->Status->text(), status);
        if (portMissing) {
            QVERIFY(platform::Dialogs::shown().size() >= 2);
            QCOMPARE(platform::Dialogs::shown().front().text,
                     status + QStringLiteral(" Change the CommPort property to another port."));
            const QList<QMessageBox *> boxes = monitor::DIALER::current()->findChildren<QMessageBox *>();
            QVERIFY(!boxes.isEmpty());
            for (QMessageBox *box : boxes)
                QVERIFY(box->isVisible() && !box->isModal());
        } else {
            QVERIFY(modem.dialCount() >= 2);
            QVERIFY(platform::Dialogs::shown().empty());
        }
        // Every failure so far was reported in full.
        QVERIFY(QFile::exists(folder.file(QStringLiteral("ERRLOG.LOG"))));

        QTest::mouseClick(panel->Command33, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(
            panel->cmdStartTesting->isEnabled() && !monitor::DIALER::current()->isDialling(), 10000);
        delete monitor::frmErr::current();
        monitor::DIALER::current()->QuitButton->click();
        QTRY_VERIFY(!monitor::DIALER::current());
    }
};

QTEST_MAIN(TestFailureRoad)
#include "tst_failureroad.moc"
