#include "FakeModem.h"
#include "monitor/DIALER.h"
#include "monitor/frmErr.h"
#include "monitor/PagerAlarms.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "TestSupport.h"

#include <memory>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

using monitor::PagerSettings;

namespace {

class FakeSource final : public monitor::PagerSettingsSource
{
public:
    PagerSettings settings;
    PagerSettings pagerSettings() const override { return settings; }
};

struct Triggered
{
    bool resumed = false;
    bool paged = false;
};

QCoro::Task<> triggerAndNote(monitor::PagerAlarms *alarms, QString address, std::shared_ptr<Triggered> result)
{
    result->paged = co_await alarms->pagerTrigger(address);
    result->resumed = true;
}

std::shared_ptr<Triggered> trigger(monitor::PagerAlarms *alarms,
                                   const QString &address = QStringLiteral("127.0.0.1"))
{
    auto result = std::make_shared<Triggered>();
    triggerAndNote(alarms, address, result);
    return result;
}

} // namespace

class TestAlarms : public QObject
{
    Q_OBJECT

    FakeSource source;
    std::unique_ptr<QWidget> window;
    monitor::PagerAlarms *alarms = nullptr;

private slots:
    void init()
    {
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        source.settings = PagerSettings();
        source.settings.pagerName = QStringLiteral("Ops");
        source.settings.pagerNumber = QStringLiteral("555-1234");
        source.settings.comPort = QStringLiteral("3");
        window = std::make_unique<QWidget>();
        alarms = new monitor::PagerAlarms(&source, window.get());
    }

    void cleanup()
    {
        if (QPointer<monitor::frmErr> notice = monitor::frmErr::current()) {
            notice->close();
            QTRY_VERIFY(!notice);
        }
        if (QPointer<monitor::DIALER> dialer = monitor::DIALER::current()) {
            QTRY_VERIFY(!dialer->isDialling());
            dialer->close();
            QTRY_VERIFY(!dialer);
        }
        window.reset();
        platform::SerialPort::setDevicePathRuleForTest(nullptr);
        platform::Dialogs::resetTestHooks();
    }

    void errorLogHoldsTheNewestFailureOnly()
    {
        testsupport::WorkingFolder folder;
        alarms->writeErrorLog(QStringLiteral("Device Error -> 127.0.0.2 10:00:01 AM3/4/26"));
        alarms->writeErrorLog(QStringLiteral("Device Error -> 127.0.0.3 10:00:09 AM3/4/26"));
        source.settings.pagerName = QStringLiteral("Late shift");
        alarms->writeErrorLog(QStringLiteral("Device Error -> 127.0.0.4 10:00:17 AM3/4/26"));
        QCOMPARE(testsupport::readLatin1(folder.file(QStringLiteral("ERRLOG.LOG"))),
                 QStringLiteral("\"Error: Device Error -> 127.0.0.4 10:00:17 AM3/4/26\"\r\n"
                                "\"Response: \",\"Called; Late shift; at; 555-1234\",\"\"\r\n"));
    }

    void errorLogNamesThePager_data()
    {
        QTest::addColumn<bool>("dialPager");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("secondLine");
        QTest::newRow("switch off") << false << QStringLiteral("Ops") << QStringLiteral("555-1234")
                                    << QStringLiteral("\"Response: \",\"Called; Ops; at; 555-1234\",\"\"");
        QTest::newRow("empty name and number")
            << false << QString() << QString() << QStringLiteral("\"Response: \",\"Called; ; at; \",\"\"");
        QTest::newRow("quote in name")
            << false << QStringLiteral("The \"night\" desk") << QStringLiteral("9,555#")
            << QStringLiteral("\"Response: \",\"Called; The \"\"night\"\" desk; at; 9,555#\",\"\"");
        QTest::newRow("outside Latin-1")
            << false << QStringLiteral("B\u00e9la \u20ac") << QStringLiteral("1")
            << QStringLiteral("\"Response: \",\"Called; B\u00e9la ?; at; 1\",\"\"");
    }
    void errorLogNamesThePager()
    {
        QFETCH(bool, dialPager);
        QFETCH(QString, name);
        QFETCH(QString, number);
        QFETCH(QString, secondLine);
        testsupport::WorkingFolder folder;
        source.settings.dialPager = dialPager;
        source.settings.pagerName = name;
        source.settings.pagerNumber = number;
        alarms->writeErrorLog(QStringLiteral("Device Error -> 127.0.0.9 \"x\""));
        QCOMPARE(testsupport::readLatin1(folder.file(QStringLiteral("ERRLOG.LOG"))),
                 QStringLiteral("\"Error: Device Error -> 127.0.0.9 \"\"x\"\"\"\r\n") + secondLine +
                     QStringLiteral("\r\n"));
    }

    void unwritableLogIsReportedOnceWithoutHoldingUpTheCaller()
    {
        testsupport::WorkingFolder folder;
        QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("ERRLOG.LOG")));
        platform::Dialogs::setNonInteractive(false); // a real box: it must not wait for its answer
        alarms->writeErrorLog(QStringLiteral("first"));
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        QVERIFY(!QApplication::activeModalWidget());
        alarms->writeErrorLog(QStringLiteral("second"));
        QVERIFY(alarms->errorLogFailure().contains(QStringLiteral("ERRLOG.LOG")));
        QTest::qWait(50);
        QCOMPARE(platform::Dialogs::shown().size(), size_t(1));
        const QList<QMessageBox *> boxes = window->findChildren<QMessageBox *>();
        QCOMPARE(boxes.size(), 1);
        QVERIFY(boxes.front()->isVisible() && !boxes.front()->isModal());
        QCOMPARE(boxes.front()->textFormat(), Qt::PlainText);
        boxes.front()->close();
        QVERIFY(platform::Dialogs::shown().front().text.contains(QStringLiteral("ERRLOG.LOG")));
    }

    void noticeKeepsTheFirstDeviceWhileOpen()
    {
        alarms->showErrorNotice(QStringLiteral("router-1"));
        QPointer<monitor::frmErr> notice = monitor::frmErr::current();
        QVERIFY(notice);
        QVERIFY(notice->isVisible());
        QVERIFY(!notice->isModal());
        QCOMPARE(notice->windowTitle(), QStringLiteral("Device Error!!!"));
        QCOMPARE(notice->lblHeadline->text(), QStringLiteral("A device Error has occured!!!"));
        QCOMPARE(notice->lblDeviceName->text(), QStringLiteral("router-1"));

        alarms->showErrorNotice(QStringLiteral("printer-2"));
        QCOMPARE(monitor::frmErr::current(), notice.data());
        QCOMPARE(notice->lblDeviceName->text(), QStringLiteral("router-1"));

        QTest::keyClick(notice, Qt::Key_Escape); // only OK closes it
        QVERIFY(notice->isVisible());
        QTest::mouseClick(notice->Command1, Qt::LeftButton);
        QVERIFY(!monitor::frmErr::current());
        alarms->showErrorNotice(QStringLiteral("printer-3")); // before the old one is deleted
        QTRY_VERIFY(!notice);
        QVERIFY(monitor::frmErr::current());
        QCOMPARE(monitor::frmErr::current()->lblDeviceName->text(), QStringLiteral("printer-3"));
    }

    void pagerTriggerDialsOnlyWhenSwitchedOn()
    {
        testsupport::FakeModem modem;
        QVERIFY2(modem.isReady(), "no pseudo-terminal available");
        const QString path = modem.slavePath();
        platform::SerialPort::setDevicePathRuleForTest(
            [path](int number) { return number == 3 ? path : QString(); });
        modem.answerDialWith({QByteArrayLiteral("\r\nOK\r\n")});

        source.settings.dialPager = false;
        auto off = trigger(alarms);
        QVERIFY(off->resumed && off->paged);
        QVERIFY(!monitor::DIALER::current());

        source.settings.dialPager = true;
        // The editor panel shows another device: the page names the one that failed.
        source.settings.deviceAddress = QStringLiteral("10.9.9.9");
        auto on = trigger(alarms, QStringLiteral("127.0.0.7"));
        QVERIFY(!on->resumed);
        QVERIFY(monitor::DIALER::current());
        QCOMPARE(monitor::DIALER::current()->parentWidget(), window.get());
        QTRY_VERIFY(on->resumed);
        QVERIFY(on->paged);
        QCOMPARE(modem.received(), QByteArrayLiteral("ATDT555-1234127.0.0.7;\rATH\r"));

        // The dialer is still open: a new trigger brings it up and dials nothing.
        auto again = trigger(alarms);
        QVERIFY(again->resumed && again->paged);
        QTest::qWait(100);
        QCOMPARE(modem.dialCount(), 1);
        QVERIFY(platform::Dialogs::shown().empty());
    }
};

QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"
