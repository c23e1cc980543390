#pragma once

#include "editors/frDetails.h"
#include "editors/frDeviceInfo.h"
#include "editors/frEdit.h"
#include "mainwindow/frView.h"
#include "mainwindow/ShellWidgets.h"
#include "monitor/frMon2.h"

#include <array>
#include <functional>
#include <memory>
#include <QPointer>
#include <QWidget>

class DomainCommands;
class MDIStart;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
namespace mainwindow {
class RemoteProbes;
class frmRemoteProbes;
} // namespace mainwindow
namespace monitor {
class HistoryRecorder;
class PagerAlarms;
}
namespace store {
class DataControl;
}

// The main child window: title line, domain navigation, the right-hand button column, the work area
// with the introduction and the three panels, the viewer's toolbar, the menus and help. It lives in
// the frame window MDIStart, whose menu bar carries its menus.
class frmLogo1 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmLogo1)

public:
    // Builds the window into `frame` (its central widget and its menu bar) and runs Form_Load.
    explicit frmLogo1(MDIStart *frame);
    ~frmLogo1() override;

    // Opens the program's window: the frame with this window in it, centred on the screen and shown.
    // The frame owns everything; it is deleted when the program ends.
    static frmLogo1 *open();
    MDIStart *frame() const { return m_frame; }

    // How the program ends. The real program leaves its event loop; tests put in a hook that records
    // the end instead.
    static void setEndProgramHookForTest(std::function<void()> hook);

    // --- controls (named as the window names them) ---
    QLabel *Label3 = nullptr;
    QLabel *lblDomainName = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lblRecords = nullptr;
    QLabel *lblNow = nullptr;
    QLabel *Label4 = nullptr;
    QLabel *lblRecNum = nullptr;
    QFrame *Image4 = nullptr;
    mainwindow::PictureButton *Command5 = nullptr;
    QPushButton *Command7 = nullptr;
    mainwindow::PictureButton *Command6 = nullptr;
    QPushButton *Command9 = nullptr;
    mainwindow::PictureButton *Command8 = nullptr;
    QFrame *Frame3 = nullptr;
    QFrame *frRmt = nullptr;
    mainwindow::PictureButton *Command2 = nullptr;
    mainwindow::PictureButton *Command3 = nullptr;
    mainwindow::PictureButton *Command4 = nullptr;
    mainwindow::PictureButton *Command10 = nullptr;
    mainwindow::PictureButton *Command11 = nullptr;
    mainwindow::PictureButton *Command13 = nullptr;
    mainwindow::PictureButton *Command14 = nullptr;
    mainwindow::PictureButton *Command15 = nullptr;
    mainwindow::PictureButton *Command16 = nullptr;
    QFrame *Frame4 = nullptr;
    mainwindow::PictureButton *Command17 = nullptr;
    QComboBox *cboFacility = nullptr;
    // The domain cursor (the current domain) and the device details cursor, both never shown.
    store::DataControl *datDomainInfo = nullptr;
    store::DataControl *Data1 = nullptr;

    QFrame *Frame1 = nullptr;
    QLabel *Image5 = nullptr;
    mainwindow::PreviewImage *Image1 = nullptr;
    mainwindow::PreviewImage *Image3 = nullptr;
    mainwindow::PreviewImage *Image2 = nullptr;
    QLabel *lblView = nullptr;
    QLabel *lblMon = nullptr;
    QLabel *lblEdit = nullptr;
    ::frEdit *frEdit = nullptr;
    ::frMon2 *frMon2 = nullptr;

    // The viewer panel; the toolbar lies on it. The four pointers after the toolbar name the viewer's own
    // controls, which the shell's commands reach.
    ::frView *frView = nullptr;
    mainwindow::PictureBox *pctToolbar = nullptr;
    std::array<mainwindow::ToolIcon *, 14> pctTool{};
    mainwindow::ListView *lvwDB = nullptr;
    mainwindow::ListView *lvlDB = nullptr;
    ::frDeviceInfo *frDeviceInfo = nullptr;
    ::frDetails *frDetails = nullptr;

    QMenu *mnuFile = nullptr;
    QAction *mnuLoad = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuImport = nullptr;
    QAction *mnuExport = nullptr;
    QAction *mnuBrake1 = nullptr;
    QAction *mnuExit = nullptr;
    QMenu *mnuDomain = nullptr;
    QAction *mnuDMNHelp = nullptr;
    QAction *mnuBreak2 = nullptr;
    QAction *mnuDMNNew = nullptr;
    QAction *mnuDMNSave = nullptr;
    QAction *mnuDMNDel = nullptr;
    QAction *mnuBreak3 = nullptr;
    QAction *mnuDMNSearch = nullptr;
    QAction *mnuRefreshDomains = nullptr;
    QAction *mnuDiscover = nullptr;
    QAction *mnuNetworkMap = nullptr;
    QMenu *mnuGlobal = nullptr;
    QAction *mnuHome = nullptr;
    QAction *mnuBreak4 = nullptr;
    QAction *mnuInternet = nullptr;
    QAction *mnuUpdates = nullptr;
    QAction *mnuRemoteProbes = nullptr;
    QMenu *mnuHelp = nullptr;
    QAction *mnuTopics = nullptr;
    QAction *mnuSearchHelp = nullptr;

    // --- toolbar state ---
    quint8 HotTool = 0;
    qint16 HotX = 0;
    qint16 HotY = 0;

    // The three toolbar drawings, in toolbar pixels; 100 means no icon.
    void DrawToolHover(int Index);
    void DrawToolDown(int Index);
    void DrawToolUp(int Index);

    // The colours the toolbar drawing uses (the classic standard scheme's system colours).
    static QColor activeBorderColor();
    static QColor highlight3DColor();
    static QColor buttonShadowColor();

    // The help file's bare name and the outside terminal program.
    static const QString HelpFileName;
    static const QString TerminalProgram;

    // --- event handlers ---
    void Form_Load();
    void Form_Unload();
    void Form_MouseMove();
    void pctTool_MouseMove(int Index, Qt::MouseButtons Button);
    void pctTool_MouseDown(int Index);
    void pctTool_DblClick(int Index);
    void pctTool_MouseUp(int Index);
    void pctToolbar_MouseMove();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command8_Click();
    void Command10_Click();
    void Command11_Click();
    void Command13_Click();
    void Command14_Click();
    void Command15_Click();
    void Command16_Click();
    void Command17_Click();
    void Image1_Click();
    void Image2_Click();
    void Image3_Click();
    void Image1_DblClick();
    void Image2_DblClick();
    void Image3_DblClick();
    void mnuLoad_Click();
    void mnuExit_Click();
    void mnuDMNHelp_Click();
    void mnuTopics_Click();
    void mnuSearchHelp_Click();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildTitleAndNavigation();
    void buildButtonColumn();
    void buildWorkArea();
    void buildViewer();
    void buildToolbar();
    void buildMenus();
    void buildDataControls();
    void buildPanels();
    void connectHandlers();

    void runToolCommand(int Index);
    void showViewerPanel();
    // Opens (or raises) the network map of the inventory file.
    void showNetworkMap(const QString &inventoryFile);
    void showEditorPanel();
    void showMonitorPanel();
    void connectHistory();
    void bringToFront(mainwindow::PreviewImage *image, QLabel *description);
    void openHelp();
    void endProgram();

    MDIStart *m_frame = nullptr;
    std::unique_ptr<DomainCommands> m_domainCommands;
    std::unique_ptr<monitor::PagerAlarms> m_alarms;
    monitor::HistoryRecorder *m_history = nullptr;
    QPointer<mainwindow::RemoteProbes> m_remoteProbes;
    QPointer<mainwindow::frmRemoteProbes> m_remoteProbesWindow;
    QWidget *m_form = nullptr; // the window's controls at their designed size, centred in the window
};
