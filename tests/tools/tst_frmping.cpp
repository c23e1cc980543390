#include "FakeEchoService.h"
#include "monitor/EchoProbe.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EchoService.h"
#include "platform/Launcher.h"
#include "platform/Twips.h"
#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"
#include "TestSupport.h"
#include "tools/frmPing.h"
#include "tools/frmPing2.h"

#include <memory>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

const QDateTime FixedNow(QDate(2026, 5, 17), QTime(14, 3, 9));

// Writes the Ping row of the test inventory.
void setPingNames(const QStringList &names)
{
    store::StoreError error;
    auto ping = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                       store::Statements::table(QStringLiteral("Ping")), &error);
    QVERIFY2(ping, qPrintable(error.text));
    QVERIFY(ping->Edit());
    for (int n = 0; n < names.size(); ++n) {
        QVERIFY(ping->setField(QStringLiteral("ServerName%1").arg(n + 1), names[n]));
        QVERIFY(
            ping->setField(QStringLiteral("ServerIP%1").arg(n + 1), QStringLiteral("127.0.0.%1").arg(n + 1)));
    }
    QVERIFY(ping->Update());
}

QString storedPingName(int n)
{
    auto ping = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                       store::Statements::table(QStringLiteral("Ping")));
    return ping ? ping->Fields(QStringLiteral("ServerName%1").arg(n)).toString()
                : QStringLiteral("(no cursor)");
}

} // namespace

class TestFrmPing : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    QStringList m_started;

    frmPing *openUtility()
    {
        frmPing *window = frmPing::showWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return nullptr;
        return window;
    }

    void clickTest(frmPing *window, const QString &address, const QString &ttl = QStringLiteral("255"))
    {
        window->dvcAdd->setText(address);
        window->txtTTL->setText(ttl);
        QTest::mouseClick(window->Command1, Qt::LeftButton);
        // The probe is awaited with the window live; the button is back when the outcome is shown.
        QTRY_VERIFY_WITH_TIMEOUT(window->Command1->isEnabled(), 10000);
    }

    QString suffix() const { return platform::timeAndDateSuffix(FixedNow); }
    QString logText() const { return testsupport::readLatin1(m_folder->file(QStringLiteral("ERRLOG.TXT"))); }
    bool logExists() const { return QFile::exists(m_folder->file(QStringLiteral("ERRLOG.TXT"))); }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(store::createSchema(QStringLiteral("quorvex.dat")));
        setPingNames({QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                      QStringLiteral("Delta"), QStringLiteral("Echo"), QStringLiteral("Foxtrot")});
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        platform::Clock::setForTest([] { return FixedNow; });
        m_started.clear();
        platform::Launcher::setForTest([this](const QString &program, const QStringList &) {
            m_started << program;
            return false; // as if the editor program were missing: the window must not care
        });
        platform::resetEchoPermissionNoticeForTest();
    }

    void cleanup()
    {
        // Closing saves the configuration window's edits; both are gone before the folder goes.
        for (QWidget *window :
             {static_cast<QWidget *>(frmPing::instance()), static_cast<QWidget *>(frmPing2::instance())}) {
            if (window) {
                window->close();
                delete window;
            }
        }
        platform::setEchoPermissionDeniedForTest(false);
        platform::resetEchoPermissionNoticeForTest();
        platform::Launcher::setForTest(nullptr);
        platform::Clock::setForTest(nullptr);
        platform::Dialogs::resetTestHooks();
        m_folder.reset();
    }

    void opensWithItsDesignAndTheNamesOfThePingRow()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Ping Utility"));
        QCOMPARE(window->dvcAdd->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(window->txtTTL->text(), QStringLiteral("255"));
        QVERIFY(window->txtStatus->text().isEmpty());
        QVERIFY(window->Text4->text().isEmpty());
        QCOMPARE(window->Command1->text(), QStringLiteral("Test this Device"));
        QCOMPARE(window->Command3->text(), QStringLiteral("Edit Buttons"));
        QCOMPARE(window->btnExit->text(), QStringLiteral("E&xit"));
        // Captions by row and column: 1 top left, 2 top right, 3 middle left, ... 6 bottom right.
        QCOMPARE(window->Command5->text(), QStringLiteral("Alpha"));
        QCOMPARE(window->Command8->text(), QStringLiteral("Bravo"));
        QCOMPARE(window->Command6->text(), QStringLiteral("Charlie"));
        QCOMPARE(window->Command7->text(), QStringLiteral("Delta"));
        QCOMPARE(window->Command4->text(), QStringLiteral("Echo"));
        QCOMPARE(window->Command2->text(), QStringLiteral("Foxtrot"));
        QCOMPARE(window->size(), QSize(platform::px(8565 - 90), platform::px(3480 - 405)));
        // The configuration window is loaded, hidden, with the first Ping row.
        frmPing2 *configuration = frmPing2::instance();
        QVERIFY(configuration);
        QVERIFY(!configuration->isVisible());
        QCOMPARE(configuration->Text1->text(), QStringLiteral("Alpha"));
        QCOMPARE(configuration->Text12->text(), QStringLiteral("127.0.0.6"));
        // Opening it again brings the same window to the front.
        QCOMPARE(frmPing::showWindow(), window);
    }

    void emptyNameGivesAnEmptyCaptionAndTheButtonStillWorks()
    {
        setPingNames({QString()});
        frmPing *window = openUtility();
        QVERIFY(window);
        QCOMPARE(window->Command5->text(), QString());
        QCOMPARE(window->Command5->accessibleName(), QStringLiteral("Add New"));
        QTest::mouseClick(window->Command5, Qt::LeftButton);
        QTest::mouseClick(window->Command4, Qt::LeftButton);
        QCOMPARE(m_started, QStringList({QStringLiteral("qrvxedit.exe"), QStringLiteral("qrvxedit.exe")}));
        QTest::mouseClick(window->Command8, Qt::LeftButton);
        QTest::mouseClick(window->Command6, Qt::LeftButton);
        QCOMPARE(m_started.size(), 2);
        QVERIFY(platform::Dialogs::shown().empty());
        QVERIFY(window->isVisible());
    }

    void loopbackGivesAGoodReply()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, QStringLiteral("127.0.0.1"));
        if (window->txtStatus->text() == QStringLiteral("No Response!!"))
            QSKIP(qPrintable(platform::echoPermissionProblem()));
        const QString prefix = QStringLiteral("Success -> 127.0.0.1 ") + suffix() + QStringLiteral(" in ");
        const QString line = window->Text4->text();
        QVERIFY2(line.startsWith(prefix) && line.endsWith(QStringLiteral("(ms)")), qPrintable(line));
        bool isNumber = false;
        const int ms = line.mid(prefix.size()).chopped(4).toInt(&isNumber);
        QVERIFY(isNumber);
        if (ms < 10)
            QCOMPARE(window->txtStatus->text(), QStringLiteral("Alive %1(ms)").arg(ms));
        QVERIFY(!logExists());
    }

    // Nothing is sent to a text that is not four numbers from 0 to 255 (300.1.2.3 would reach
    // 44.1.2.3); the window says so and shows no outcome.
    void addressThatIsNotDottedIsRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("three parts") << QStringLiteral("10.0.0");
        QTest::newRow("part above 255") << QStringLiteral("300.1.2.3");
        QTest::newRow("383 would answer as 127") << QStringLiteral("383.0.0.1");
        QTest::newRow("host name") << QStringLiteral("localhost");
    }
    void addressThatIsNotDottedIsRefused()
    {
        QFETCH(QString, address);
        testsupport::FakeEchoService echo;
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, address);
        QVERIFY(echo.requests().isEmpty());
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QCOMPARE(platform::Dialogs::shown().front().text, monitor::notAnAddressText(address));
        QVERIFY(platform::Dialogs::shown().front().text.contains(QStringLiteral("0 to 255")));
        QVERIFY(window->txtStatus->text().isEmpty());
        QVERIFY(window->Text4->text().isEmpty());
        QVERIFY(!logExists());
    }

    void outcomesShowTheirTexts_data()
    {
        QTest::addColumn<quint32>("count");
        QTest::addColumn<quint32>("status");
        QTest::addColumn<qint32>("ms");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<QString>("linePrefix");
        QTest::addColumn<bool>("logged");
        QTest::newRow("no reply") << 0u << 11010u << 0 << "No Response!!"
                                  << "Device Error -> " << true;
        QTest::newRow("ttl expired") << 1u << 11013u << 3 << "Dead"
                                     << "Device Error -> " << false;
        QTest::newRow("unreachable") << 1u << 11003u << 250 << "Dead"
                                     << "Device Error -> " << false;
        QTest::newRow("4 ms") << 1u << 0u << 4 << "Alive 4(ms)"
                              << "Success -> " << false;
        QTest::newRow("9 ms") << 1u << 0u << 9 << "Alive 9(ms)"
                              << "Success -> " << false;
        QTest::newRow("150 ms") << 1u << 0u << 150 << "Dying 150(ms)"
                                << "Success -> " << false;
        QTest::newRow("101 ms") << 1u << 0u << 101 << "Dying 101(ms)"
                                << "Success -> " << false;
        // Between the bands a reply is still a reply, not the status of the test before.
        QTest::newRow("10 ms") << 1u << 0u << 10 << "Alive 10(ms)"
                               << "Success -> " << false;
        QTest::newRow("100 ms") << 1u << 0u << 100 << "Alive 100(ms)"
                                << "Success -> " << false;
    }
    void outcomesShowTheirTexts()
    {
        QFETCH(quint32, count);
        QFETCH(quint32, status);
        QFETCH(qint32, ms);
        QFETCH(QString, statusText);
        QFETCH(QString, linePrefix);
        QFETCH(bool, logged);
        testsupport::FakeEchoService echo;
        echo.queue({count, status, ms});
        frmPing *window = openUtility();
        QVERIFY(window);
        window->txtStatus->setText(QStringLiteral("(before)"));
        clickTest(window, QStringLiteral("192.0.2.20"), QStringLiteral("32"));

        QCOMPARE(echo.requests().size(), 1);
        QCOMPARE(echo.requests()[0].address, 335675584u);
        QCOMPARE(echo.requests()[0].timeToLive, 32);
        QCOMPARE(echo.requests()[0].payload, QByteArray("Echo this string of data"));
        QCOMPARE(echo.requests()[0].timeoutMs, 1800);
        QCOMPARE(window->txtStatus->text(), statusText);
        const QString line =
            linePrefix + QStringLiteral("192.0.2.20 ") + suffix() + QStringLiteral(" in %1(ms)").arg(ms);
        QCOMPARE(window->Text4->text(), line);
        QCOMPARE(logExists(), logged);
        if (logged)
            QCOMPARE(logText(), QLatin1Char('"') + line + QStringLiteral("\"\r\n"));
        QVERIFY(window->isVisible());
    }

    void logHoldsOnlyTheNewestNoReply()
    {
        testsupport::FakeEchoService echo;
        echo.queue({0, 11010, 0});
        echo.queue({0, 11010, 0});
        echo.queue({1, 11013, 2});
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, QStringLiteral("127.0.0.2"));
        clickTest(window, QStringLiteral("127.0.0.3"));
        const QString expected =
            QStringLiteral("\"Device Error -> 127.0.0.3 ") + suffix() + QStringLiteral(" in 0(ms)\"\r\n");
        QCOMPARE(logText(), expected);
        // An error reply leaves the log alone.
        clickTest(window, QStringLiteral("127.0.0.4"));
        QCOMPARE(window->txtStatus->text(), QStringLiteral("Dead"));
        QCOMPARE(logText(), expected);
    }

    void unwritableLogIsReportedAndTheWindowGoesOn()
    {
        QVERIFY(QDir(m_folder->path()).mkdir(QStringLiteral("ERRLOG.TXT"))); // a folder in the file's place
        testsupport::FakeEchoService echo;
        echo.queue({0, 11010, 0});
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, QStringLiteral("127.0.0.2"));
        QCOMPARE(window->txtStatus->text(), QStringLiteral("No Response!!"));
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QVERIFY2(platform::Dialogs::shown().front().text.contains(QStringLiteral("ERRLOG.TXT")),
                 qPrintable(platform::Dialogs::shown().front().text));
        QVERIFY(window->isVisible());
    }

    void timeToLiveMustBeAWholeNumberUpTo255_data()
    {
        QTest::addColumn<QString>("ttl");
        QTest::addColumn<bool>("probed");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("letters") << QStringLiteral("ten") << false;
        QTest::newRow("fraction") << QStringLiteral("1.5") << false;
        QTest::newRow("256") << QStringLiteral("256") << false;
        QTest::newRow("-1") << QStringLiteral("-1") << false;
        QTest::newRow("0 sends nothing") << QStringLiteral("0") << false;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("255 with blanks") << QStringLiteral(" 255 ") << true;
    }
    void timeToLiveMustBeAWholeNumberUpTo255()
    {
        QFETCH(QString, ttl);
        QFETCH(bool, probed);
        testsupport::FakeEchoService echo;
        echo.queue({1, 0, 1});
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, QStringLiteral("127.0.0.1"), ttl);
        QCOMPARE(echo.requests().size(), probed ? 1 : 0);
        QCOMPARE(platform::Dialogs::shown().size(), size_t(probed ? 0 : 1));
        if (!probed) {
            QCOMPARE(platform::Dialogs::shown().front().text,
                     QStringLiteral("The TTL must be a whole number from 1 to 255."));
            QVERIFY(window->Text4->text().isEmpty());
        }
    }

    void missingPermissionIsToldOnceAndTheProbeStillRuns()
    {
        platform::setEchoPermissionDeniedForTest(true);
        testsupport::FakeEchoService echo;
        echo.queue({0, platform::IpStatus::GeneralFailure, 0});
        echo.queue({0, platform::IpStatus::GeneralFailure, 0});
        frmPing *window = openUtility();
        QVERIFY(window);
        clickTest(window, QStringLiteral("127.0.0.1"));
        clickTest(window, QStringLiteral("127.0.0.1"));
        QCOMPARE(echo.requests().size(), 2);
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QVERIFY(
            platform::Dialogs::shown().front().text.contains(QStringLiteral("net.ipv4.ping_group_range")));
        QCOMPARE(window->txtStatus->text(), QStringLiteral("No Response!!"));
    }

    void aboutBeepsAndShowsItsText()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        const int beeps = platform::beepCount();
        QTest::mouseClick(window->Command7, Qt::LeftButton);
        QCOMPARE(platform::beepCount(), beeps + 1);
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QCOMPARE(platform::Dialogs::shown().front().title, QStringLiteral("About Quorvex!!!"));
        QVERIFY(platform::Dialogs::shown().front().text.startsWith(QStringLiteral(
            "This is a scaled down ( to save size ) version .09 beta, for information contact: ")));
    }

    void showMessagesMakesTheWindowTaller()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        QTest::mouseClick(window->Command2, Qt::LeftButton);
        QCOMPARE(window->height(), platform::px(6705 - 405));
        QCOMPARE(window->width(), platform::px(8565 - 90));
    }

    void repaintPutsTheWindowBackInTheCentre()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        const QPoint centre = window->pos();
        window->move(centre + QPoint(37, 23));
        QCOMPARE(window->pos(), centre + QPoint(37, 23));
        window->repaint();
        QCOMPARE(window->pos(), centre);
    }

    void exitClosesTheUtilityOnly()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        QTest::mouseClick(window->btnExit, Qt::LeftButton);
        QTRY_VERIFY(!frmPing::instance());
        QVERIFY(frmPing2::instance()); // stays loaded, hidden
        QVERIFY(!frmPing2::instance()->isVisible());
    }

    void editButtonsThenDoneShowsTheEditedNamesAndSavesThem()
    {
        frmPing *window = openUtility();
        QVERIFY(window);
        QTest::mouseClick(window->Command3, Qt::LeftButton);
        QTRY_VERIFY(!frmPing::instance());
        frmPing2 *configuration = frmPing2::instance();
        QVERIFY(configuration);
        QVERIFY(QTest::qWaitForWindowExposed(configuration));
        QCOMPARE(configuration->windowTitle(), QStringLiteral("Ping Configuration"));
        QCOMPARE(configuration->Text5->text(), QStringLiteral("Charlie"));

        configuration->Text1->selectAll();
        QTest::keyClicks(configuration->Text1, QStringLiteral("Zulu"));
        configuration->Text11->clear();
        QTest::keyClicks(configuration->Text11, QStringLiteral("Yankee"));
        QTest::mouseClick(configuration->Command2, Qt::LeftButton);

        QTRY_VERIFY(frmPing::instance());
        QCOMPARE(frmPing::instance()->Command5->text(), QStringLiteral("Zulu"));
        QCOMPARE(frmPing::instance()->Command2->text(), QStringLiteral("Yankee"));
        // Kept loaded and hidden, with the edits saved.
        QCOMPARE(frmPing2::instance(), configuration);
        QVERIFY(configuration->isHidden());
        QCOMPARE(storedPingName(1), QStringLiteral("Zulu"));
        QCOMPARE(storedPingName(6), QStringLiteral("Yankee"));
        QCOMPARE(storedPingName(2), QStringLiteral("Bravo"));
    }
};

QTEST_MAIN(TestFrmPing)
#include "tst_frmping.moc"
