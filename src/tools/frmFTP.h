#pragma once

#include "platform/FtpControl.h"

#include <memory>
#include <qcorotask.h>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QProgressBar;
class frmText;
class rFtpSetup;

namespace tools {
class DriveList;
class FolderList;
class FileList;
} // namespace tools

// The FTP client: logs in to one server, shows its current folder and listing, moves through its
// folders, and transfers files between it and the local folders.
class frmFTP final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmFTP)

public:
    // Opens the FTP client modeless, or brings the open one to the front; returns it.
    static frmFTP *showWindow(QWidget *parent = nullptr);
    static frmFTP *instance();

    QLineEdit *txtServer;
    QLineEdit *txtDirectory;
    QListWidget *lstDir;
    QPushButton *cmdDirectory;
    QPushButton *cmdReadText;
    QPushButton *cmdDownLoad;
    tools::DriveList *Drive1;
    tools::FolderList *Dir1;
    tools::FileList *File1;
    QPushButton *cmdLUpload;
    QPushButton *cmdConnect;
    QPushButton *cmdClose;
    QPushButton *cmdQuit;
    QPushButton *cmdSetup;
    QLineEdit *Text1;
    QLabel *lblWhat;
    QProgressBar *prgTransfer; // bytes and percent of a running transfer
    QPlainTextEdit *txtCommand;
    platform::FtpControl *Inet1;

    rFtpSetup *setupWindow() const { return m_setup; }
    frmText *textWindow() const { return m_text; }

    QString sServer;
    QString rUser;
    QString rPass;
    QString sCommand;
    qint16 iAction = 0;
    QString DownLoadDir;
    QString UploadPath;
    QString UploadName;
    QString UpFullName;

signals:
    // The entries of the last listing are all in lstDir (a long listing is added in slices).
    void listingFilled();

private:
    explicit frmFTP(QWidget *parent);

    void Form_Load();
    void cmdSetup_Click();
    QCoro::Task<> cmdConnect_Click();
    QCoro::Task<> cmdDirectory_Click();
    void lstDir_DblClick();
    void cmdClose_Click();
    QCoro::Task<> cmdDownLoad_Click();
    QCoro::Task<> cmdLUpload_Click();
    QCoro::Task<> cmdReadText_Click();
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click(const QString &name);
    // Switches the message between bold and normal and shows `text`, while a transfer runs.
    QCoro::Task<bool> FlickerWhileExecuting(const QString &text, quint64 operation);
    void ShowProgress(qint64 done, qint64 total);
    void cmdQuit_Click();
    void Inet1_StateChanged(int state);
    void subGetDir();
    void FillDir(const QString &strData);
    // Adds entries to lstDir in slices, yielding between them, so that a long listing does not freeze
    // the window; a later listing or Close ends it.
    QCoro::Task<> AddEntries(QString text, quint64 fill);
    void StopFilling();
    void ResetProgress();
    void subConnected();
    void subDisConnected();
    void subBusy(bool busy);

    // Appends a line to the command log and brings it into view.
    void Log(const QString &text);
    void LogResponse();
    void CaretToEnd();
    QString SelectedEntry() const;
    // Waits while the control executes a request; false when the window has gone or Close has ended
    // the operation meanwhile.
    QCoro::Task<bool> Wait(quint64 operation);
    // The common handling of an error raised by a call of the control; true when there was one.
    bool Failed(const platform::FtpCallError &error, const QString &title);

    rFtpSetup *m_setup;
    frmText *m_text = nullptr;
    std::unique_ptr<QTemporaryDir> m_uploadCopy; // the copy sent when the open inventory is uploaded
    quint64 m_operation = 0; // Close ends the operations started before it
    quint64 m_fill = 0;      // a new listing or Close ends the filling of the one before
    bool m_filling = false;
    bool m_requestFailed = false; // the control reported an error since the request was started

    static QPointer<frmFTP> s_open;
};
