#include "DemoInventory.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "platform/Dialogs.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "TestSupport.h"

#include <QAccessible>
#include <QtTest>

// The viewer's toolbar: its hover, sunken and raised drawings read back pixel by pixel from the
// toolbar's backing image, and the commands that run on release.
class TestToolbar : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    QList<QString> m_started;

    mainwindow::ToolIcon *tool(int index)
    {
        auto *icon = w->findChild<mainwindow::ToolIcon *>(QStringLiteral("pctTool(%1)").arg(index));
        Q_ASSERT(icon);
        return icon;
    }
    mainwindow::PictureBox *toolbar()
    {
        return w->findChild<mainwindow::PictureBox *>(QStringLiteral("pctToolbar"));
    }
    QRgb pixel(int x, int y) { return toolbar()->image().pixel(x, y) & 0xFFFFFF; }

    static void move(QWidget *widget, QPoint pos, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent event(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
    void hover(int index) { move(tool(index), QPoint(8, 8)); }
    void overBackground() { move(toolbar(), QPoint(500, 12)); }

    static constexpr QRgb Background = 0xC0C0C0;
    static constexpr QRgb White = 0xFFFFFF;
    static constexpr QRgb Shadow = 0x808080;

    // The raised frame of the square whose top-left corner is (x, y): white top and left edges, the
    // right and bottom edges in shadow including both their end points, nothing inside.
    void verifyRaised(int x, int y)
    {
        QCOMPARE(pixel(x, y), White);
        QCOMPARE(pixel(x + 24, y), White);
        QCOMPARE(pixel(x, y + 24), White);
        QCOMPARE(pixel(x + 25, y), Shadow);
        QCOMPARE(pixel(x + 25, y + 25), Shadow);
        QCOMPARE(pixel(x, y + 25), Shadow);
        QCOMPARE(pixel(x + 12, y + 25), Shadow);
        QCOMPARE(pixel(x + 26, y + 25), Background);
        QCOMPARE(pixel(x + 1, y + 1), Background);
    }
    // The sunken frame: shadow top and left edges, white right and bottom edges.
    void verifySunken(int x, int y)
    {
        QCOMPARE(pixel(x, y), Shadow);
        QCOMPARE(pixel(x + 24, y), Shadow);
        QCOMPARE(pixel(x, y + 24), Shadow);
        QCOMPARE(pixel(x + 25, y), White);
        QCOMPARE(pixel(x + 25, y + 24), White);
        QCOMPARE(pixel(x + 25, y + 25), White);
        QCOMPARE(pixel(x, y + 25), White);
        QCOMPARE(pixel(x + 26, y + 25), Background);
        QCOMPARE(pixel(x + 1, y + 1), Background);
    }
    void verifyBlank(const QRect &area)
    {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (pixel(x, y) != Background)
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is drawn").arg(x).arg(y)));
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::copyDemoInventory(m_folder->path()));
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([this](const QString &program, const QStringList &) {
            m_started.append(program);
            return false;
        });
    }
    void cleanupTestCase()
    {
        platform::Launcher::setForTest(nullptr);
        m_folder.reset();
    }

    void init()
    {
        m_started.clear();
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        m_frame->show();
        w->frView->show();
    }
    void cleanup()
    {
        m_frame.reset();
        w = nullptr;
    }

    void iconsSitAtTheirPlaces()
    {
        const int xs[14] = {16, 48, 88, 120, 152, 184, 224, 328, 256, 296, 360, 424, 456, 392};
        for (int i = 0; i < 14; ++i) {
            QCOMPARE(tool(i)->pos(), QPoint(xs[i], 5));
            QVERIFY(!tool(i)->toolTip().isEmpty());
            QCOMPARE(tool(i)->accessibleName(), tool(i)->toolTip());
        }
        QCOMPARE(tool(0)->size(), QSize(17, 14));
        QCOMPARE(tool(1)->size(), QSize(17, 20));
        QCOMPARE(tool(13)->toolTip(), QStringLiteral("Ping Utility"));
        QCOMPARE(w->HotTool, quint8(0));
        verifyBlank(QRect(0, 0, 70, 28));
    }

    void firstHoverOfIconZeroDrawsNothing()
    {
        // The hot icon starts as 0 without a frame, so the first hover over icon 0 is no change, and
        // leaving it erases a frame at (0, 0) that was never drawn: invisibly.
        hover(0);
        verifyBlank(QRect(0, 0, 70, 28));
        overBackground();
        QCOMPARE(w->HotTool, quint8(100));
        verifyBlank(QRect(0, 0, 70, 28));
        hover(0);
        verifyRaised(12, 0);
        QCOMPARE(w->HotX, qint16(12));
        QCOMPARE(w->HotY, qint16(0));
    }

    void hoverMovesToANeighbourAcrossTheBackground()
    {
        hover(2);
        verifyRaised(84, 0);
        overBackground();
        verifyBlank(QRect(80, 0, 40, 28));
        hover(3);
        verifyRaised(116, 0);
        verifyBlank(QRect(82, 0, 30, 28));
        QCOMPARE(w->HotTool, quint8(3));
        QCOMPARE(w->HotX, qint16(116));
    }

    void formBackgroundRemovesTheFrame()
    {
        hover(5);
        verifyRaised(180, 0);
        QWidget *controls = w->findChild<QWidget *>(QStringLiteral("frmLogo1Controls"));
        QVERIFY(controls);
        // Hidden panels: at this place only the window's own background lies under the pointer.
        w->frView->hide();
        move(controls, QPoint(555, 300));
        QCOMPARE(w->HotTool, quint8(100));
        verifyBlank(QRect(176, 0, 40, 28));
    }

    void movingWithinTheHotIconDrawsNothingMore()
    {
        hover(4);
        QTest::mousePress(tool(4), Qt::LeftButton, {}, QPoint(8, 8));
        verifySunken(148, 0);
        // A move without a button over the same icon must not draw the raised frame over the sunken one.
        move(tool(4), QPoint(9, 9));
        verifySunken(148, 0);
        QTest::mouseRelease(tool(4), Qt::LeftButton, {}, QPoint(9, 9));
        verifyRaised(148, 0);
    }

    void noHoverWhileAButtonIsHeld()
    {
        hover(2);
        move(tool(3), QPoint(8, 8), Qt::LeftButton);
        verifyBlank(QRect(112, 0, 30, 28));
        QCOMPARE(w->HotTool, quint8(2));
        verifyRaised(84, 0);
    }

    void pressSinksAndReleaseRaises()
    {
        hover(6);
        QTest::mousePress(tool(6), Qt::LeftButton, {}, QPoint(8, 8));
        verifySunken(220, 0);
        QCOMPARE(tool(6)->pos(), QPoint(225, 6));
        QVERIFY(w->frEdit->isHidden());
        QTest::mouseRelease(tool(6), Qt::LeftButton, {}, QPoint(8, 8));
        verifyRaised(220, 0);
        QCOMPARE(tool(6)->pos(), QPoint(224, 5));
        QVERIFY(!w->frEdit->isHidden()); // the command runs on release
    }

    void doubleClickRunsTheCommandTwiceAndEndsAtRest_data()
    {
        QTest::addColumn<bool>("secondPressToo");
        // Qt's test double-click is a lone double-click event; a real one is a press and a double-click.
        QTest::newRow("double-click event") << false;
        QTest::newRow("press and double-click event") << true;
    }
    void doubleClickRunsTheCommandTwiceAndEndsAtRest()
    {
        QFETCH(bool, secondPressToo);
        mainwindow::ToolIcon *icon = tool(11);
        hover(11);
        QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(8, 8));
        verifyRaised(420, 0);
        if (secondPressToo)
            QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mouseDClick(icon, Qt::LeftButton, {}, QPoint(8, 8));
        verifySunken(420, 0);
        QCOMPARE(icon->pos(), QPoint(425, 6));
        QTest::mouseRelease(icon, Qt::LeftButton, {}, QPoint(8, 8));
        verifyRaised(420, 0);
        QCOMPARE(icon->pos(), QPoint(424, 5));
        QCOMPARE(m_started.size(), 2);
    }

    void dragOffBeforeReleaseStillRuns()
    {
        w->lvwDB->setView(0);
        QTest::mousePress(tool(3), Qt::LeftButton, {}, QPoint(8, 8));
        move(tool(3), QPoint(200, 60), Qt::LeftButton);
        QTest::mouseRelease(tool(3), Qt::LeftButton, {}, QPoint(200, 60));
        QCOMPARE(w->lvwDB->View(), 2);
        QCOMPARE(tool(3)->pos(), QPoint(120, 5));
    }

    void rightButtonRunsTheCommandToo()
    {
        QTest::mousePress(tool(2), Qt::RightButton, {}, QPoint(8, 8));
        QTest::mouseRelease(tool(2), Qt::RightButton, {}, QPoint(8, 8));
        QCOMPARE(w->lvwDB->View(), 3);
        QCOMPARE(tool(2)->pos(), QPoint(88, 5));
    }

    // Two buttons held together are one press: the command runs once and the icon ends at rest,
    // whichever button comes up first.
    void chordOfTwoButtonsIsOnePress_data()
    {
        QTest::addColumn<bool>("firstUpFirst");
        QTest::newRow("left down, right down, right up, left up") << false;
        QTest::newRow("left down, right down, left up, right up") << true;
    }
    void chordOfTwoButtonsIsOnePress()
    {
        QFETCH(bool, firstUpFirst);
        mainwindow::ToolIcon *icon = tool(11);
        hover(11);
        QTest::mousePress(icon, Qt::LeftButton, {}, QPoint(8, 8));
        QTest::mousePress(icon, Qt::RightButton, {}, QPoint(8, 8));
        QCOMPARE(icon->pos(), QPoint(425, 6));
        QTest::mouseRelease(icon, firstUpFirst ? Qt::LeftButton : Qt::RightButton, {}, QPoint(8, 8));
        QCOMPARE(m_started.size(), 0); // a button is still held
        QCOMPARE(icon->pos(), QPoint(425, 6));
        QTest::mouseRelease(icon, firstUpFirst ? Qt::RightButton : Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(m_started.size(), 1);
        QCOMPARE(icon->pos(), QPoint(424, 5));
        verifyRaised(420, 0);
    }

    // Every icon is a button for the keyboard and for assistive technology: named by its tooltip, with a
    // press action that runs its command once and leaves it at rest.
    void iconsArePressedByKeyboardAndAssistiveTechnology()
    {
        for (int i = 0; i < 14; ++i) {
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(tool(i));
            QVERIFY(face);
            QCOMPARE(face->role(), QAccessible::Button);
            QCOMPARE(face->text(QAccessible::Name), tool(i)->toolTip());
            QVERIFY(face->actionInterface());
            QVERIFY(
                face->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
            QVERIFY(tool(i)->focusPolicy() & Qt::TabFocus);
        }
        w->lvwDB->setView(0);
        QAccessible::queryAccessibleInterface(tool(3))->actionInterface()->doAction(
            QAccessibleActionInterface::pressAction());
        QTRY_COMPARE(w->lvwDB->View(), 2);
        QCOMPARE(tool(3)->pos(), QPoint(120, 5));

        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
            m_started.clear();
            tool(11)->setFocus();
            QTest::keyClick(tool(11), key);
            QCOMPARE(m_started.size(), 1);
            QCOMPARE(tool(11)->pos(), QPoint(424, 5));
        }
    }

    void viewModeIconsChangeTheDeviceListOnly_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("mode");
        QTest::newRow("report") << 2 << 3;
        QTest::newRow("list") << 3 << 2;
        QTest::newRow("small icons") << 4 << 1;
        QTest::newRow("large icons") << 5 << 0;
    }
    void viewModeIconsChangeTheDeviceListOnly()
    {
        QFETCH(int, index);
        QFETCH(int, mode);
        w->lvwDB->setView(mode == 3 ? 0 : 3);
        w->lvlDB->setView(1);
        QTest::mouseClick(tool(index), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(w->lvwDB->View(), mode);
        QCOMPARE(w->lvlDB->View(), 1);
        QVERIFY(!w->frView->isHidden());
        QVERIFY(w->frEdit->isHidden());
        QVERIFY(w->frMon2->isHidden());
    }

    void exitIconOnlyHidesTheViewer()
    {
        int ends = 0;
        frmLogo1::setEndProgramHookForTest([&ends] { ++ends; });
        QTest::mouseClick(tool(0), Qt::LeftButton, {}, QPoint(8, 8));
        frmLogo1::setEndProgramHookForTest(nullptr);
        QVERIFY(w->frView->isHidden());
        QCOMPARE(ends, 0);
        QVERIFY(!m_frame->isHidden());
        QVERIFY(!w->lblEdit->isHidden()); // the introduction shows again
    }

    void terminalIconStartsTheOutsideProgramQuietly()
    {
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        QTest::mouseClick(tool(11), Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(m_started, QList<QString>{QStringLiteral("C:\\MEDITECH\\T.exe")});
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QVERIFY(platform::Dialogs::shown().empty());
        QVERIFY(!w->frView->isHidden());
    }
};

QTEST_MAIN(TestToolbar)
#include "tst_toolbar.moc"
