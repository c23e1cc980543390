#include "monitor/frMon2.h"
#include "MonitorFakes.h"
#include "platform/Dialogs.h"
#include "store/DataControl.h"
#include "TestSupport.h"

#include <memory>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QToolButton>

class TestMonitorPanel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void controlsCarryTheirNames_data();
    void controlsCarryTheirNames();
    void labelsNameTheirBoxes_data();
    void labelsNameTheirBoxes();
    void designState();
    void hiddenBoxesLieOutsideTheVisibleArea();
    void intervalBoxOffersNoList();
    void boxesShowTheCurrentDevice();
    void stopWithNoRun();
    void reloadOrdersByName();
    void reloadFailureShowsNoMessage();

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<QPushButton> m_indicator;
    std::unique_ptr<frMon2> m_panel;
};

void TestMonitorPanel::init()
{
    m_folder = std::make_unique<testsupport::WorkingFolder>();
    platform::Dialogs::resetTestHooks();
    platform::Dialogs::setNonInteractive(true);
    const bool made = testsupport::makeInventory(
        {{QStringLiteral("Zulu"), QStringLiteral("127.0.0.3"), QStringLiteral("Yes"),
          QStringLiteral("Alive")},
         {QStringLiteral("alpha"), QStringLiteral("127.0.0.1"), QStringLiteral("No"), QStringLiteral("Dead")},
         {QStringLiteral("Mike"), QStringLiteral("127.0.0.2"), QStringLiteral(" ")}});
    if (!made)
        qFatal("the fixture inventory could not be made");
    m_indicator = std::make_unique<QPushButton>(QStringLiteral("Idle"));
    m_indicator->setEnabled(false);
    m_panel = std::make_unique<frMon2>(m_indicator.get());
}

void TestMonitorPanel::cleanup()
{
    m_panel.reset();
    m_indicator.reset();
    platform::Dialogs::resetTestHooks();
    m_folder.reset();
}

void TestMonitorPanel::controlsCarryTheirNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("accessibleName");
    QTest::newRow("start") << "cmdStartTesting"
                           << "Start";
    QTest::newRow("stop") << "Command33"
                          << "Stop";
    QTest::newRow("reload") << "Command18"
                            << "Reload";
    QTest::newRow("name") << "Text16"
                          << "Device Name:";
    QTest::newRow("address") << "Text15"
                             << "IP Address:";
    QTest::newRow("status") << "txtStatus"
                            << "Status:";
    QTest::newRow("activity") << "txtActivity"
                              << "Activity:";
    QTest::newRow("interval") << "Combo2"
                              << "Every (sec.)";
    QTest::newRow("errors") << "lbBad"
                            << "Error Messages";
    QTest::newRow("good") << "lbGood"
                          << "Good Messages";
}

void TestMonitorPanel::controlsCarryTheirNames()
{
    QFETCH(QString, name);
    QFETCH(QString, accessibleName);
    auto *control = m_panel->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->accessibleName(), accessibleName);
    QVERIFY(m_panel->rect().contains(control->geometry()));
}

void TestMonitorPanel::labelsNameTheirBoxes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("above");
    QTest::newRow("Device Name:") << "Device Name:"
                                  << "Text16" << true;
    QTest::newRow("IP Address:") << "IP Address:"
                                 << "Text15" << true;
    QTest::newRow("Status:") << "Status:"
                             << "txtStatus" << true;
    QTest::newRow("Activity:") << "Activity:"
                               << "txtActivity" << true;
    QTest::newRow("Every (sec.)") << "Every (sec.)"
                                  << "Combo2" << false;
    QTest::newRow("Error Messages") << "Error Messages"
                                    << "lbBad" << true;
    QTest::newRow("Good Messages") << "Good Messages"
                                   << "lbGood" << true;
}

void TestMonitorPanel::labelsNameTheirBoxes()
{
    QFETCH(QString, text);
    QFETCH(QString, box);
    QFETCH(bool, above);
    QLabel *label = nullptr;
    for (QLabel *candidate : m_panel->findChildren<QLabel *>())
        if (candidate->text() == text)
            label = candidate;
    QVERIFY(label);
    QCOMPARE(label->buddy(), m_panel->findChild<QWidget *>(box));
    const QRect boxPlace = label->buddy()->geometry();
    if (above) {
        QVERIFY(label->geometry().bottom() <= boxPlace.top());
        QVERIFY(qAbs(label->geometry().left() - boxPlace.left()) <= 2);
    } else {
        QVERIFY(label->geometry().right() <= boxPlace.left());
    }
}

void TestMonitorPanel::designState()
{
    QCOMPARE(m_panel->size(), QSize(545, 401));
    QCOMPARE(m_panel->palette().color(QPalette::Window), QColor(224, 224, 224));
    QVERIFY(m_panel->autoFillBackground());
    QCOMPARE(m_panel->txtActivity->text(), QStringLiteral("Idle..."));
    QCOMPARE(m_panel->txtActivity->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(m_panel->Text16->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    QCOMPARE(m_panel->txtStatus->palette().color(QPalette::Text), QColor(Qt::red));
    QCOMPARE(m_panel->Combo2->currentText(), QStringLiteral("5"));
    QVERIFY(m_panel->Combo2->isEditable());
    QCOMPARE(m_panel->Combo2->count(), 0);
    QCOMPARE(m_panel->lbGood->count(), 0);
    QCOMPARE(m_panel->lbBad->count(), 0);
    QVERIFY(!m_panel->StopRequested());
    QVERIFY(m_panel->cmdStartTesting->isEnabled());
    QCOMPARE(m_indicator->text(), QStringLiteral("Idle"));

    QCOMPARE(m_panel->datDomain->objectName(), QStringLiteral("datDomain"));
    QCOMPARE(m_panel->datDomain->caption(), QStringLiteral("Server List"));
    QVERIFY(m_panel->datDomain->navigatorVisible());
    QCOMPARE(m_panel->datDomain->recordSource(), store::Statements::table(QStringLiteral("Domain1")));

    QLabel *heading = nullptr;
    for (QLabel *label : m_panel->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Return Information :"))
            heading = label;
    QVERIFY(heading);
    QVERIFY(heading->font().bold());
    QVERIFY(heading->geometry().bottom() <= m_panel->lbBad->geometry().top());
    QVERIFY(m_panel->lbBad->geometry().right() < m_panel->lbGood->geometry().left());

    // The three buttons stacked at the right edge, each with a picture.
    const QList<QPushButton *> buttons{m_panel->cmdStartTesting, m_panel->Command33, m_panel->Command18};
    for (int i = 0; i < buttons.size(); ++i) {
        QVERIFY(!buttons[i]->icon().isNull());
        QVERIFY(buttons[i]->geometry().right() > m_panel->width() * 3 / 4);
        if (i > 0)
            QVERIFY(buttons[i]->geometry().top() >= buttons[i - 1]->geometry().bottom());
    }
}

void TestMonitorPanel::hiddenBoxesLieOutsideTheVisibleArea()
{
    for (QLineEdit *box : {m_panel->dvcAdd, m_panel->txtMessage, m_panel->txtInTestQue, m_panel->txtBadMsg}) {
        QVERIFY(box);
        QVERIFY2(!m_panel->rect().intersects(box->geometry()), qPrintable(box->objectName()));
    }
    QCOMPARE(m_panel->txtBadMsg->text(), QString());
}

void TestMonitorPanel::intervalBoxOffersNoList()
{
    m_panel->show();
    m_panel->Combo2->setFocus();
    m_panel->Combo2->lineEdit()->selectAll();
    QTest::keyClicks(m_panel->Combo2, QStringLiteral("0.5"));
    QTest::keyClick(m_panel->Combo2, Qt::Key_Return);
    QCOMPARE(m_panel->Combo2->currentText(), QStringLiteral("0.5"));
    QCOMPARE(m_panel->Combo2->count(), 0);
}

void TestMonitorPanel::boxesShowTheCurrentDevice()
{
    // The whole table, opened as the window loads, in the order the rows were added.
    QCOMPARE(m_panel->Text16->text(), QStringLiteral("Zulu"));
    QCOMPARE(m_panel->Text15->text(), QStringLiteral("127.0.0.3"));
    QCOMPARE(m_panel->dvcAdd->text(), QStringLiteral("127.0.0.3"));
    QCOMPARE(m_panel->txtStatus->text(), QStringLiteral("Alive"));
    QCOMPARE(m_panel->txtInTestQue->text(), QStringLiteral("Yes"));
    m_panel->show();
    QTest::mouseClick(m_panel->datDomain->nextButton(), Qt::LeftButton);
    QCOMPARE(m_panel->Text16->text(), QStringLiteral("alpha"));
    QCOMPARE(m_panel->txtStatus->text(), QStringLiteral("Dead"));
    QCOMPARE(m_panel->txtInTestQue->text(), QStringLiteral("No"));
}

void TestMonitorPanel::stopWithNoRun()
{
    m_panel->Command33->click();
    QVERIFY(m_panel->StopRequested());
    QVERIFY(m_panel->cmdStartTesting->isEnabled());
    QCOMPARE(m_indicator->text(), QStringLiteral("Idle"));
    QCOMPARE(m_panel->txtActivity->text(), QStringLiteral("Idle..."));
    m_panel->setStopRequested(false);
    QVERIFY(!m_panel->StopRequested());
}

void TestMonitorPanel::reloadOrdersByName()
{
    m_panel->Command18->click();
    QCOMPARE(m_panel->datDomain->recordSource(), store::Statements::monitorDevicesOrdered());
    QCOMPARE(m_panel->Text16->text(), QStringLiteral("alpha"));
    m_panel->datDomain->recordset()->MoveNext();
    QCOMPARE(m_panel->Text16->text(), QStringLiteral("Mike"));
    QVERIFY(platform::Dialogs::shown().empty());
}

void TestMonitorPanel::reloadFailureShowsNoMessage()
{
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
        db.setDatabaseName(QStringLiteral("quorvex.dat"));
        QVERIFY(db.open());
        QSqlQuery query(db);
        QVERIFY(query.exec(QStringLiteral("DROP TABLE Domain1")));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
    m_panel->Command18->click();
    QVERIFY(platform::Dialogs::shown().empty());
    QVERIFY(m_panel->engine()->lastError());
}

QTEST_MAIN(TestMonitorPanel)
#include "tst_monitorpanel.moc"
