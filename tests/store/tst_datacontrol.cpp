#include "dbtool/DbTool.h"
#include "platform/Dialogs.h"
#include "store/DataControl.h"
#include "store/Recordset.h"
#include "store/Statements.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QtTest>
#include <QVBoxLayout>

using namespace store;

// A window with a data control over the demo inventory's devices and boxes bound to it.
class DeviceWindow : public QWidget
{
public:
    DeviceWindow()
    {
        setObjectName(QStringLiteral("DeviceWindow"));
        auto *layout = new QVBoxLayout(this);
        dat = new DataControl(this);
        dat->setObjectName(QStringLiteral("dat"));
        dat->setCaption(QStringLiteral("Devices"));
        dat->setRecordSource(Statements::monitorDevices());
        txtName = new QLineEdit(this);
        txtStatus = new QLineEdit(this);
        txtPubID = new QLineEdit(this);
        chkChecked = new QCheckBox(QStringLiteral("Checked:"), this);
        lblAddress = new QLabel(this);
        txtComments = new QPlainTextEdit(this);
        cboQueue = new QComboBox(this);
        cboQueue->addItems({QStringLiteral("Yes"), QStringLiteral("No")});
        for (QWidget *w : std::initializer_list<QWidget *>{dat, txtName, txtStatus, txtPubID, chkChecked,
                                                           lblAddress, txtComments, cboQueue})
            layout->addWidget(w);
        dat->bind(txtName, QStringLiteral("DeviceName"));
        dat->bind(txtStatus, QStringLiteral("Status"));
        dat->bind(txtPubID, QStringLiteral("PubID"));
        dat->bind(chkChecked, QStringLiteral("Checked"));
        dat->bind(lblAddress, QStringLiteral("DeviceIP"));
        dat->bind(txtComments, QStringLiteral("Comments"));
        dat->bind(cboQueue, QStringLiteral("InTestQue"));
    }
    DataControl *dat;
    QLineEdit *txtName, *txtStatus, *txtPubID;
    QCheckBox *chkChecked;
    QLabel *lblAddress;
    QPlainTextEdit *txtComments;
    QComboBox *cboQueue;
};

class tst_DataControl : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;

    // The stored value of a device's column, read through a cursor of its own.
    QVariant stored(const QString &device, const QString &column)
    {
        auto rs = Recordset::open(QStringLiteral("quorvex.dat"), Statements::loginInfoDevice(device));
        if (!rs || rs->EOF())
            return QStringLiteral("<no row>");
        return rs->Fields(column);
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QString error;
        QVERIFY2(dbtool::createDemo(QStringLiteral("quorvex.dat"), false, &error), qPrintable(error));
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        platform::Dialogs::shown().clear();
    }
    void cleanup()
    {
        QVERIFY(platform::Dialogs::shown().empty());
        m_folder.reset();
    }

    void showsTheRowAndNullAsEmpty()
    {
        DeviceWindow w;
        QSignalSpy repositions(w.dat, &DataControl::Reposition);
        w.show();
        QCOMPARE(w.txtName->text(), QStringLiteral("core-router-1"));
        QCOMPARE(w.lblAddress->text(), QStringLiteral("127.0.0.1"));
        QCOMPARE(w.txtPubID->text(), QStringLiteral("1"));
        QCOMPARE(w.cboQueue->currentText(), QStringLiteral("Yes"));
        QCOMPARE(w.chkChecked->isChecked(), false);
        QCOMPARE(repositions.count(), 1);
        QVERIFY(w.dat->navigatorVisible());
        QCOMPARE(w.dat->findChild<QLabel *>(QStringLiteral("Caption"))->text(), QStringLiteral("Devices"));
        // A Null column shows empty and, untouched, stays Null.
        auto rs = w.dat->recordset();
        rs->Edit();
        rs->setField(QStringLiteral("Status"), QVariant());
        QVERIFY(rs->Update());
        w.dat->UpdateControls();
        QCOMPARE(w.txtStatus->text(), QString());
        QVERIFY(rs->MoveNext());
        QVERIFY(stored(QStringLiteral("core-router-1"), QStringLiteral("Status")).isNull());
    }

    void savesBeforeTheRowChanges_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("code moves the cursor") << 0;
        QTest::newRow("navigator next") << 1;
        QTest::newRow("explicit save") << 2;
        QTest::newRow("window closes") << 3;
        QTest::newRow("refresh") << 4;
        QTest::newRow("find") << 5;
    }

    void savesBeforeTheRowChanges()
    {
        QFETCH(int, how);
        auto w = std::make_unique<DeviceWindow>();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QList<int> actions;
        connect(w->dat, &DataControl::Validate, this, [&](int *action, int *save) {
            if (*save)
                actions << *action;
        });
        // Changed by code (as the monitor does) ...
        w->txtStatus->setText(QStringLiteral("Dead"));
        w->chkChecked->setChecked(true);
        w->cboQueue->setCurrentText(QStringLiteral("No"));
        // ... and by typing.
        w->txtComments->clear();
        w->txtComments->setFocus();
        QTest::keyClicks(w->txtComments, QStringLiteral("rebooted"));
        w->lblAddress->setText(QStringLiteral("labels are not saved"));
        switch (how) {
        case 0:
            QVERIFY(w->dat->recordset()->MoveNext());
            QCOMPARE(w->txtName->text(), QStringLiteral("edge-router-2"));
            break;
        case 1:
            QTest::mouseClick(w->dat->nextButton(), Qt::LeftButton);
            QCOMPARE(w->txtName->text(), QStringLiteral("edge-router-2"));
            break;
        case 2:
            QVERIFY(w->dat->UpdateRecord());
            QVERIFY(!w->dat->hasChanges());
            break;
        case 3:
            w->close();
            break;
        case 4:
            w->dat->setRecordSource(Statements::devicesNamed(QStringLiteral("printer*")));
            QVERIFY(w->dat->Refresh());
            QCOMPARE(w->txtName->text(), QStringLiteral("printer-accounting"));
            break;
        case 5:
            QVERIFY(w->dat->recordset()->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.20"))));
            QCOMPARE(w->txtName->text(), QStringLiteral("printer-accounting"));
            break;
        }
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Status")).toString(),
                 QStringLiteral("Dead"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Checked")), QVariant(true));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("InTestQue")).toString(),
                 QStringLiteral("No"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Comments")).toString(),
                 QStringLiteral("rebooted"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("DeviceIP")).toString(),
                 QStringLiteral("127.0.0.1"));
        // Validate announced the save with the action that caused it.
        const QList<int> expected = {QList<int>{3, 3, 6, 10, 1, 8}[how]};
        QCOMPARE(actions, expected);
        if (how != 3) {
            // Moving on without further changes saves nothing more.
            QVERIFY(!w->dat->hasChanges());
            QVERIFY(w->dat->recordset()->MoveLast());
            QCOMPARE(actions.size(), 1);
        }
    }

    void closingAnMdiChildSaves()
    {
        QMdiArea area;
        auto *form = new DeviceWindow;
        QMdiSubWindow *child = area.addSubWindow(form);
        child->setAttribute(Qt::WA_DeleteOnClose);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        form->txtStatus->setText(QStringLiteral("Alive"));
        QVERIFY(child->close());
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Status")).toString(),
                 QStringLiteral("Alive"));
    }

    void validateSeesTheActionAndCanCancel()
    {
        DeviceWindow w;
        w.show();
        QList<int> actions;
        bool cancel = false;
        connect(w.dat, &DataControl::Validate, this, [&](int *action, int *save) {
            actions << *action << *save;
            if (cancel)
                *action = 0;
        });
        w.txtStatus->setText(QStringLiteral("Alive"));
        QVERIFY(w.dat->recordset()->MoveNext());
        QVERIFY(w.dat->recordset()->MovePrevious());
        QVERIFY(w.dat->recordset()->MoveLast());
        QVERIFY(w.dat->recordset()->MoveFirst());
        QCOMPARE(actions, (QList<int>{3, 1, 2, 0, 4, 0, 1, 0}));
        cancel = true;
        QVERIFY(!w.dat->recordset()->MoveNext());
        QCOMPARE(w.txtName->text(), QStringLiteral("core-router-1"));
    }

    void refusedValuesReachTheErrorEvent_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("suppress");
        QTest::newRow("too long, suppressed")
            << QStringLiteral("status") << QStringLiteral("Dead as a doornail, really") << 3163 << true;
        QTest::newRow("too long, shown")
            << QStringLiteral("status") << QStringLiteral("Dead as a doornail, really") << 3163 << false;
        QTest::newRow("not a number, shown")
            << QStringLiteral("pubid") << QStringLiteral("twelve") << 3421 << false;
    }

    void refusedValuesReachTheErrorEvent()
    {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(int, number);
        QFETCH(bool, suppress);
        DeviceWindow w;
        w.show();
        QList<int> errors;
        connect(w.dat, &DataControl::Error, this, [&](int dataErr, int *response) {
            errors << dataErr;
            if (suppress)
                *response = 0;
        });
        QLineEdit *refusedBox = box == QLatin1String("status") ? w.txtStatus : w.txtPubID;
        refusedBox->setText(value);
        w.txtComments->setPlainText(QStringLiteral("part of the refused row"));
        w.chkChecked->setChecked(true);
        // The move stops on the row: the other changes are saved, the refused box keeps its text.
        QVERIFY(!w.dat->recordset()->MoveNext());
        QCOMPARE(errors, QList<int>{number});
        QCOMPARE(w.dat->lastError().column,
                 box == QLatin1String("status") ? QStringLiteral("Status") : QStringLiteral("PubID"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Comments")).toString(),
                 QStringLiteral("part of the refused row"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Checked")).toBool(), true);
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("PubID")).toLongLong(), 1);
        QCOMPARE(w.txtName->text(), QStringLiteral("core-router-1"));
        QCOMPARE(refusedBox->text(), value);
        QVERIFY(w.dat->hasChanges());
        auto &shown = platform::Dialogs::shown();
        if (suppress) {
            QVERIFY(shown.empty());
        } else {
            QCOMPARE(int(shown.size()), 1);
            QCOMPARE(shown.front().kind, platform::Dialogs::Shown::Message);
            QCOMPARE(shown.front().text, w.dat->lastError().text);
            QVERIFY(shown.front().text.contains(box == QLatin1String("status") ? QStringLiteral("Status")
                                                                               : QStringLiteral("PubID")));
            shown.clear();
        }
        // Mended, the value is saved by the next move, which then goes on.
        suppress = true;
        const QString column =
            box == QLatin1String("status") ? QStringLiteral("Status") : QStringLiteral("PubID");
        const QString mended = box == QLatin1String("status") ? QStringLiteral("Dead") : QStringLiteral("3");
        refusedBox->setText(mended);
        QVERIFY(w.dat->recordset()->MoveNext());
        QCOMPARE(w.txtName->text(), QStringLiteral("edge-router-2"));
        QCOMPARE(errors.size(), 1);
        QCOMPARE(stored(QStringLiteral("core-router-1"), column).toString(), mended);
        // An explicit save of a refused value keeps what was typed as well.
        w.txtStatus->setText(QStringLiteral("Dead as a doornail, really"));
        QVERIFY(!w.dat->UpdateRecord());
        QCOMPARE(w.txtStatus->text(), QStringLiteral("Dead as a doornail, really"));
        w.txtStatus->setText(QStringLiteral("Dead"));
        QVERIFY(w.dat->UpdateRecord());
        QCOMPARE(stored(QStringLiteral("edge-router-2"), QStringLiteral("Status")).toString(),
                 QStringLiteral("Dead"));
    }

    void monitorStyleControlMovesOnAfterARefusal()
    {
        // A control that code steps through row by row lets the move go on; the refused value goes.
        DeviceWindow w;
        w.dat->setMoveOnRefusal(true);
        w.show();
        connect(w.dat, &DataControl::Error, this, [](int, int *response) { *response = 0; });
        w.txtStatus->setText(QStringLiteral("Dead as a doornail, really"));
        w.txtComments->setPlainText(QStringLiteral("kept"));
        QVERIFY(w.dat->recordset()->MoveNext());
        QCOMPARE(w.txtName->text(), QStringLiteral("edge-router-2"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Comments")).toString(),
                 QStringLiteral("kept"));
        QCOMPARE(stored(QStringLiteral("core-router-1"), QStringLiteral("Status")).toString(),
                 QStringLiteral("Not Tested"));
    }

    void missingFileShowsError3024()
    {
        QFile::remove(QStringLiteral("quorvex.dat"));
        DeviceWindow w;
        QList<int> errors;
        connect(w.dat, &DataControl::Error, this, [&](int dataErr, int *) { errors << dataErr; });
        w.show();
        QCOMPARE(errors, QList<int>{3024});
        QCOMPARE(int(platform::Dialogs::shown().size()), 1);
        QVERIFY(platform::Dialogs::shown().front().text.startsWith(QStringLiteral("Could not find file '")));
        platform::Dialogs::shown().clear();
        QVERIFY(!QFile::exists(QStringLiteral("quorvex.dat")));
        QVERIFY(w.dat->recordset()->EOF());
        QVERIFY(!w.dat->recordset()->MoveNext());
        QCOMPARE(w.txtName->text(), QString());
    }

    void addNewByCodeAndGoToIt()
    {
        // The editor's Add Device: values set on the cursor, then the new row made current.
        DeviceWindow w;
        w.show();
        auto *rs = w.dat->recordset();
        QVERIFY(rs->AddNew());
        QCOMPARE(w.txtName->text(), QString());
        rs->setField(QStringLiteral("DeviceName"), QStringLiteral("New"));
        rs->setField(QStringLiteral("PubID"), 1);
        rs->setField(QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.1"));
        rs->setField(QStringLiteral("InTestQue"), QStringLiteral("No"));
        rs->setField(QStringLiteral("Status"), QStringLiteral("Not Tested"));
        QVERIFY(rs->Update());
        QCOMPARE(w.txtName->text(), QStringLiteral("core-router-1"));
        QVERIFY(rs->setBookmark(rs->LastModified()));
        QCOMPARE(w.txtName->text(), QStringLiteral("New"));
        QCOMPARE(w.txtStatus->text(), QStringLiteral("Not Tested"));
        QCOMPARE(w.cboQueue->currentText(), QStringLiteral("No"));
        // Typing into a new row through the navigator stores it too.
        QVERIFY(rs->AddNew());
        w.txtName->setText(QStringLiteral("typed-device"));
        QTest::mouseClick(w.dat->firstButton(), Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("core-router-1"));
        QCOMPARE(stored(QStringLiteral("typed-device"), QStringLiteral("DeviceName")).toString(),
                 QStringLiteral("typed-device"));
    }

    void navigatorStaysAtTheEnds()
    {
        DeviceWindow w;
        w.dat->setRecordSource(Statements::devicesNamed(QStringLiteral("termserver*")));
        w.show();
        QCOMPARE(w.txtName->text(), QStringLiteral("termserver-rack1"));
        QTest::mouseClick(w.dat->previousButton(), Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("termserver-rack1"));
        QTest::mouseClick(w.dat->lastButton(), Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("termserver-warehouse"));
        QTest::mouseClick(w.dat->nextButton(), Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("termserver-warehouse"));
        QVERIFY(!w.dat->recordset()->EOF());
        QTest::mouseClick(w.dat->previousButton(), Qt::LeftButton);
        QCOMPARE(w.txtName->text(), QStringLiteral("termserver-rack2"));
        QCOMPARE(w.dat->lastButton()->accessibleName(), QStringLiteral("Last"));
        w.dat->setNavigatorVisible(false);
        QVERIFY(!w.dat->navigatorVisible());
    }

    void twoControlsOverOneFile()
    {
        DeviceWindow monitor;
        DeviceWindow editor;
        editor.dat->setRecordSource(Statements::devicesNamed(QStringLiteral("*")));
        monitor.show();
        editor.show();
        QVERIFY(editor.dat->recordset()->FindFirst(Statements::findDeviceIP(QStringLiteral("127.0.0.1"))));
        QCOMPARE(editor.txtName->text(), QStringLiteral("core-router-1"));
        editor.txtStatus->setText(QStringLiteral("Dying"));
        QVERIFY(editor.dat->UpdateRecord());
        // The other control sees the saved edit when it shows the row again.
        monitor.dat->UpdateControls();
        QCOMPARE(monitor.txtStatus->text(), QStringLiteral("Dying"));
        // It sees the other's new rows only after Refresh.
        const int before = monitor.dat->recordset()->RecordCount();
        auto *rs = editor.dat->recordset();
        rs->AddNew();
        rs->setField(QStringLiteral("DeviceName"), QStringLiteral("zz-new"));
        QVERIFY(rs->Update());
        QCOMPARE(monitor.dat->recordset()->RecordCount(), before);
        QVERIFY(monitor.dat->Refresh());
        QCOMPARE(monitor.dat->recordset()->RecordCount(), before + 1);
    }
};

QTEST_MAIN(tst_DataControl)
#include "tst_datacontrol.moc"
