#include "DemoInventory.h"
#include "FakeEchoService.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "mainwindow/ShellWidgets.h"
#include "monitor/frmErr.h"
#include "MonitorFakes.h"
#include "platform/Dialogs.h"
#include "platform/Pictures.h"
#include "platform/HelpViewer.h"
#include "platform/Launcher.h"
#include "resources_init.h"
#include "store/DataControl.h"
#include "TestSupport.h"
#include "tools/frmDiscover.h"
#include "tools/frmPing.h"
#include "tools/frmPortScanner.h"

#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

// The main window: layout at start, panel switching, the introduction, menus, help and the ways the
// program ends.
class TestShell : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    int m_ends = 0;

    template <typename T = QWidget> T *child(const QString &name)
    {
        T *found = m_frame->findChild<T *>(name);
        if (!found)
            qFatal("no control %s", qPrintable(name));
        return found;
    }
    QAction *action(const QString &name) { return child<QAction>(name); }
    bool shown(const QString &name) { return !child(name)->isHidden(); }

    void clickTool(int index)
    {
        QWidget *icon = child(QStringLiteral("pctTool(%1)").arg(index));
        QTest::mouseClick(icon, Qt::LeftButton, {}, QPoint(8, 8));
    }
    void doubleClick(QWidget *widget)
    {
        QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseDClick(widget, Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(20, 20));
    }
    // Index of a picture in Frame1's stacking order (higher is further in front).
    int stackIndex(const QString &name)
    {
        return int(child(QStringLiteral("Frame1"))->children().indexOf(child(name)));
    }

    void fire(const QString &trigger)
    {
        if (trigger.startsWith(QLatin1String("pctTool(")))
            clickTool(trigger.mid(8, trigger.size() - 9).toInt());
        else if (trigger.startsWith(QLatin1String("mnu")))
            action(trigger)->trigger();
        else if (trigger.endsWith(QLatin1String(" double-click")))
            doubleClick(child(trigger.section(QLatin1Char(' '), 0, 0)));
        else
            QTest::mouseClick(child(trigger), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
        frmLogo1::setEndProgramHookForTest([this] { ++m_ends; });
    }
    void cleanupTestCase()
    {
        frmLogo1::setEndProgramHookForTest(nullptr);
        platform::Launcher::setForTest(nullptr);
    }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::copyDemoInventory(m_folder->path()));
        m_ends = 0;
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        m_frame = std::make_unique<MDIStart>();
        w = new frmLogo1(m_frame.get());
        m_frame->show();
    }
    void cleanup()
    {
        if (QTextBrowser *help = platform::HelpViewer::window())
            delete help;
        m_frame.reset();
        w = nullptr;
        m_folder.reset();
    }

    void startsWithTheIntroduction()
    {
        QCOMPARE(m_frame->windowTitle(), QStringLiteral("Quorvex Network Monitor v1.03"));
        QCOMPARE(m_frame->centralWidget(), w);
        for (const char *name : {"frView", "frEdit", "frMon2", "frDeviceInfo", "frDetails", "lblView",
                                 "lblMon", "prgLoad", "cboFacility"})
            QVERIFY2(!shown(QLatin1String(name)), name);
        for (const char *name : {"Image5", "Image1", "Image2", "Image3", "lblEdit"})
            QVERIFY2(shown(QLatin1String(name)), name);
        QVERIFY(stackIndex(QStringLiteral("Image2")) > stackIndex(QStringLiteral("Image3")));
        QVERIFY(stackIndex(QStringLiteral("Image3")) > stackIndex(QStringLiteral("Image1")));
        auto *state = child<QPushButton>(QStringLiteral("Command7"));
        QCOMPARE(state->text(), QStringLiteral("Idle"));
        QVERIFY(!state->isEnabled());
        QCOMPARE(child<QLabel>(QStringLiteral("lblRecords"))->text(), QStringLiteral("Rec."));
        QCOMPARE(child<QLabel>(QStringLiteral("Label4"))->text(), QStringLiteral("of"));
        QCOMPARE(child(QStringLiteral("Command5"))->toolTip(),
                 QStringLiteral("Click here to move to the Previous Domain in your list."));
        QCOMPARE(child(QStringLiteral("Command6"))->toolTip(),
                 QStringLiteral("Click here to move to the Next Domain in your list."));
    }

    // The introduction's pictures are stored as raw pixels and shown in place; anything else stored under
    // a picture's name shows nothing rather than garbage.
    void introductionPicturesAreShownFromTheirStoredPixels()
    {
        for (const char *name : {"Image5", "Image1", "Image3", "Image2"}) {
            // Stored at the size they are shown at: showing them scales nothing.
            const auto *label = child<QLabel>(QLatin1String(name));
            const QPixmap picture = label->pixmap();
            const QSize size = picture.size();
            QCOMPARE(size, label->contentsRect().size());
            const QImage image = picture.toImage();
            // Opaque, and not one flat colour: real pixels.
            QCOMPARE(qAlpha(image.pixel(0, 0)), 255);
            QSet<QRgb> colours;
            for (int i = 0; i < size.height(); ++i)
                colours.insert(image.pixel(i * size.width() / size.height(), i));
            QVERIFY2(colours.size() > 8, name);
        }
        // The marble is grey in every pixel.
        const QImage marble = child<QLabel>(QStringLiteral("Image5"))->pixmap().toImage();
        const QRgb grain = marble.pixel(100, 100);
        QVERIFY(qRed(grain) == qGreen(grain) && qGreen(grain) == qBlue(grain));
        QVERIFY(mainwindow::storedPicture(QStringLiteral(":/icons/computer.png")).isNull());
        QVERIFY(mainwindow::storedPicture(QStringLiteral(":/no/such/picture.raw32")).isNull());
        // The icons are read by the PNG reader alone, which takes nothing else for a PNG.
        const QPixmap icon = platform::pngPicture(QStringLiteral(":/icons/computer.png"));
        QVERIFY(!icon.isNull() && icon.hasAlpha());
        QVERIFY(platform::pngPicture(QStringLiteral(":/pictures/marble.raw32")).isNull());
    }

    void controlsKeepTheirSizeCentredWhenResized()
    {
        QWidget *controls = child(QStringLiteral("frmLogo1Controls"));
        QCOMPARE(controls->size(), QSize(628, 430));
        QVERIFY(m_frame->width() >= 628);
        m_frame->resize(900, 700);
        QTRY_COMPARE(w->size(), m_frame->centralWidget()->size());
        QTRY_VERIFY((controls->geometry().center() - w->rect().center()).manhattanLength() <= 2);
        QVERIFY(controls->x() > 100 && controls->y() > 100);
        QCOMPARE(controls->size(), QSize(628, 430));
        // The window cannot be made smaller than its controls.
        m_frame->resize(300, 200);
        QTRY_VERIFY(w->width() >= 628 && w->height() >= 430);
    }

    void everyControlOfTheWindowHasAnAccessibleName()
    {
        w->frView->show();
        const QList<QWidget *> all = w->findChildren<QWidget *>();
        for (QWidget *control : all) {
            if (w->frEdit->isAncestorOf(control) || w->frMon2->isAncestorOf(control))
                continue; // the panels name their own controls
            const bool interactive =
                qobject_cast<QAbstractButton *>(control) || qobject_cast<QComboBox *>(control) ||
                qobject_cast<QAbstractItemView *>(control) || qobject_cast<mainwindow::ToolIcon *>(control) ||
                qobject_cast<mainwindow::PreviewImage *>(control);
            if (!interactive || control->objectName().isEmpty())
                continue;
            QAccessibleInterface *a = QAccessible::queryAccessibleInterface(control);
            QVERIFY(a);
            QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        }
    }

    void titleFollowsTheCurrentDomain()
    {
        auto *title = child<QLabel>(QStringLiteral("lblDomainName"));
        auto *shadow = child<QLabel>(QStringLiteral("Label3"));
        QCOMPARE(title->text(), QStringLiteral("Headquarters"));
        QCOMPARE(shadow->text(), QStringLiteral("Headquarters"));
        QVERIFY(shadow->geometry().top() > title->geometry().top());
        auto *domains = child<store::DataControl>(QStringLiteral("datDomainInfo"));
        QVERIFY(domains->isHidden());
        QVERIFY(domains->recordset()->MoveNext());
        QCOMPARE(title->text(), QStringLiteral("North Warehouse"));
        QCOMPARE(shadow->text(), QStringLiteral("North Warehouse"));
    }

    void counterIsACopyOfTheFirstNumber()
    {
        auto *now = child<QLabel>(QStringLiteral("lblNow"));
        auto *of = child<QLabel>(QStringLiteral("lblRecNum"));
        QCOMPARE(now->text(), QStringLiteral("1"));
        QCOMPARE(of->text(), QStringLiteral("1"));
        // The second number is set once at start; it does not follow the cursor and is no count.
        auto *devices = child<store::DataControl>(QStringLiteral("Data1"));
        QVERIFY(!devices->isVisible()); // its navigator lies in the hidden details frame
        QVERIFY(devices->recordset()->MoveNext());
        QCOMPARE(now->text(), QStringLiteral("2"));
        QCOMPARE(of->text(), QStringLiteral("1"));
        QCOMPARE(child<QComboBox>(QStringLiteral("cboFacility"))->currentText(),
                 QStringLiteral("Headquarters"));
    }

    void loadsWithoutAnInventory_data()
    {
        QTest::addColumn<bool>("emptyFile");
        QTest::newRow("no file") << false;
        QTest::newRow("empty inventory") << true;
    }
    void loadsWithoutAnInventory()
    {
        QFETCH(bool, emptyFile);
        testsupport::WorkingFolder empty;
        if (emptyFile)
            QCOMPARE(testsupport::runDbTool({QStringLiteral("init"), QStringLiteral("quorvex.dat")}), 0);
        platform::Dialogs::resetTestHooks();
        platform::Dialogs::setNonInteractive(true);
        MDIStart frame;
        auto *window = new frmLogo1(&frame);
        QVERIFY(window->lblDomainName->text().isEmpty());
        QVERIFY(window->lblNow->text().isEmpty());
        QVERIFY(window->lblRecNum->text().isEmpty());
        // A missing file is reported by the data controls themselves (3024); an empty one is no failure.
        bool reported = false;
        for (const auto &shown : platform::Dialogs::shown())
            reported = reported || shown.text.contains(QStringLiteral("quorvex.dat"));
        QCOMPARE(reported, !emptyFile);
    }

    void pictureButtonsCarryTheirWord_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("word");
        const char *rows[][2] = {
            {"Command2", "Monitor"},    {"Command3", "Editor"},  {"Command4", "Viewer"},
            {"Command10", "PortScan"},  {"Command11", "Telnet"}, {"Command13", "FTP"},
            {"Command14", "Devices"},   {"Command15", "Domain"}, {"Command16", "System"},
            {"Command17", "Exit"},      {"Command8", "Ping"},    {"Command5", "Previous Domain"},
            {"Command6", "Next Domain"}};
        for (const auto &row : rows)
            QTest::newRow(row[0]) << QString::fromLatin1(row[0]) << QString::fromLatin1(row[1]);
    }
    void pictureButtonsCarryTheirWord()
    {
        QFETCH(QString, name);
        QFETCH(QString, word);
        auto *button = child<mainwindow::PictureButton>(name);
        QCOMPARE(button->accessibleName(), word);
        QVERIFY(button->text().isEmpty());
        // The word is in the picture: the face is not plain grey.
        const QImage face = button->grab().toImage();
        bool dark = false;
        for (int y = 2; y < face.height() - 2 && !dark; ++y)
            for (int x = 2; x < face.width() - 2 && !dark; ++x)
                dark = qGray(face.pixel(x, y)) < 60;
        QVERIFY(dark);
    }

    void rightColumnButtonsLineUp()
    {
        const char *names[] = {"Command2",  "Command3",  "Command4",  "Command10", "Command11",
                               "Command13", "Command14", "Command15", "Command16"};
        const int tops[] = {200, 670, 1150, 1630, 2120, 2600, 3080, 3560, 4040};
        for (int i = 0; i < 9; ++i) {
            QWidget *button = child(QLatin1String(names[i]));
            QCOMPARE(button->parentWidget()->objectName(), QStringLiteral("frRmt"));
            QCOMPARE(button->geometry(), QRect(8, tops[i] / 15, 49, 33));
        }
    }

    void panelSwitching_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>(
            "expected"); // frView frEdit frMon2 Image5 frDetails frDeviceInfo, 1 = shown
        QTest::newRow("Viewer") << "Command4"
                                << "100111";
        QTest::newRow("viewer picture") << "Image1 double-click"
                                        << "100111";
        QTest::newRow("Load Domain") << "mnuLoad"
                                     << "100111";
        QTest::newRow("Editor") << "Command3"
                                << "010111";
        QTest::newRow("editor picture") << "Image2 double-click"
                                        << "010111";
        QTest::newRow("editor icon") << "pctTool(6)"
                                     << "010111";
        QTest::newRow("Monitor") << "Command2"
                                 << "001011";
        QTest::newRow("monitor icon") << "pctTool(8)"
                                      << "001011";
        QTest::newRow("monitor picture") << "Image3 double-click"
                                         << "001111";
        QTest::newRow("System") << "Command16"
                                << "000100";
        QTest::newRow("exit icon") << "pctTool(0)"
                                   << "011111";
    }
    void panelSwitching()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, expected);
        // Everything shown first, so that a switch that touches too much shows up.
        const QStringList names = {QStringLiteral("frView"),    QStringLiteral("frEdit"),
                                   QStringLiteral("frMon2"),    QStringLiteral("Image5"),
                                   QStringLiteral("frDetails"), QStringLiteral("frDeviceInfo")};
        for (const QString &name : names)
            child(name)->show();
        // The pictures and the toolbar must be reachable for their triggers.
        if (trigger.contains(QLatin1String("double-click")))
            for (const char *name : {"frView", "frEdit", "frMon2"})
                child(QLatin1String(name))->hide();
        fire(trigger);
        QString actual;
        for (const QString &name : names)
            actual += shown(name) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(actual, expected);
        QCOMPARE(m_ends, 0);
    }

    void marbleStaysHiddenOnceHidden()
    {
        QTest::mouseClick(child(QStringLiteral("Command2")), Qt::LeftButton);
        QVERIFY(!shown(QStringLiteral("Image5")));
        const QStringList others = {QStringLiteral("Command4"), QStringLiteral("Command3"),
                                    QStringLiteral("Command16"), QStringLiteral("mnuLoad"),
                                    QStringLiteral("Image3 double-click")};
        for (const QString &trigger : others) {
            QTest::mouseClick(child(QStringLiteral("Command16")), Qt::LeftButton);
            fire(trigger);
            QVERIFY2(!shown(QStringLiteral("Image5")), qPrintable(trigger));
        }
        // With every panel hidden the previews show on plain grey.
        QTest::mouseClick(child(QStringLiteral("Command16")), Qt::LeftButton);
        QVERIFY(shown(QStringLiteral("Image1")) && shown(QStringLiteral("Image2")) &&
                shown(QStringLiteral("Image3")));
    }

    void monitorPictureKeepsTheMarble()
    {
        doubleClick(child(QStringLiteral("Image3")));
        QTest::mouseClick(child(QStringLiteral("Command16")), Qt::LeftButton);
        QVERIFY(shown(QStringLiteral("Image5")));
    }

    void introductionClick_data()
    {
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("description");
        QTest::newRow("viewer") << "Image1"
                                << "lblView";
        QTest::newRow("editor") << "Image2"
                                << "lblEdit";
        QTest::newRow("monitor") << "Image3"
                                 << "lblMon";
    }
    void introductionClick()
    {
        QFETCH(QString, picture);
        QFETCH(QString, description);
        // Start from another picture in front, so that every click really changes something.
        const QString other =
            picture == QLatin1String("Image1") ? QStringLiteral("Image3") : QStringLiteral("Image1");
        QTest::mouseClick(child(other), Qt::LeftButton, {}, QPoint(20, 20));
        QTest::mouseClick(child(picture), Qt::LeftButton, {}, QPoint(20, 20));
        for (const char *label : {"lblView", "lblMon", "lblEdit"})
            QCOMPARE(shown(QLatin1String(label)), description == QLatin1String(label));
        for (const char *image : {"Image1", "Image2", "Image3"})
            if (picture != QLatin1String(image))
                QVERIFY(stackIndex(picture) > stackIndex(QLatin1String(image)));
        // Descriptions and panels stay in front of the pictures.
        QVERIFY(stackIndex(description) > stackIndex(picture));
        QVERIFY(stackIndex(QStringLiteral("frEdit")) > stackIndex(picture));
        QVERIFY(stackIndex(QStringLiteral("frMon2")) > stackIndex(picture));
        // A click opens no panel.
        for (const char *panel : {"frView", "frEdit", "frMon2"})
            QVERIFY(!shown(QLatin1String(panel)));
    }

    void doubleClickDeliversOneClickFirst()
    {
        auto *image = child<mainwindow::PreviewImage>(QStringLiteral("Image1"));
        QSignalSpy clicks(image, &mainwindow::PreviewImage::Click);
        QSignalSpy doubleClicks(image, &mainwindow::PreviewImage::DblClick);
        doubleClick(image);
        QCOMPARE(clicks.size(), 1);
        QCOMPARE(doubleClicks.size(), 1);
        QVERIFY(shown(QStringLiteral("lblView")));
        QVERIFY(!shown(QStringLiteral("lblEdit")));
        QVERIFY(shown(QStringLiteral("frView")));
    }

    void menusAreNamedAndCaptioned()
    {
        const QList<QAction *> top = m_frame->menuBar()->actions();
        QStringList titles;
        for (QAction *a : top)
            titles << a->text();
        QCOMPARE(titles, (QStringList{QStringLiteral("&File"), QStringLiteral("&Domain"),
                                      QStringLiteral("&Global"), QStringLiteral("&Help")}));
        auto entries = [this](const char *menu) {
            QStringList texts;
            for (QAction *a : child<QMenu>(QLatin1String(menu))->actions())
                texts << (a->isSeparator() ? QStringLiteral("-") : a->text()) + QLatin1Char('=') +
                             a->objectName();
            return texts.join(QLatin1Char('|'));
        };
        QCOMPARE(entries("mnuFile"),
                 QStringLiteral("&Load Domain=mnuLoad|&Open=mnuOpen|&Import Devices…=mnuImport|"
                                "Export De&vices…=mnuExport|&Notifications...=mnuNotifications|-=mnuBrake1|"
                                "&Exit=mnuExit"));
        QCOMPARE(entries("mnuDomain"),
                 QStringLiteral(
                     "Do&main Help=mnuDMNHelp|-=mnuBreak2|&New Domain=mnuDMNNew|&Save Domain=mnuDMNSave|"
                     "&Delete Domain=mnuDMNDel|-=mnuBreak3|S&earch Domains=mnuDMNSearch|"
                     "&Refresh Domains=mnuRefreshDomains|-=mnuBreakDiscover|"
                     "Disco&ver Devices...=mnuDiscover|Net&work Map...=mnuNetworkMap"));
        QCOMPARE(entries("mnuGlobal"),
                 QStringLiteral("&Quorvex Home Page=mnuHome|-=mnuBreak4|I&nternet=mnuInternet|"
                                "&UpDates=mnuUpdates|Remote &Probes...=mnuRemoteProbes"));
        QCOMPARE(entries("mnuHelp"), QStringLiteral("&Topics=mnuTopics|&Search Help=mnuSearchHelp"));
    }

    void discoverEntryOpensTheDiscoveryWindow()
    {
        action(QStringLiteral("mnuDiscover"))->trigger();
        QPointer<frmDiscover> window = frmDiscover::instance();
        QVERIFY(window);
        QCOMPARE(window->windowTitle(), QStringLiteral("Discover Devices"));
        window->close();
        QTRY_VERIFY(!window);
    }

    void globalMenuDoesNothing()
    {
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        for (const char *name : {"mnuHome", "mnuInternet", "mnuUpdates"})
            action(QLatin1String(name))->trigger();
        QCOMPARE(QApplication::topLevelWidgets(), before);
        QVERIFY(platform::Dialogs::shown().empty());
        QCOMPARE(m_ends, 0);
    }

    void helpOpensTheContentsPage_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Topics") << "mnuTopics";
        QTest::newRow("Search Help") << "mnuSearchHelp";
        QTest::newRow("Domain Help") << "mnuDMNHelp";
        QTest::newRow("help icon") << "pctTool(12)";
    }
    void helpOpensTheContentsPage()
    {
        QFETCH(QString, trigger);
        w->frView->show();
        fire(trigger);
        QTextBrowser *help = platform::HelpViewer::window();
        QVERIFY(help);
        QVERIFY(help->isVisible());
        QCOMPARE(help->source(), QUrl(QStringLiteral("qrc:/help/quorvex.hlp")));
        QVERIFY(help->toPlainText().contains(QStringLiteral("Contents")));
        // From a topic deep in the file, the same command goes back to the contents.
        help->setSource(QUrl(QStringLiteral("qrc:/help/quorvex.hlp#toolbar")));
        fire(trigger);
        QCOMPARE(platform::HelpViewer::window(), help);
        QCOMPARE(help->source(), QUrl(QStringLiteral("qrc:/help/quorvex.hlp")));
        QCOMPARE(help->verticalScrollBar()->value(), 0);
        QCOMPARE(m_ends, 0);
    }

    void helpFileInTheCurrentFolderWins()
    {
        QFile file(m_folder->file(QStringLiteral("quorvex.hlp")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<html><body><h1>Contents</h1><p>Site notes for this network.</p></body></html>");
        file.close();
        action(QStringLiteral("mnuTopics"))->trigger();
        QTextBrowser *help = platform::HelpViewer::window();
        QVERIFY(help);
        QVERIFY(help->toPlainText().contains(QStringLiteral("Site notes for this network.")));
    }

    void portScanOpensOneScanner_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("PortScan button") << "Command10";
        QTest::newRow("port scanner icon") << "pctTool(9)";
    }
    void portScanOpensOneScanner()
    {
        QFETCH(QString, trigger);
        fire(trigger);
        QPointer<frmPortScanner> scanner = frmPortScanner::instance();
        QVERIFY(scanner);
        QVERIFY(scanner->isVisible());
        QVERIFY(scanner->isWindow());
        fire(trigger);
        QCOMPARE(frmPortScanner::instance(), scanner.data());
        delete scanner.data();
    }

    void pingOpensOneUtility_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Ping button") << "Command8";
        QTest::newRow("ping icon") << "pctTool(13)";
    }
    void pingOpensOneUtility()
    {
        QFETCH(QString, trigger);
        w->frView->show();
        fire(trigger);
        QPointer<frmPing> ping = frmPing::instance();
        QVERIFY(ping);
        QVERIFY(ping->isVisible());
        QVERIFY(ping->isWindow());
        // Opening it again brings the same window forward.
        fire(trigger);
        QCOMPARE(frmPing::instance(), ping.data());
        QVERIFY(!shown(QStringLiteral("frEdit")) && !shown(QStringLiteral("frMon2")));
        delete ping.data();
    }

    void domainCommandsMoveTheTitle()
    {
        auto *title = child<QLabel>(QStringLiteral("lblDomainName"));
        QTest::mouseClick(child(QStringLiteral("Command6")), Qt::LeftButton);
        QCOMPARE(title->text(), QStringLiteral("North Warehouse"));
        QTest::mouseClick(child(QStringLiteral("Command5")), Qt::LeftButton);
        QCOMPARE(title->text(), QStringLiteral("Headquarters"));
        platform::Dialogs::queueText(QStringLiteral("Zolb's*"));
        action(QStringLiteral("mnuDMNSearch"))->trigger();
        QCOMPARE(title->text(), QStringLiteral("Zolb's Network"));
        action(QStringLiteral("mnuRefreshDomains"))->trigger();
        QCOMPARE(title->text(), QStringLiteral("Headquarters"));
        // The editor panel's domain box follows the same cursor.
        QCOMPARE(w->frEdit->txtDomainName->text(), QStringLiteral("Headquarters"));
    }

    void editorQueueChoiceSetsBothListViews()
    {
        w->lvwDB->setView(3);
        w->lvlDB->setView(3);
        emit w->frEdit->Combo1->activated(1);
        QCOMPARE(w->lvwDB->View(), 1);
        QCOMPARE(w->lvlDB->View(), 1);
    }

    void theEditorsDeviceIsReadyBeforeTheEditorIsShown()
    {
        // The pager dialer dials the pager number with the editor's device address after it; a monitor
        // started without ever showing the editor must find that address there too.
        QVERIFY(!shown(QStringLiteral("frEdit")));
        const QString first = testsupport::deviceColumn(QStringLiteral("DeviceIP")).value(0).toString();
        QVERIFY(!first.isEmpty());
        QCOMPARE(w->frEdit->Text2->text(), first);
        QCOMPARE(w->frEdit->pagerSettings().deviceAddress, first);
    }

    void monitorRaisesTheWindowsAlarms()
    {
        // A device without reply, through the real panel: the indicator is the window's Command7, the
        // alarms are the window's (error notice, ERRLOG.LOG with the domain's pager name).
        testsupport::FakeEchoService echo;
        QTest::mouseClick(child(QStringLiteral("Command2")), Qt::LeftButton);
        QVERIFY(shown(QStringLiteral("frMon2")));
        QVERIFY(!w->frMon2->StopRequested());
        w->frMon2->Combo2->setEditText(QStringLiteral("0.01"));
        w->frMon2->cmdStartTesting->click();
        QCOMPARE(w->Command7->text(), QStringLiteral("Testing"));
        QTRY_VERIFY(monitor::frmErr::current());
        QTRY_VERIFY(QFile::exists(m_folder->file(QStringLiteral("ERRLOG.LOG"))));
        QVERIFY(testsupport::readLatin1(m_folder->file(QStringLiteral("ERRLOG.LOG")))
                    .contains(QStringLiteral("Dana Whitfield")));
        w->frMon2->Command33->click();
        QCOMPARE(w->Command7->text(), QStringLiteral("Idle"));
        QVERIFY(w->frMon2->StopRequested());
        delete monitor::frmErr::current();
    }

    void theProgramEnds_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<bool>("refused");
        QTest::newRow("Exit menu") << "mnuExit" << false;
        QTest::newRow("Exit button") << "Command17" << false;
        QTest::newRow("closing the window") << "close" << false;
        QTest::newRow("Exit menu, a value refused") << "mnuExit" << true;
        QTest::newRow("closing the window, a value refused") << "close" << true;
    }
    void theProgramEnds()
    {
        QFETCH(QString, trigger);
        QFETCH(bool, refused);
        auto end = [&] {
            if (trigger == QLatin1String("close"))
                m_frame->close();
            else
                fire(trigger);
        };
        // Edits not yet stored (their rows have not changed) are saved on the way out, as a move would.
        QTest::mouseClick(child(QStringLiteral("Command3")), Qt::LeftButton);
        w->frEdit->txtPagerName->setText(QStringLiteral("Somebody Else"));
        w->frEdit->Text1->setText(QStringLiteral("renamed-router"));
        if (refused) {
            // The store refuses one box: the others are saved, the refusal is shown, and the program
            // asks before it drops the refused text; No keeps it running with the text on screen.
            w->frEdit->txtCycle->setText(QStringLiteral("abc"));
            end();
            QCOMPARE(m_ends, 0);
            auto &shown = platform::Dialogs::shown();
            QCOMPARE(int(shown.size()), 2);
            QVERIFY2(shown[0].text.contains(QStringLiteral("Interval")), qPrintable(shown[0].text));
            QVERIFY(shown[1].text.contains(QStringLiteral("End Quorvex anyway")));
            QCOMPARE(w->frEdit->txtCycle->text(), QStringLiteral("abc"));
            shown.clear();
            platform::Dialogs::queueButton(QMessageBox::Ok);
            platform::Dialogs::queueButton(QMessageBox::Yes);
        }
        end();
        QCOMPARE(m_ends, 1);
        platform::Dialogs::shown().clear();
        auto domains = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                              store::Statements::table(QStringLiteral("DomainInfo")));
        QVERIFY(domains);
        QCOMPARE(domains->Fields(QStringLiteral("PagerName")).toString(), QStringLiteral("Somebody Else"));
        QCOMPARE(domains->Fields(QStringLiteral("Interval")).toString(), QStringLiteral("5"));
        auto devices = store::Recordset::open(QStringLiteral("quorvex.dat"),
                                              store::Statements::table(QStringLiteral("Domain1")));
        QVERIFY(devices);
        QCOMPARE(devices->Fields(QStringLiteral("DeviceName")).toString(), QStringLiteral("renamed-router"));
    }
};

QTEST_MAIN(TestShell)
#include "tst_shell.moc"
