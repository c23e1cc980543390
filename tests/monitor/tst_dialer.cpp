#include "FakeModem.h"
#include "monitor/DIALER.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "TestSupport.h"

#include <memory>
#include <optional>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using monitor::DIALER;
using monitor::PagerSettings;

namespace {

constexpr int ModemPort = 5;

PagerSettings pager(const QString &number = QStringLiteral("5551234"), const QString &address = {},
                    const QString &port = QString::number(ModemPort))
{
    PagerSettings settings;
    settings.dialPager = true;
    settings.pagerName = QStringLiteral("Night desk");
    settings.pagerNumber = number;
    settings.comPort = port;
    settings.deviceAddress = address;
    return settings;
}

// How the latest dialling opened through open() ended.
std::optional<DIALER::Outcome> lastOutcome;

// Opens the dialer as a caller does and notes when the caller resumes.
QCoro::Task<> openAndNote(PagerSettings settings, std::shared_ptr<bool> resumed)
{
    lastOutcome = co_await DIALER::open(std::move(settings));
    *resumed = true;
}

std::shared_ptr<bool> open(const PagerSettings &settings)
{
    auto resumed = std::make_shared<bool>(false);
    openAndNote(settings, resumed);
    return resumed;
}

} // namespace

class TestDialer : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::FakeModem> modem;

    void verifyIdle(DIALER *dialer, const QString &status = QStringLiteral("Now Calling"))
    {
        QVERIFY(!dialer->isDialling());
        QVERIFY(dialer->DialButton->isEnabled());
        QVERIFY(dialer->QuitButton->isEnabled());
        QVERIFY(!dialer->CancelButton->isEnabled());
        QCOMPARE(dialer->Status->text(), status);
        QCOMPARE(dialer->Status->textFormat(), Qt::PlainText);
    }

    void verifyDialling(DIALER *dialer, const QString &number)
    {
        QVERIFY(dialer->isDialling());
        QVERIFY(!dialer->DialButton->isEnabled());
        QVERIFY(!dialer->QuitButton->isEnabled());
        QVERIFY(dialer->CancelButton->isEnabled());
        QCOMPARE(dialer->Status->text(), QStringLiteral("Dialing - ") + number);
    }

private slots:
    void init()
    {
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        modem = std::make_unique<testsupport::FakeModem>();
        QVERIFY2(modem->isReady(), "no pseudo-terminal available");
        const QString path = modem->slavePath();
        platform::SerialPort::setDevicePathRuleForTest([path](int number) {
            return number == ModemPort ? path : QStringLiteral("/nonexistent/tty%1").arg(number);
        });
    }

    void cleanup()
    {
        if (QPointer<DIALER> dialer = DIALER::current()) {
            if (dialer->isDialling())
                dialer->CancelButton->click();
            QTRY_VERIFY(!dialer->isDialling());
            dialer->close();
            QTRY_VERIFY(!dialer);
        }
        DIALER::setReplyTimeout(std::chrono::milliseconds(60000));
        platform::SerialPort::setDevicePathRuleForTest(nullptr);
        modem.reset();
        platform::Dialogs::resetTestHooks();
    }

    void loadsThePagerAndDialsAtOnce()
    {
        modem->answerDialWith({QByteArrayLiteral("\r\nOK\r\n")});
        auto resumed = open(pager());
        DIALER *dialer = DIALER::current();
        QVERIFY(dialer);
        QCOMPARE(dialer->windowTitle(), QStringLiteral("Quorvex Pager Dialer"));
        QCOMPARE(dialer->Label1->text(), QStringLiteral("Night desk"));
        QCOMPARE(dialer->List1->count(), 1);
        QCOMPARE(dialer->List1->item(0)->text(), QStringLiteral("Night desk"));
        QCOMPARE(dialer->List1->currentRow(), 0);
        QCOMPARE(dialer->txtComPort->text(), QStringLiteral("5"));
        verifyDialling(dialer, QStringLiteral("5551234"));
        QVERIFY(!*resumed);

        QTRY_VERIFY(*resumed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
        verifyIdle(dialer);
        QVERIFY(platform::Dialogs::shown().empty());
    }

    void okMayArriveInTwoReads()
    {
        modem->answerDialWith({QByteArrayLiteral("O")});
        auto resumed = open(pager());
        QTRY_VERIFY(modem->received().contains("ATDT5551234;\r"));
        QTest::qWait(300);
        QVERIFY2(!*resumed, "an O alone must not end the dialling");
        QVERIFY(modem->portOpen());
        modem->send(QByteArrayLiteral("K\r\n"));
        QTRY_VERIFY(*resumed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
    }

    void otherRepliesDialUntilCancel_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("lower case ok") << QByteArrayLiteral("\r\nok\r\n");
        QTest::newRow("O and K apart") << QByteArrayLiteral("O\r\nK");
    }
    void otherRepliesDialUntilCancel()
    {
        QFETCH(QByteArray, reply);
        modem->answerDialWith({reply});
        auto resumed = open(pager());
        DIALER *dialer = DIALER::current();
        QTRY_VERIFY(modem->received().contains("ATDT5551234;\r"));
        QTest::qWait(300);
        QVERIFY(!*resumed);
        verifyDialling(dialer, QStringLiteral("5551234"));
        QVERIFY(modem->portOpen());

        QTest::mouseClick(dialer->CancelButton, Qt::LeftButton);
        QVERIFY(!dialer->CancelButton->isEnabled());
        QTRY_VERIFY(*resumed);
        QCOMPARE(lastOutcome, DIALER::Outcome::Cancelled);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
        verifyIdle(dialer);
    }

    // The modem gave up on the call: the dialling ends at once as a failure, which stays in Status.
    void failureRepliesEndTheDiallingAtOnce_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("code");
        QTest::newRow("no carrier") << QList<QByteArray>{"\r\nNO CARRIER\r\n"}
                                    << QStringLiteral("NO CARRIER");
        QTest::newRow("error") << QList<QByteArray>{"\r\nERROR\r\n"} << QStringLiteral("ERROR");
        QTest::newRow("busy, in two reads")
            << QList<QByteArray>{"\r\nBU", "SY\r\n"} << QStringLiteral("BUSY");
        QTest::newRow("no dialtone") << QList<QByteArray>{"\r\nNO DIALTONE\r\n"}
                                     << QStringLiteral("NO DIALTONE");
    }
    void failureRepliesEndTheDiallingAtOnce()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, code);
        modem->answerDialWith(chunks, 30);
        auto resumed = open(pager());
        DIALER *dialer = DIALER::current();
        QTRY_VERIFY(*resumed); // well before the 60 s give-up
        QCOMPARE(lastOutcome, DIALER::Outcome::Failed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
        verifyIdle(dialer, QStringLiteral("Failed: the modem answered ") + code);
        QCOMPARE(QAccessible::queryAccessibleInterface(dialer->Status)->text(QAccessible::Name),
                 dialer->Status->text());
    }

    void silentModemGivesUpAfterTheTimeOut()
    {
        DIALER::setReplyTimeout(std::chrono::milliseconds(200));
        auto resumed = open(pager());
        DIALER *dialer = DIALER::current();
        QTRY_VERIFY(*resumed);
        QCOMPARE(lastOutcome, DIALER::Outcome::Failed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
        verifyIdle(dialer, QStringLiteral("Failed: no answer from the modem"));
        // Opened again while it shows the failure (the monitor's next failure): it takes the new
        // settings and dials, and after an "OK" Status reads as at the start.
        modem->answerDialWith({QByteArrayLiteral("OK\r\n")});
        auto again = open(pager(QStringLiteral("999"), QStringLiteral("127.0.0.9")));
        QCOMPARE(DIALER::current(), dialer);
        QCOMPARE(dialer->Status->text(), QStringLiteral("Dialing - 999127.0.0.9"));
        QTRY_VERIFY(*again);
        QCOMPARE(lastOutcome, DIALER::Outcome::Answered);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\rATDT999127.0.0.9;\rATH\r"));
        verifyIdle(dialer);
        // Now that it reached the pager, opening it once more only raises it.
        auto third = open(pager());
        QVERIFY(*third);
        QCOMPARE(lastOutcome, DIALER::Outcome::NotDialled);
        QCOMPARE(modem->dialCount(), 2);
    }

    void dialsNumberJoinedWithTheDeviceAddress()
    {
        modem->answerDialWith({QByteArrayLiteral("OK\r\n")});
        auto resumed = open(pager(QStringLiteral("9,555#"), QStringLiteral("10.1.1.5")));
        QCOMPARE(DIALER::current()->Status->text(), QStringLiteral("Dialing - 9,555#10.1.1.5"));
        QTRY_VERIFY(*resumed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT9,555#10.1.1.5;\rATH\r"));
    }

    void theEchoOfTheCommandCounts()
    {
        // A number holding "OK" ends the dialling on the modem's echo of the command.
        modem->answerDialWith({QByteArrayLiteral("ATDT55OK;\r")});
        auto resumed = open(pager(QStringLiteral("55OK")));
        QTRY_VERIFY(*resumed);
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT55OK;\rATH\r"));
    }

    void openingAnOpenDialerOnlyRaisesIt()
    {
        modem->answerDialWith({QByteArrayLiteral("OK\r\n")});
        auto first = open(pager());
        QTRY_VERIFY(*first);
        QPointer<DIALER> dialer = DIALER::current();
        QCOMPARE(modem->dialCount(), 1);

        auto second = open(pager(QStringLiteral("999")));
        QVERIFY(*second); // completes at once
        QCOMPARE(DIALER::current(), dialer.data());
        QTest::qWait(200);
        QCOMPARE(modem->dialCount(), 1);

        // Dial and double-click dial again, with the number taken at load.
        QTest::mouseClick(dialer->DialButton, Qt::LeftButton);
        QVERIFY(dialer->isDialling());
        QTRY_VERIFY(!dialer->isDialling());
        const QRect line = dialer->List1->visualItemRect(dialer->List1->item(0));
        // The sequence a person's double-click gives: press, release, double-click, release.
        QTest::mouseClick(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseRelease(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QVERIFY(dialer->isDialling());
        QTRY_VERIFY(!dialer->isDialling());
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r").repeated(3));
        QVERIFY(!modem->portOpen());

        // Quit closes it; the next opening loads afresh and dials.
        QTest::keyClick(dialer, Qt::Key_Escape);
        QTRY_VERIFY(!dialer);
        auto third = open(pager(QStringLiteral("777")));
        QTRY_VERIFY(*third);
        QVERIFY(modem->received().endsWith("ATDT777;\rATH\r"));
    }

    void escAndListWaitWhileDialling()
    {
        auto resumed = open(pager());
        QPointer<DIALER> dialer = DIALER::current();
        QTRY_VERIFY(modem->received().contains("ATDT"));
        QTest::keyClick(dialer, Qt::Key_Escape);
        // A double-click on the list must not start a second dialogue on the busy port.
        const QRect line = dialer->List1->visualItemRect(dialer->List1->item(0));
        QTest::mouseClick(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseDClick(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QTest::mouseRelease(dialer->List1->viewport(), Qt::LeftButton, {}, line.center());
        QTest::qWait(100);
        QVERIFY(dialer);
        QVERIFY(dialer->isDialling());
        QCOMPARE(modem->dialCount(), 1);
        dialer->CancelButton->click();
        QTRY_VERIFY(*resumed);
    }

    void unavailablePortIsNamed_data()
    {
        QTest::addColumn<QString>("portText");
        QTest::addColumn<QString>("message");
        QTest::newRow("no device")
            << QStringLiteral("7")
            << QStringLiteral("COM7: not available. Change the CommPort property to another port.");
        QTest::newRow("zero") << QStringLiteral("0")
                              << QStringLiteral(
                                     "COM0: not available. Change the CommPort property to another port.");
        QTest::newRow("not a number")
            << QStringLiteral("abc")
            << QStringLiteral("COMabc: not available. Change the CommPort property to another port.");
        QTest::newRow("empty") << QString()
                               << QStringLiteral(
                                      "COM: not available. Change the CommPort property to another port.");
        QTest::newRow("beyond 16 bits")
            << QStringLiteral("70000")
            << QStringLiteral("COM70000: not available. Change the CommPort property to another port.");
    }
    void unavailablePortIsNamed()
    {
        QFETCH(QString, portText);
        QFETCH(QString, message);
        platform::Dialogs::setNonInteractive(false); // a real box, which must not hold up the caller
        auto resumed = open(pager(QStringLiteral("5551234"), {}, portText));
        QTRY_VERIFY(*resumed);
        QCOMPARE(lastOutcome, DIALER::Outcome::Failed);
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QCOMPARE(platform::Dialogs::shown().front().text, message);
        const QList<QMessageBox *> boxes = DIALER::current()->findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front()->isVisible() && !boxes.front()->isModal());
        QCOMPARE(boxes.front()->text(), message);
        QVERIFY(!QApplication::activeModalWidget());
        // The window's status names the port; the box says what to do about it.
        verifyIdle(DIALER::current(), message.section(QLatin1Char(' '), 0, 2));
        QVERIFY(modem->received().isEmpty());
        boxes.front()->close();
        platform::Dialogs::setNonInteractive(true);
    }

    void closingByTheFrameEndsTheDialling()
    {
        auto resumed = open(pager());
        QPointer<DIALER> dialer = DIALER::current();
        QTRY_VERIFY(modem->received().contains("ATDT"));
        QVERIFY(!dialer->close());
        QTRY_VERIFY(*resumed);
        QTRY_VERIFY(!dialer);
        QVERIFY(!DIALER::current());
        QCOMPARE(modem->received(), QByteArrayLiteral("ATDT5551234;\rATH\r"));
        QVERIFY(!modem->portOpen());
    }

    void destroyedWhileDiallingResumesTheCaller()
    {
        // The owner going away (the program ending) must not leave the caller waiting forever.
        auto owner = std::make_unique<QWidget>();
        auto resumed = std::make_shared<bool>(false);
        [](QWidget *parent, std::shared_ptr<bool> done) -> QCoro::Task<> {
            co_await DIALER::open(pager(), parent);
            *done = true;
        }(owner.get(), resumed);
        QTRY_VERIFY(modem->received().contains("ATDT"));
        owner.reset();
        QTRY_VERIFY(*resumed);
        QVERIFY(!DIALER::current());
        QTRY_VERIFY(!modem->portOpen());
    }
};

QTEST_MAIN(TestDialer)
#include "tst_dialer.moc"
