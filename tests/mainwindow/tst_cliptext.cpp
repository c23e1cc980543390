#include "DemoInventory.h"
#include "editors/frmNotify.h"
#include "editors/RecordForms.h"
#include "mainwindow/frmHistory.h"
#include "mainwindow/frmLogo1.h"
#include "mainwindow/MDIStart.h"
#include "monitor/DIALER.h"
#include "monitor/frmErr.h"
#include "monitor/PictureButton.h"
#include "platform/Dialogs.h"
#include "platform/HelpViewer.h"
#include "platform/Launcher.h"
#include "platform/SerialPort.h"
#include "resources_init.h"
#include "store/HistoryStore.h"
#include "TestSupport.h"
#include "tools/frmFTP.h"
#include "tools/frmPing.h"
#include "tools/frmPing2.h"
#include "tools/frmText.h"
#include "tools/rFtpSetup.h"

#include <functional>
#include <memory>
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOption>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest>

// No caption, label, button, check box, group title or column header of any window may be cut at the
// desktop's default font (DejaVu Sans, as fontconfig gives it on Debian). Each window is opened the
// way a person opens it, and every text it shows is measured against the room its control gives it.
class TestClipText : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::WorkingFolder> m_folder;
    std::unique_ptr<MDIStart> m_frame;
    frmLogo1 *w = nullptr;
    QStringList m_cut;
    QList<QLineEdit *> m_indicators; // boxes that show a state although they can be typed into

    static QTreeWidgetItem *findItem(QTreeWidget *view, const QString &text)
    {
        const QList<QTreeWidgetItem *> found = view->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        return found.value(0);
    }
    static void click(QTreeWidget *view, QTreeWidgetItem *item)
    {
        QVERIFY(item);
        view->scrollToItem(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    }

    // Opens one window by its name; returns the widget whose texts are measured.
    QWidget *openWindow(const QString &name)
    {
        const QList<QWidget *> before = QApplication::topLevelWidgets();
        auto opened = [&before]() -> QWidget * {
            const QList<QWidget *> after = QApplication::topLevelWidgets();
            for (QWidget *window : after)
                if (!before.contains(window) && window->isVisible() && !qobject_cast<QMenu *>(window))
                    return window;
            return nullptr;
        };
        if (name == QLatin1String("frmLogo1"))
            return m_frame.get();
        if (name == QLatin1String("frView")) {
            w->mnuLoad->trigger();
            QTreeWidget *tree = w->frView->tvwDB;
            if (QTreeWidgetItem *root = tree->topLevelItem(0))
                click(tree, root->child(0));
            if (QTreeWidgetItem *device = w->lvwDB->topLevelItem(0))
                click(w->lvwDB, device);
            return w->frView;
        }
        if (name == QLatin1String("frDeviceInfo")) {
            // The device frame and its details, over the viewer's lists.
            openWindow(QStringLiteral("frView"));
            click(w->lvlDB, w->lvlDB->topLevelItem(0));
            return w->frDeviceInfo->isVisible() ? m_frame.get() : nullptr;
        }
        if (name == QLatin1String("frEdit")) {
            QTest::mouseClick(w->Command3, Qt::LeftButton);
            return w->frEdit;
        }
        if (name == QLatin1String("frMon2")) {
            QTest::mouseClick(w->Command2, Qt::LeftButton);
            return w->frMon2;
        }
        if (name == QLatin1String("frmLogo1 testing")) {
            // The monitor runs: the state word and the panel's indicators change.
            QTest::mouseClick(w->Command2, Qt::LeftButton);
            w->frMon2->Combo2->setEditText(QStringLiteral("30"));
            QTest::mouseClick(w->frMon2->cmdStartTesting, Qt::LeftButton);
            if (!QTest::qWaitFor([this] { return w->Command7->text() == QLatin1String("Testing"); }))
                return nullptr;
            return m_frame.get();
        }
        if (name == QLatin1String("frmPing")) {
            // After a ping that got no answer.
            frmPing *ping = frmPing::showWindow(w);
            ping->txtStatus->setText(QStringLiteral("No Response!!"));
            m_indicators << ping->txtStatus;
            return ping;
        }
        if (name == QLatin1String("frmErr"))
            return monitor::frmErr::showNotice(QStringLiteral("gw-1"), w);
        if (name == QLatin1String("DIALER")) {
            platform::SerialPort::setDevicePathRuleForTest(
                [this](int port) { return m_folder->file(QStringLiteral("no-modem-%1").arg(port)); });
            monitor::PagerSettings pager;
            pager.dialPager = true;
            pager.pagerName = QStringLiteral("Night desk");
            pager.pagerNumber = QStringLiteral("5550100");
            pager.comPort = QStringLiteral("1");
            pager.deviceAddress = QStringLiteral("127.0.0.1");
            monitor::DIALER::open(pager, w);
            if (!QTest::qWaitFor(
                    [] { return monitor::DIALER::current() && !monitor::DIALER::current()->isDialling(); }))
                return nullptr;
            return monitor::DIALER::current();
        }
        if (name == QLatin1String("frmPing2")) {
            frmPing::showWindow(w);
            return frmPing2::showWindow(w);
        }
        if (name == QLatin1String("rFtpSetup") || name == QLatin1String("frmText")) {
            frmFTP *ftp = frmFTP::showWindow(w);
            if (name == QLatin1String("rFtpSetup")) {
                ftp->setupWindow()->showCentred();
                return ftp->setupWindow();
            }
            auto *text = new frmText(ftp);
            text->show();
            return text;
        }
        if (name == QLatin1String("frmDeviceInfo") || name == QLatin1String("frmLoginInfo")) {
            openWindow(QStringLiteral("frView"));
            if (name == QLatin1String("frmDeviceInfo"))
                editors::showDeviceDetailsForm(m_frame.get());
            else
                editors::showLoginInfoForm(w, QStringLiteral("core-router-1"));
            return opened();
        }
        if (name == QLatin1String("frmHistory")) {
            const QString history = store::HistoryStore::besideInventory(QStringLiteral("quorvex.dat"));
            return frmHistory::showFor(history, 1, QStringLiteral("gw-1"), QStringLiteral("127.0.0.1"));
        }
        if (name == QLatin1String("help")) {
            platform::HelpViewer::showContents(frmLogo1::HelpFileName);
            return platform::HelpViewer::window() ? platform::HelpViewer::window()->window() : nullptr;
        }
        if (name == QLatin1String("frmNotify"))
            return editors::showNotificationsWindow(w);

        // The rest open from a button of the right-hand column or a menu entry.
        const QHash<QString, std::function<void()>> commands = {
            {QStringLiteral("frmPortScanner"), [this] { QTest::mouseClick(w->Command10, Qt::LeftButton); }},
            {QStringLiteral("qrvxtel"), [this] { QTest::mouseClick(w->Command11, Qt::LeftButton); }},
            {QStringLiteral("frmFTP"), [this] { QTest::mouseClick(w->Command13, Qt::LeftButton); }},
            {QStringLiteral("frmDevices"), [this] { QTest::mouseClick(w->Command14, Qt::LeftButton); }},
            {QStringLiteral("frmDomainInfo"), [this] { QTest::mouseClick(w->Command15, Qt::LeftButton); }},
            {QStringLiteral("frmImport"), [this] { w->mnuImport->trigger(); }},
            {QStringLiteral("frmExport"), [this] { w->mnuExport->trigger(); }},
            {QStringLiteral("frmDiscover"), [this] { w->mnuDiscover->trigger(); }},
            {QStringLiteral("frmRemoteProbes"), [this] { w->mnuRemoteProbes->trigger(); }},
        };
        if (!commands.contains(name))
            return nullptr;
        commands.value(name)();
        return opened();
    }

    // The part of a widget that can be seen, in its own coordinates: inside all its parents, and not under
    // a sibling stacked in front of it that covers a whole band of it (a panel laid over a button's foot).
    static QRect shownRect(const QWidget *widget)
    {
        const QWidget *window = widget->window();
        auto inWindow = [window](const QWidget *w) {
            return w == window ? w->rect() : QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        };
        QRect shown = inWindow(widget);
        for (const QWidget *at = widget; at != window; at = at->parentWidget()) {
            const QWidget *parent = at->parentWidget();
            shown &= inWindow(parent);
            const QObjectList siblings = parent->children();
            for (qsizetype i = siblings.indexOf(const_cast<QWidget *>(at)) + 1; i < siblings.size(); ++i) {
                const auto *above = qobject_cast<const QWidget *>(siblings[i]);
                if (!above || above->isWindow() || !above->isVisible())
                    continue;
                const QRect cover = inWindow(above);
                if (!cover.intersects(shown))
                    continue;
                if (cover.left() <= shown.left() && cover.right() >= shown.right()) {
                    if (cover.top() > shown.top())
                        shown.setBottom(cover.top() - 1);
                    else if (cover.bottom() < shown.bottom())
                        shown.setTop(cover.bottom() + 1);
                    else
                        return {};
                } else if (cover.top() <= shown.top() && cover.bottom() >= shown.bottom()) {
                    if (cover.left() > shown.left())
                        shown.setRight(cover.left() - 1);
                    else if (cover.right() < shown.right())
                        shown.setLeft(cover.right() + 1);
                    else
                        return {};
                }
            }
            if (shown.isEmpty())
                return {};
        }
        // Hardly anything of it shows (a title's shadow behind the title): nothing there is read.
        if (shown.height() * 2 < widget->height() || shown.width() * 2 < widget->width())
            return {};
        return shown.translated(-inWindow(widget).topLeft());
    }

    static QString who(const QWidget *widget)
    {
        QString id = widget->objectName();
        if (!widget->accessibleName().isEmpty())
            id += QStringLiteral(" \"%1\"").arg(widget->accessibleName());
        return id.isEmpty() ? QString::fromLatin1(widget->metaObject()->className()) : id;
    }
    void cut(const QWidget *widget, const QString &text, int needed, int room, const char *what = "wide")
    {
        m_cut << QStringLiteral("%1: \"%2\" needs %3 px %4, has %5")
                     .arg(who(widget), text)
                     .arg(needed)
                     .arg(QLatin1String(what))
                     .arg(room);
    }

    void checkLabel(QLabel *label, const QRect &shown)
    {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return;
        const QFontMetrics fm = label->fontMetrics();
        QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                    -label->margin()) &
                     shown;
        int indent = label->indent();
        if (indent < 0 && label->frameWidth() > 0)
            indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
        if (indent > 0)
            room.setWidth(room.width() - indent);
        const bool rich = label->textFormat() == Qt::RichText ||
                          (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
        QSize needed;
        if (rich) {
            QTextDocument document;
            document.setDefaultFont(label->font());
            document.setDocumentMargin(0);
            document.setHtml(label->text());
            if (label->wordWrap())
                document.setTextWidth(room.width());
            needed = QSize(qCeil(document.idealWidth()), qCeil(document.size().height()));
        } else {
            const int flags = label->wordWrap() ? Qt::TextWordWrap : 0;
            needed =
                fm.boundingRect(QRect(0, 0, room.width(), 10000), flags | Qt::TextShowMnemonic, label->text())
                    .size();
            int widest = 0;
            if (!label->wordWrap())
                for (const QString &line : label->text().split(QLatin1Char('\n')))
                    widest = qMax(widest, fm.size(Qt::TextShowMnemonic, line).width());
            else
                widest = needed.width();
            needed.setWidth(widest);
        }
        if (needed.width() > room.width())
            cut(label, label->text(), needed.width(), room.width());
        else if (needed.height() > room.height() + 2) // a little of the descenders' room may go
            cut(label, label->text(), needed.height(), room.height(), "high");
    }

    void checkButton(QAbstractButton *button, const QRect &shown)
    {
        if (auto *picture = qobject_cast<monitor::PictureButton *>(button)) {
            checkPictureButton(picture);
            return;
        }
        if (button->text().isEmpty())
            return;
        const QFontMetrics fm = button->fontMetrics();
        const QStyle *style = button->style();
        int needed = fm.size(Qt::TextShowMnemonic, button->text()).width();
        if (!button->icon().isNull())
            needed += button->iconSize().width() + 4;
        if (qobject_cast<QCheckBox *>(button) || qobject_cast<QRadioButton *>(button)) {
            const bool check = qobject_cast<QCheckBox *>(button);
            needed +=
                style->pixelMetric(check ? QStyle::PM_IndicatorWidth : QStyle::PM_ExclusiveIndicatorWidth,
                                   nullptr, button) +
                style->pixelMetric(check ? QStyle::PM_CheckBoxLabelSpacing
                                         : QStyle::PM_RadioButtonLabelSpacing,
                                   nullptr, button);
        } else if (auto *push = qobject_cast<QPushButton *>(button)) {
            needed += style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                      2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button);
            if (push->autoDefault() || push->isDefault())
                needed += 2 * style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button);
        } else if (auto *tool = qobject_cast<QToolButton *>(button)) {
            if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
                return;
            needed += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
        }
        if (needed > shown.width())
            cut(button, button->text(), needed, shown.width());
        else if (const int top = (button->height() - fm.height()) / 2;
                 top + 1 < shown.top() || top + fm.height() - 2 > shown.bottom() + 1)
            cut(button, button->text(), fm.height(), shown.height(), "high where it shows");
    }

    // A box that cannot be typed into shows a state or a result: all of it must show.
    void checkBox(QLineEdit *box, const QRect &shown)
    {
        if ((!box->isReadOnly() && !m_indicators.contains(box)) || box->text().isEmpty())
            return;
        const int frame =
            box->hasFrame() ? 2 * box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box) : 0;
        const int needed = box->fontMetrics().horizontalAdvance(box->text()) + 4 + frame +
                           box->textMargins().left() + box->textMargins().right();
        if (needed > shown.width())
            cut(box, box->text(), needed, shown.width());
    }

    // A picture button draws its word in bold Arial on its face, as large as fits: it must fit in letters
    // of 10 pixels (7.5 points) at the least, on two lines if need be, or on one line by the height of
    // its letters.
    void checkPictureButton(monitor::PictureButton *button)
    {
        QRect area = button->rect().adjusted(2, 1, -3, -2);
        if (!button->icon().isNull())
            area.setLeft(area.left() + qMin(area.height(), button->iconSize().height()) + 4);
        QFont font(QStringLiteral("Arial"));
        font.setBold(true);
        font.setPixelSize(10);
        const QFontMetrics fm(font);
        const QString word = button->word();
        const QRect needed = fm.boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, word);
        if (area.contains(needed))
            return;
        if (fm.horizontalAdvance(word) > area.width())
            cut(button, word, fm.horizontalAdvance(word), area.width(), "wide in 10 px letters");
        else if (fm.tightBoundingRect(word).height() > area.height())
            cut(button, word, fm.tightBoundingRect(word).height(), area.height(), "high in 10 px letters");
    }

    void checkHeader(QHeaderView *header)
    {
        const QAbstractItemModel *model = header->model();
        if (!model || header->orientation() != Qt::Horizontal)
            return;
        for (int section = 0; section < header->count(); ++section) {
            if (header->isSectionHidden(section))
                continue;
            QStyleOptionHeader option;
            option.initFrom(header);
            option.fontMetrics = header->fontMetrics();
            option.section = section;
            option.text = model->headerData(section, Qt::Horizontal, Qt::DisplayRole).toString();
            if (option.text.isEmpty())
                continue;
            QFont font = header->font();
            const QVariant sectionFont = model->headerData(section, Qt::Horizontal, Qt::FontRole);
            if (sectionFont.isValid())
                font = qvariant_cast<QFont>(sectionFont);
            option.fontMetrics = QFontMetrics(font);
            if (header->isSortIndicatorShown())
                option.sortIndicator = QStyleOptionHeader::SortDown;
            const int needed =
                header->style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), header).width();
            if (needed > header->sectionSize(section))
                m_cut << QStringLiteral("%1, column %2: \"%3\" needs %4 px, has %5")
                             .arg(who(header->parentWidget()))
                             .arg(section)
                             .arg(option.text)
                             .arg(needed)
                             .arg(header->sectionSize(section));
        }
    }

    void checkGroupBox(QGroupBox *box)
    {
        if (box->title().isEmpty())
            return;
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        if (box->isCheckable())
            option.subControls |= QStyle::SC_GroupBoxCheckBox;
        option.textAlignment = box->alignment();
        const QRect label =
            box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        if (label.right() >= box->width())
            cut(box, box->title(), label.right() + 1, box->width());
    }

    // A window of fixed width must show its whole title in the title bar (GNOME's: bold 11 points), beside
    // the bar's close button.
    void checkTitle(QWidget *window)
    {
        if (!window->isWindow() || window->windowTitle().isEmpty() ||
            window->minimumWidth() != window->maximumWidth())
            return;
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        titleFont.setPointSize(11);
        constexpr int CloseButtonAndPadding = 56;
        const int needed =
            QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) + CloseButtonAndPadding;
        if (needed > window->width())
            cut(window, window->windowTitle(), needed, window->width(), "wide for the title bar");
    }

private slots:
    void initTestCase()
    {
        initQuorvexResources();
        const QFontInfo shown(QApplication::font());
        if (shown.family() != QLatin1String("DejaVu Sans"))
            QSKIP(qPrintable(QStringLiteral("The default font is %1, not DejaVu Sans").arg(shown.family())));
        platform::Dialogs::setNonInteractive(true);
        platform::Launcher::setForTest([](const QString &, const QStringList &) { return false; });
    }
    void cleanupTestCase()
    {
        platform::Launcher::setForTest(nullptr);
        platform::SerialPort::setDevicePathRuleForTest(nullptr);
    }

    void init()
    {
        m_folder = std::make_unique<testsupport::WorkingFolder>();
        QVERIFY(testsupport::copyDemoInventory(m_folder->path()));
        w = frmLogo1::open();
        m_frame.reset(w->frame());
        m_cut.clear();
        m_indicators.clear();
    }
    void cleanup()
    {
        if (w && w->Command7->text() == QLatin1String("Testing"))
            QTest::mouseClick(w->frMon2->Command33, Qt::LeftButton);
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window != m_frame.get() && !window->parent())
                window->close();
        delete monitor::frmErr::current();
        if (monitor::DIALER *dialer = monitor::DIALER::current())
            dialer->close();
        m_frame.reset();
        w = nullptr;
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_folder.reset();
    }

    void noTextIsCut_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *name : {"frmLogo1",       "frmLogo1 testing",
                                 "frView",         "frDeviceInfo",
                                 "frEdit",         "frMon2",
                                 "frmErr",         "DIALER",
                                 "frmPing",        "frmPing2",
                                 "frmPortScanner", "qrvxtel",
                                 "frmFTP",         "rFtpSetup",
                                 "frmText",        "frmDomainInfo",
                                 "frmDevices",     "frmDeviceInfo",
                                 "frmLoginInfo",   "frmImport",
                                 "frmExport",      "frmNotify",
                                 "frmDiscover",    "frmRemoteProbes",
                                 "frmHistory",     "help"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void noTextIsCut()
    {
        QFETCH(QString, window);
        QWidget *shown = openWindow(window);
        QVERIFY2(shown, "the window did not open");
        QVERIFY(QTest::qWaitForWindowExposed(shown->window()));
        if (const QString folder = qEnvironmentVariable("QUORVEX_TEXT_SHOTS"); !folder.isEmpty())
            shown->window()->grab().save(QStringLiteral("%1/%2.png").arg(folder, window));

        checkTitle(shown->window());
        QList<QWidget *> widgets = shown->findChildren<QWidget *>();
        widgets.prepend(shown);
        for (QWidget *widget : widgets) {
            const QRect shown = widget->isVisible() ? shownRect(widget) : QRect();
            if (shown.isEmpty())
                continue;
            if (auto *label = qobject_cast<QLabel *>(widget))
                checkLabel(label, shown);
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                checkButton(button, shown);
            else if (auto *box = qobject_cast<QLineEdit *>(widget))
                checkBox(box, shown);
            else if (auto *header = qobject_cast<QHeaderView *>(widget))
                checkHeader(header);
            else if (auto *box = qobject_cast<QGroupBox *>(widget))
                checkGroupBox(box);
        }
        QVERIFY2(m_cut.isEmpty(),
                 qPrintable(QStringLiteral("%1: %2").arg(window, m_cut.join(QStringLiteral("\n")))));
    }
};

QTEST_MAIN(TestClipText)
#include "tst_cliptext.moc"
