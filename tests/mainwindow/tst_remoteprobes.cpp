// Remote probes in the desktop program: added through their window with a sealed token, shown in the
// inventory tree with their devices' states, and an unreachable probe said once in its node.
#include "mainwindow/RemoteProbes.h"
#include "NetworkNamespaces.h"
#include "probe/DeviceBoard.h"
#include "probe/ProbeEndpoints.h"
#include "probe/RemoteProbeClient.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

QString s_networkProblem;
const QByteArray Token = "probe-token-4711";

monitor::DeviceResult result(qint64 id, monitor::ProbeOutcome outcome, const QString &status)
{
    monitor::DeviceResult r;
    r.deviceId = id;
    r.outcome = outcome;
    r.status = status;
    r.roundTripMs = outcome == monitor::ProbeOutcome::NoReply ? -1 : 2;
    r.time = QDateTime::currentDateTimeUtc();
    return r;
}

QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList texts;
    for (int i = 0; node && i < node->childCount(); ++i)
        texts << node->child(i)->text(0);
    return texts;
}

} // namespace

class TestRemoteProbes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;
    probe::DeviceBoard m_board;

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           m_home.filePath(QStringLiteral("settings")));
        probe::DeviceBoard::Device router;
        router.id = 1;
        router.name = QStringLiteral("router");
        router.address = QStringLiteral("10.9.0.1");
        router.queued = true;
        probe::DeviceBoard::Device printer = router;
        printer.id = 2;
        printer.name = QStringLiteral("printer");
        printer.address = QStringLiteral("10.9.0.2");
        m_board.setDevices({router, printer});
        m_board.report(result(1, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive")));
        m_board.report(result(2, monitor::ProbeOutcome::NoReply, QStringLiteral("Dead")));
    }

    void init() { QSettings().clear(); }

    void addressesAreChecked_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http") << QStringLiteral("http://probe1:9310") << true;
        QTest::newRow("https with path") << QStringLiteral("https://mon.example/probe") << true;
        QTest::newRow("ftp") << QStringLiteral("ftp://probe1:9310") << false;
        QTest::newRow("no scheme") << QStringLiteral("probe1:9310") << false;
        QTest::newRow("password in it") << QStringLiteral("http://admin:secret@probe1:9310") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void addressesAreChecked()
    {
        QFETCH(QString, address);
        QFETCH(bool, accepted);
        QCOMPARE(mainwindow::remoteProbeAddressProblem(address).isEmpty(), accepted);
    }

    void probeShowsItsDevicesInTheTree()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        // Off loopback the probe asks for the token: the desktop must send the one it was given.
        auto endpoints = std::make_unique<probe::ProbeEndpoints>(&m_board, Token);
        QString error;
        QVERIFY2(endpoints->listen(QHostAddress::AnyIPv4, 0, &error), qPrintable(error));
        const QString address = QStringLiteral("http://127.0.0.1:%1").arg(endpoints->port());

        QTreeWidget tree;
        mainwindow::RemoteProbes probes(&tree);
        probes.setIntervalMs(200);
        mainwindow::frmRemoteProbes window(&probes);
        window.txtAddress->setText(address);
        window.txtToken->setText(QString::fromLatin1(Token));
        window.cmdAdd->click();
        QCOMPARE(window.lblStatus->text(), QStringLiteral("Added."));
        QCOMPARE(window.txtToken->text(), QString());

        // The token is kept sealed, never as typed.
        QSettings settings;
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray stored = file.readAll();
        QVERIFY(stored.contains(address.toUtf8()));
        QVERIFY(!stored.contains(Token));
        QCOMPARE(mainwindow::loadRemoteProbes().value(0).token, QString::fromLatin1(Token));

        QCOMPARE(probes.clients().size(), size_t(1));
        const probe::RemoteProbeClient *client = probes.clients().front().get();
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(probes.nodeOf(client)),
                                  (QStringList{QStringLiteral("router (10.9.0.1): Alive"),
                                               QStringLiteral("printer (10.9.0.2): Dead")}),
                                  10000);
        QTRY_VERIFY(window.lstProbes->count() == 1 &&
                    window.lstProbes->item(0)->text().endsWith(QStringLiteral(": 2 devices")));

        // A state change shows at the next poll.
        m_board.report(result(2, monitor::ProbeOutcome::GoodFast, QStringLiteral("Alive")));
        QTRY_COMPARE_WITH_TIMEOUT(childTexts(probes.nodeOf(client)).value(1),
                                  QStringLiteral("printer (10.9.0.2): Alive"), 10000);

        // The probe goes away: said once in its node, whatever the number of polls; the devices keep
        // their last known state.
        QSignalSpy reachability(client, &probe::RemoteProbeClient::reachabilityChanged);
        endpoints.reset();
        QTRY_VERIFY_WITH_TIMEOUT(probes.nodeOf(client)->text(0).contains(QStringLiteral("cannot be reached")),
                                 10000);
        QTest::qWait(1000); // several more polls
        QCOMPARE(reachability.size(), 1);
        QCOMPARE(probes.nodeOf(client)->childCount(), 2);

        // Removing it takes its node away.
        window.lstProbes->setCurrentRow(0);
        window.cmdRemove->click();
        QCOMPARE(probes.clients().size(), size_t(0));
        QCOMPARE(tree.topLevelItemCount(), 0);
    }

    void wrongTokenIsSaid()
    {
        if (!s_networkProblem.isEmpty())
            QSKIP(qPrintable(s_networkProblem));
        probe::ProbeEndpoints endpoints(&m_board, Token);
        QString error;
        QVERIFY2(endpoints.listen(QHostAddress::AnyIPv4, 0, &error), qPrintable(error));
        QVERIFY(mainwindow::saveRemoteProbes(
            {{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(endpoints.port())), QStringLiteral("not-it")}},
            &error));
        QTreeWidget tree;
        mainwindow::RemoteProbes probes(&tree);
        QTRY_VERIFY_WITH_TIMEOUT(
            probes.nodeOf(probes.clients().front().get())
                ->text(0)
                .endsWith(QStringLiteral("(cannot be reached: the probe refused the token)")),
            10000);
    }

    void nodesComeBackAfterTheTreeIsCleared()
    {
        QString error;
        QVERIFY(
            mainwindow::saveRemoteProbes({{QUrl(QStringLiteral("http://127.0.0.1:9")), QString()}}, &error));
        QTreeWidget tree;
        mainwindow::RemoteProbes probes(&tree);
        QCOMPARE(tree.topLevelItemCount(), 1);
        // As loading the inventory does: clear, then the local root first.
        tree.clear();
        tree.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("Local domain")}));
        QTRY_COMPARE(tree.topLevelItemCount(), 2);
        QCOMPARE(tree.topLevelItem(0)->text(0), QStringLiteral("Local domain"));
        QVERIFY(tree.topLevelItem(1)->text(0).startsWith(QStringLiteral("Probe http://127.0.0.1:9")));
    }
};

int main(int argc, char **argv)
{
    // Before the application starts any thread.
    s_networkProblem = testsupport::enterPrivateNetwork();
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("QuorvexTest"));
    QApplication::setApplicationName(QStringLiteral("RemoteProbes"));
    TestRemoteProbes test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_remoteprobes.moc"
