#include "EchoNetwork.h"
#include "FakeEchoService.h"
#include "InventoryRows.h"
#include "NetworkNamespaces.h"
#include "tools/AddressRange.h"
#include "tools/frmDiscover.h"
#include "tools/ToolWindows.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

// Discovery is tested in a network namespace of the test's own (entered in main() below): 198.18.7.0/24
// holds 200 addresses that answer and 54 that drop every echo request, with a few listening TCP ports,
// and names for most of them in a hosts file that only this process sees.

namespace {

QString s_setupProblem;

bool isSilent(int host)
{
    return host % 4 == 3 && host <= 215; // 3, 7, ... 215: 54 hosts
}

// Most answering hosts have a name; every tenth has none.
bool hasName(int host)
{
    return host % 10 != 0;
}

QString address(int host)
{
    return QStringLiteral("198.18.7.%1").arg(host);
}

QByteArray hostsLines()
{
    QByteArray lines;
    for (int host = 1; host <= 254; ++host) {
        if (!isSilent(host) && hasName(host))
            lines += QStringLiteral("%1 host-%2.lab.test\n").arg(address(host)).arg(host).toLatin1();
    }
    return lines;
}

QTreeWidgetItem *rowOf(const frmDiscover *window, const QString &text)
{
    const QList<QTreeWidgetItem *> found = window->lvwFound->findItems(text, Qt::MatchExactly);
    return found.size() == 1 ? found.first() : nullptr;
}

} // namespace

class TestFrmDiscover : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    QString m_previousFolder;
    std::unique_ptr<testsupport::EchoNetwork> m_network;
    QString m_problem;

    void skipWithoutNetwork()
    {
        if (!m_problem.isEmpty())
            QSKIP(qPrintable(m_problem));
    }

    // The window after one sweep of the /24 with names and ports (made by the first test that needs it).
    frmDiscover *sweptWindow()
    {
        frmDiscover *window = frmDiscover::instance();
        if (window && window->prgSweep->value() == 254)
            return window;
        window = frmDiscover::showWindow();
        window->txtRange->setText(QStringLiteral("198.18.7.0/24"));
        window->chkNames->setChecked(true);
        window->chkPorts->setChecked(true);
        window->txtPorts->setText(QStringLiteral("22, 80, 443"));
        QTest::mouseClick(window->cmdStart, Qt::LeftButton);
        return window;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_folder.path()));
        QVERIFY(testsupport::createInventory());
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Devices"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("Servers")}}));
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Devices"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("Printers")}}));
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("known")},
                                              {QStringLiteral("DeviceIP"), address(12)},
                                              {QStringLiteral("PubID"), 1},
                                              {QStringLiteral("InTestQue"), QStringLiteral("No")}}));
        m_problem = s_setupProblem;
        if (!m_problem.isEmpty())
            return;
        QStringList silent;
        for (int host = 1; host <= 254; ++host) {
            if (isSilent(host))
                silent << address(host);
        }
        QCOMPARE(silent.size(), 54);
        m_network = std::make_unique<testsupport::EchoNetwork>(silent);
        m_problem = m_network->problem();
        if (!m_problem.isEmpty())
            return;
        QVERIFY(m_network->listenOn(address(10), 22));
        QVERIFY(m_network->listenOn(address(10), 80));
        QVERIFY(m_network->listenOn(address(13), 443));
    }
    void cleanupTestCase()
    {
        if (frmDiscover *window = frmDiscover::instance())
            delete window;
        m_network.reset();
        QDir::setCurrent(m_previousFolder);
    }

    void addressRangesAreReadAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("problem"); // the start of the refusal; empty when accepted
        QTest::newRow("a /24 without its network and broadcast addresses")
            << "192.0.2.0/24" << 254 << "192.0.2.1"
            << "192.0.2.254"
            << "";
        QTest::newRow("any address of the network names it") << "192.0.2.77/24" << 254 << "192.0.2.1"
                                                             << "192.0.2.254"
                                                             << "";
        QTest::newRow("/31: both addresses are hosts") << "192.0.2.4/31" << 2 << "192.0.2.4"
                                                       << "192.0.2.5"
                                                       << "";
        QTest::newRow("/32: the address alone") << "192.0.2.9/32" << 1 << "192.0.2.9"
                                                << "192.0.2.9"
                                                << "";
        QTest::newRow("first-last, across octets") << "192.0.2.250-192.0.3.5" << 12 << "192.0.2.250"
                                                   << "192.0.3.5"
                                                   << "";
        QTest::newRow("first-last with an en dash")
            << QStringLiteral("192.0.2.1\u2013192.0.2.3") << 3 << "192.0.2.1"
            << "192.0.2.3"
            << "";
        QTest::newRow("a list, each address once, in typed order")
            << "192.0.2.9, 192.0.2.1;192.0.2.9\n192.0.2.2-192.0.2.3" << 4 << "192.0.2.9"
            << "192.0.2.3"
            << "";
        QTest::newRow("exactly 65,536 addresses") << "10.0.0.0-10.0.255.255" << 65536 << "10.0.0.0"
                                                  << "10.0.255.255"
                                                  << "";
        QTest::newRow("a /16 has 65,534 hosts") << "10.1.0.0/16" << 65534 << "10.1.0.1"
                                                << "10.1.255.254"
                                                << "";
        QTest::newRow("one too many") << "10.0.0.0-10.1.0.0" << 0 << ""
                                      << ""
                                      << "The range holds 65,537 addresses; discovery sweeps at most 65,536";
        QTest::newRow("a /8 is refused, not built") << "10.0.0.0/8" << 0 << ""
                                                    << ""
                                                    << "The range holds 16,777,214 addresses";
        QTest::newRow("many pieces add up") << "10.0.0.0/17 10.2.0.0/17 10.4.0.0/17" << 0 << ""
                                            << ""
                                            << "The range holds 98,298 addresses";
        QTest::newRow("nothing typed") << "  " << 0 << ""
                                       << ""
                                       << "Type the addresses to sweep";
        QTest::newRow("a part over 255") << "192.0.2.256" << 0 << ""
                                         << ""
                                         << "\"192.0.2.256\" is not an address";
        QTest::newRow("three parts") << "10.1.2" << 0 << ""
                                     << ""
                                     << "\"10.1.2\" is not an address";
        QTest::newRow("a name") << "printer.example" << 0 << ""
                                << ""
                                << "\"printer.example\" is not an address";
        QTest::newRow("too many bits") << "192.0.2.0/33" << 0 << ""
                                       << ""
                                       << "\"192.0.2.0/33\" is not an address";
        QTest::newRow("backwards") << "192.0.2.9-192.0.2.1" << 0 << ""
                                   << ""
                                   << "The range \"192.0.2.9-192.0.2.1\" ends before it begins";
    }
    void addressRangesAreReadAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(QString, problem);
        const tools::AddressRange range = tools::AddressRange::parse(text);
        if (!problem.isEmpty()) {
            QVERIFY2(range.problem.startsWith(problem), qPrintable(range.problem));
            QVERIFY(range.addresses.isEmpty());
            return;
        }
        QCOMPARE(range.problem, QString());
        QCOMPARE(range.addresses.size(), count);
        QCOMPARE(tools::addressText(range.addresses.first()), first);
        QCOMPARE(tools::addressText(range.addresses.last()), last);
    }

    // Every answering address of the /24 is listed, as it answers, and none of the silent ones.
    void sweepFindsEveryAnsweringAddressAndNoSilentOne()
    {
        skipWithoutNetwork();
        frmDiscover *window = sweptWindow();
        QVERIFY(window->isSweeping());
        QVERIFY(!window->cmdStart->isEnabled());
        // The first answers show while the silent addresses are still awaited.
        QTRY_VERIFY(window->lvwFound->topLevelItemCount() > 0);
        QVERIFY(window->isSweeping());
        QTRY_VERIFY_WITH_TIMEOUT(!window->isSweeping(), 20000);

        QSet<QString> found;
        for (int i = 0; i < window->lvwFound->topLevelItemCount(); ++i)
            found.insert(window->lvwFound->topLevelItem(i)->text(frmDiscover::AddressColumn));
        QSet<QString> answering;
        for (int host = 1; host <= 254; ++host) {
            if (!isSilent(host))
                answering.insert(address(host));
        }
        QCOMPARE(found.size(), 200);
        QCOMPARE(found, answering);
        QCOMPARE(window->prgSweep->maximum(), 254);
        QCOMPARE(window->prgSweep->value(), 254);
        QCOMPARE(window->lblStatus->text(),
                 QStringLiteral("Done: 254 of 254 addresses probed, 200 answered."));
        QVERIFY(window->cmdStart->isEnabled());
        QVERIFY(!window->cmdStop->isEnabled());
        for (const QString &text : std::as_const(answering)) {
            const QTreeWidgetItem *row = rowOf(window, text);
            QVERIFY(row);
            QCOMPARE(row->text(frmDiscover::InventoryColumn), text == address(12) ? "Yes" : "No");
            QVERIFY2(row->text(frmDiscover::RoundTripColumn).endsWith(QStringLiteral(" ms")),
                     qPrintable(row->text(frmDiscover::RoundTripColumn)));
        }
    }

    // Names come from reverse lookups, open ports from connection attempts, both after the answer.
    void foundAddressesGetTheirNamesAndOpenPorts()
    {
        skipWithoutNetwork();
        frmDiscover *window = sweptWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isSweeping() && !window->isChecking(), 30000);
        for (int host = 1; host <= 254; ++host) {
            if (isSilent(host))
                continue;
            const QTreeWidgetItem *row = rowOf(window, address(host));
            QVERIFY(row);
            QCOMPARE(row->text(frmDiscover::NameColumn),
                     hasName(host) ? QStringLiteral("host-%1.lab.test").arg(host) : QString());
            const QString ports = host == 10   ? QStringLiteral("22, 80")
                                  : host == 13 ? QStringLiteral("443")
                                               : QStringLiteral("none");
            QCOMPARE(row->text(frmDiscover::PortsColumn), ports);
        }
    }

    // Chosen results become devices of the chosen type, named by their names or else their addresses; an
    // address the inventory already has is not added twice.
    void chosenResultsAreAddedToTheInventory()
    {
        skipWithoutNetwork();
        frmDiscover *window = sweptWindow();
        QTRY_VERIFY_WITH_TIMEOUT(!window->isSweeping() && !window->isChecking(), 30000);
        window->lvwFound->clearSelection();
        for (int host : {13, 12, 20}) {
            QTreeWidgetItem *row = rowOf(window, address(host));
            QVERIFY(row);
            row->setSelected(true);
        }
        window->cboType->setCurrentIndex(window->cboType->findText(QStringLiteral("Printers")));
        QVERIFY(window->cboType->currentIndex() >= 0);
        window->chkQueue->setChecked(true);
        QTest::mouseClick(window->cmdAdd, Qt::LeftButton);
        QCOMPARE(window->lblStatus->text(),
                 QStringLiteral("2 devices added as Printers; 1 already in the inventory."));

        const QList<QVariantMap> rows = testsupport::inventoryRows(
            QStringLiteral("Domain1"),
            {QStringLiteral("DeviceName"), QStringLiteral("DeviceIP"), QStringLiteral("PubID"),
             QStringLiteral("DeviceType"), QStringLiteral("InTestQue")});
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[0].value(QStringLiteral("DeviceName")).toString(), QStringLiteral("known"));
        const auto check = [&](const QVariantMap &row, const QString &name, const QString &ip) {
            QCOMPARE(row.value(QStringLiteral("DeviceName")).toString(), name);
            QCOMPARE(row.value(QStringLiteral("DeviceIP")).toString(), ip);
            QCOMPARE(row.value(QStringLiteral("PubID")).toLongLong(), 3); // after Unsorted and Servers
            QCOMPARE(row.value(QStringLiteral("DeviceType")).toString(), QStringLiteral("Printers"));
            QCOMPARE(row.value(QStringLiteral("InTestQue")).toString(), QStringLiteral("Yes"));
        };
        QList<QVariantMap> added = rows.mid(1);
        std::sort(added.begin(), added.end(), [](const QVariantMap &a, const QVariantMap &b) {
            return a.value(QStringLiteral("DeviceIP")).toString() <
                   b.value(QStringLiteral("DeviceIP")).toString();
        });
        check(added[0], QStringLiteral("host-13.lab.test"), address(13));
        check(added[1], address(20), address(20)); // no name: named by its address
        for (int host : {13, 12, 20})
            QCOMPARE(rowOf(window, address(host))->text(frmDiscover::InventoryColumn), QStringLiteral("Yes"));

        // Adding them again adds nothing.
        QTest::mouseClick(window->cmdAdd, Qt::LeftButton);
        QCOMPARE(window->lblStatus->text(),
                 QStringLiteral("0 devices added as Printers; 3 already in the inventory."));
        QCOMPARE(testsupport::inventoryRows(QStringLiteral("Domain1"), {QStringLiteral("DeviceIP")}).size(),
                 3);
    }

    // Stop ends the sweep at once; answers still on their way change nothing.
    void stopEndsTheSweepAtOnce()
    {
        skipWithoutNetwork();
        frmDiscover *window = frmDiscover::showWindow();
        QStringList silent;
        for (int host = 3; host <= 215; host += 4)
            silent << address(host);
        window->txtRange->setText(silent.join(QStringLiteral(", ")) + QStringLiteral(", ") + address(1));
        window->chkNames->setChecked(false);
        window->chkPorts->setChecked(false);
        QTest::mouseClick(window->cmdStart, Qt::LeftButton);
        QVERIFY(window->isSweeping());
        QTRY_VERIFY(window->lvwFound->topLevelItemCount() == 1); // 198.18.7.1 answers at once
        QTest::mouseClick(window->cmdStop, Qt::LeftButton);
        QVERIFY(!window->isSweeping());
        QVERIFY(window->cmdStart->isEnabled());
        QVERIFY(!window->cmdStop->isEnabled());
        const QString status = window->lblStatus->text();
        QCOMPARE(status, QStringLiteral("Stopped: 1 of 55 addresses probed, 1 answered."));
        QTest::qWait(2500); // past the silent addresses' time-out
        QCOMPARE(window->lblStatus->text(), status);
        QCOMPARE(window->prgSweep->value(), 1);
        QCOMPARE(window->lvwFound->topLevelItemCount(), 1);
    }

    // A range over 65,536 addresses is refused before anything is sent, and so is a bad port list.
    void refusalsSendNothing_data()
    {
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("ports");
        QTest::addColumn<QString>("status");
        QTest::newRow("a /15")
            << "10.0.0.0/15"
            << "22"
            << "The range holds 131,070 addresses; discovery sweeps at most 65,536 at a time.";
        QTest::newRow("a port over 65535") << "192.0.2.0/24"
                                           << "22, 65536"
                                           << "\"65536\" is not a TCP port (1 to 65535).";
    }
    void refusalsSendNothing()
    {
        QFETCH(QString, range);
        QFETCH(QString, ports);
        QFETCH(QString, status);
        testsupport::FakeEchoService fake;
        frmDiscover *window = frmDiscover::showWindow();
        window->txtRange->setText(range);
        window->chkPorts->setChecked(true);
        window->txtPorts->setText(ports);
        QTest::mouseClick(window->cmdStart, Qt::LeftButton);
        QVERIFY(!window->isSweeping());
        QCOMPARE(window->lblStatus->text(), status);
        QVERIFY(fake.requests().isEmpty());
    }

    // Every control a person can reach has a name; the status line tells its current text.
    void controlsAreNamedForAssistiveTechnology()
    {
        frmDiscover *window = frmDiscover::showWindow();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const QList<QWidget *> controls = window->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            if (!control->isVisible() || qobject_cast<QLabel *>(control) || !control->focusPolicy())
                continue;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(control);
            QVERIFY(face);
            QVERIFY2(!face->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
        window->lblStatus->setText(QStringLiteral("<b>not bold</b>"));
        QCOMPARE(window->lblStatus->textFormat(), Qt::PlainText);
        QCOMPARE(QAccessible::queryAccessibleInterface(window->lblStatus)->text(QAccessible::Name),
                 QStringLiteral("<b>not bold</b>"));
        QCOMPARE(window->txtRange->accessibleName(), QStringLiteral("Addresses"));
        QCOMPARE(window->lblRange->buddy(), window->txtRange);
    }

    // The window exists once: opening it again brings the open one forward.
    void opensOnce()
    {
        frmDiscover *first = frmDiscover::showWindow();
        tools::showDiscover(nullptr);
        QCOMPARE(frmDiscover::instance(), first);
        first->close();
        QTRY_VERIFY(!frmDiscover::instance());
    }
};

int main(int argc, char **argv)
{
    // Before any thread starts: the network namespace and the hosts file hold only for threads made later.
    s_setupProblem = testsupport::enterPrivateNetwork();
    if (s_setupProblem.isEmpty())
        s_setupProblem = testsupport::useHostsFile(hostsLines());
    QApplication app(argc, argv);
    TestFrmDiscover test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_frmdiscover.moc"
