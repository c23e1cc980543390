#include "InventoryRows.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "monitor/frmErr.h"
#include "monitor/frMon2.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "TestSupport.h"

#include <memory>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// What assistive technology reads of the main window and the monitor, through Qt's accessibility
// interfaces: labels that show data are read by what they show, and shown as plain text; every input
// is named by its label; hidden boxes are not offered as text fields.
class TestAccessibility : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;

    static QString name(QObject *object)
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(object);
        return face ? face->text(QAccessible::Name) : QStringLiteral("(none)");
    }

    // Every text field under `root` that assistive technology would offer (not invisible).
    static QList<QAccessibleInterface *> shownTextFields(QAccessibleInterface *root)
    {
        QList<QAccessibleInterface *> found;
        for (int i = 0; i < root->childCount(); ++i) {
            QAccessibleInterface *child = root->child(i);
            if (!child || child->state().invisible)
                continue;
            if (child->role() == QAccessible::EditableText)
                found << child;
            found << shownTextFields(child);
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
    }
    void cleanupTestCase() { platform::Launcher::setForTest(nullptr); }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::createInventory());
        QVERIFY(testsupport::addInventoryRow(
            QStringLiteral("DomainInfo"), {{QStringLiteral("DomainName"), QStringLiteral("<b>Branch</b>")}}));
        QVERIFY(testsupport::addInventoryRow(QStringLiteral("Domain1"),
                                             {{QStringLiteral("DeviceName"), QStringLiteral("<img src=x>")},
                                              {QStringLiteral("DeviceIP"), QStringLiteral("127.0.0.1")},
                                              {QStringLiteral("InTestQue"), QStringLiteral("No")}}));
        w = frmLogo1::open();
        m_frame.reset(w->frame());
    }
    void cleanup()
    {
        delete monitor::frmErr::current();
        m_frame.reset();
        w = nullptr;
        m_folder.reset();
    }

    void labelsThatShowDataAreReadAsShownAndPlain()
    {
        QCOMPARE(w->lblDomainName->text(), QStringLiteral("<b>Branch</b>"));
        QCOMPARE(w->lblDomainName->textFormat(), Qt::PlainText);
        QCOMPARE(name(w->lblDomainName), QStringLiteral("<b>Branch</b>"));
        QCOMPARE(name(w->lblNow), w->lblNow->text());
        QCOMPARE(name(w->lblRecNum), w->lblRecNum->text());

        // The state indicator reads the state it shows.
        QCOMPARE(name(w->Command7), QStringLiteral("Idle"));
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        w->frMon2->Combo2->setEditText(QStringLiteral("30"));
        QTest::mouseClick(w->frMon2->cmdStartTesting, Qt::LeftButton);
        QCOMPARE(name(w->Command7), QStringLiteral("Testing"));
        QTest::mouseClick(w->frMon2->Command33, Qt::LeftButton);
        QCOMPARE(name(w->Command7), QStringLiteral("Idle"));

        // The error notice reads the device's name as it shows it, markup and all.
        monitor::frmErr *notice = monitor::frmErr::showNotice(QStringLiteral("<img src=x>"), w);
        QCOMPARE(notice->lblDeviceName->textFormat(), Qt::PlainText);
        QCOMPARE(name(notice->lblDeviceName), QStringLiteral("<img src=x>"));
    }

    void monitorInputsAreNamedByTheirLabelsAndHiddenBoxesAreNotOffered()
    {
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        frMon2 *panel = w->frMon2;
        QCOMPARE(name(panel->Combo2), QStringLiteral("Every (sec.)"));
        QCOMPARE(name(panel->Combo2->lineEdit()), QStringLiteral("Every (sec.)"));
        for (QLineEdit *box : {panel->Text16, panel->Text15, panel->txtStatus, panel->txtActivity}) {
            QVERIFY2(box->isReadOnly(), qPrintable(box->objectName()));
            QVERIFY(!name(box).isEmpty());
        }
        const QList<QAccessibleInterface *> fields =
            shownTextFields(QAccessible::queryAccessibleInterface(panel));
        for (QAccessibleInterface *field : fields)
            QVERIFY2(!field->text(QAccessible::Name).isEmpty(), qPrintable(field->object()->objectName()));
        for (QLineEdit *hidden : {panel->dvcAdd, panel->txtMessage, panel->txtInTestQue, panel->txtBadMsg}) {
            QVERIFY(hidden->isHidden());
            QVERIFY(!fields.contains(QAccessible::queryAccessibleInterface(hidden)));
        }
        // Picture buttons are named by their word and can be pressed.
        QAccessibleInterface *start = QAccessible::queryAccessibleInterface(panel->cmdStartTesting);
        QCOMPARE(start->text(QAccessible::Name), QStringLiteral("Start"));
        QVERIFY(start->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    }

    // Typing into the boxes of the device under test renames nothing.
    void deviceBoxesCannotBeTypedInto()
    {
        QTest::mouseClick(w->Command2, Qt::LeftButton);
        frMon2 *panel = w->frMon2;
        const QString before = panel->Text16->text();
        QTest::keyClicks(panel->Text16, QStringLiteral("renamed"));
        QCOMPARE(panel->Text16->text(), before);
        panel->datDomain->UpdateRecord();
        const QList<QVariantMap> rows =
            testsupport::inventoryRows(QStringLiteral("Domain1"), {QStringLiteral("DeviceName")});
        QCOMPARE(rows.value(0).value(QStringLiteral("DeviceName")).toString(), QStringLiteral("<img src=x>"));
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
