#include "frmFTP.h"

#include "LocalFileLists.h"
#include "platform/Dialogs.h"
#include "rFtpSetup.h"
#include "ToolWindows.h"

#include <QCheckBox>
#include <qcorotimer.h>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

using platform::FtpControl;

QPointer<frmFTP> frmFTP::s_open;

namespace {

const QString Caption = QStringLiteral("Quorvex FTP Client");
const QString NoteTitle = QStringLiteral("Note:");
const QString CrLf = QStringLiteral("\r\n");

// One turn of the event loop for a sequence that yields.
QCoro::Task<> yieldOnce()
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    co_await timer;
}

QGroupBox *frame(QWidget *parent, const QString &caption, const QList<QWidget *> &widgets,
                 bool nameByFrame = true)
{
    auto *box = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(box);
    for (QWidget *widget : widgets) {
        if (nameByFrame)
            widget->setAccessibleName(caption);
        layout->addWidget(widget);
    }
    return box;
}

QLineEdit *lockedBox(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(true);
    return edit;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, const QString &accessibleName)
{
    auto *push = new QPushButton(caption, parent);
    push->setObjectName(QLatin1String(name));
    push->setAccessibleName(accessibleName);
    return push;
}

QPushButton *pictureButton(QWidget *parent, const char *name, const QString &caption, const char *iconName,
                           QStyle::StandardPixmap fallback)
{
    QPushButton *push = button(parent, name, caption, caption);
    push->setIcon(QIcon::fromTheme(QLatin1String(iconName), parent->style()->standardIcon(fallback)));
    return push;
}

} // namespace

namespace tools {

void showFtp(QWidget *parent)
{
    frmFTP::showWindow(parent);
}

} // namespace tools

frmFTP *frmFTP::showWindow(QWidget *parent)
{
    if (!s_open) {
        s_open = new frmFTP(parent);
        s_open->show();
        return s_open;
    }
    s_open->raise();
    s_open->activateWindow();
    return s_open;
}

frmFTP *frmFTP::instance()
{
    return s_open;
}

frmFTP::frmFTP(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmFTP"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);

    Inet1 = new FtpControl(this);
    Inet1->setObjectName(QStringLiteral("Inet1"));

    txtServer = lockedBox(this, "txtServer");
    txtDirectory = lockedBox(this, "txtDirectory");
    lstDir = new QListWidget(this);
    lstDir->setObjectName(QStringLiteral("lstDir"));
    tools::followSelection(lstDir);
    cmdDirectory =
        pictureButton(this, "cmdDirectory", QStringLiteral("ChgDir"), "folder-open", QStyle::SP_DirOpenIcon);
    cmdReadText = pictureButton(this, "cmdReadText", QStringLiteral("View"), "document-preview",
                                QStyle::SP_FileDialogContentsView);
    cmdDownLoad =
        pictureButton(this, "cmdDownLoad", QStringLiteral("Download File"), "go-down", QStyle::SP_ArrowDown);
    Drive1 = new tools::DriveList(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Dir1 = new tools::FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    File1 = new tools::FileList(this);
    File1->setObjectName(QStringLiteral("File1"));
    cmdLUpload = pictureButton(this, "cmdLUpload", QStringLiteral("Upload"), "go-up", QStyle::SP_ArrowUp);
    cmdConnect = button(this, "cmdConnect", QStringLiteral("&Connect"), QStringLiteral("Connect"));
    cmdClose = button(this, "cmdClose", QStringLiteral("C&lose "), QStringLiteral("Close"));
    cmdQuit = button(this, "cmdQuit", QStringLiteral("E&xit"), QStringLiteral("Exit"));
    cmdSetup = button(this, "cmdSetup", QStringLiteral("Setup"), QStringLiteral("Setup"));
    Text1 = lockedBox(this, "Text1");
    Text1->setAccessibleName(QStringLiteral("Download Path"));
    lblWhat = new QLabel(this);
    lblWhat->setObjectName(QStringLiteral("lblWhat"));
    lblWhat->setTextFormat(Qt::PlainText);
    QPalette red = lblWhat->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblWhat->setPalette(red);
    txtCommand = new QPlainTextEdit(this);
    txtCommand->setObjectName(QStringLiteral("txtCommand"));
    txtCommand->setReadOnly(true);
    txtCommand->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtCommand->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto *grid = new QGridLayout(this);
    QGroupBox *remoteSystem = frame(this, QStringLiteral("Remote System"), {txtServer});
    QGroupBox *remoteDirectory = frame(this, QStringLiteral("Remote Directory"), {txtDirectory});
    QGroupBox *remoteFiles = frame(this, QStringLiteral("Remote Files"), {lstDir});
    QGroupBox *remote =
        frame(this, QStringLiteral("Remote"), {cmdDirectory, cmdReadText, cmdDownLoad}, false);
    QGroupBox *localSystem = frame(this, QStringLiteral("Local System"), {Drive1, Dir1, File1});
    Drive1->setAccessibleName(QStringLiteral("Local System drive"));
    Dir1->setAccessibleName(QStringLiteral("Local System folder"));
    File1->setAccessibleName(QStringLiteral("Local System files"));
    QGroupBox *local = frame(this, QStringLiteral("Local"), {cmdLUpload}, false);
    QGroupBox *message = frame(this, QStringLiteral("Message"), {lblWhat});
    QGroupBox *connectivity = frame(this, QStringLiteral("Connectivity Information"), {txtCommand});

    auto *buttons = new QVBoxLayout;
    for (QPushButton *push : {cmdConnect, cmdClose, cmdSetup, cmdQuit})
        buttons->addWidget(push);
    buttons->addStretch();

    grid->addWidget(localSystem, 0, 0, 3, 1);
    grid->addWidget(local, 3, 0);
    grid->addWidget(remoteSystem, 0, 1);
    grid->addWidget(remoteDirectory, 1, 1);
    grid->addWidget(remoteFiles, 2, 1);
    grid->addWidget(remote, 3, 1);
    grid->addLayout(buttons, 0, 2, 4, 1);
    grid->addWidget(Text1, 4, 0, 1, 3);
    grid->addWidget(message, 5, 0, 1, 3);
    grid->addWidget(connectivity, 6, 0, 1, 3);
    grid->setRowStretch(2, 1);
    grid->setRowStretch(6, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    resize(760, 720);

    m_setup = new rFtpSetup(this);

    connect(cmdSetup, &QPushButton::clicked, this, [this] { cmdSetup_Click(); });
    connect(cmdConnect, &QPushButton::clicked, this, [this] { cmdConnect_Click(); });
    connect(cmdDirectory, &QPushButton::clicked, this, [this] { cmdDirectory_Click(); });
    connect(lstDir, &QListWidget::itemDoubleClicked, this, [this] { lstDir_DblClick(); });
    connect(cmdClose, &QPushButton::clicked, this, [this] { cmdClose_Click(); });
    connect(cmdQuit, &QPushButton::clicked, this, [this] { cmdQuit_Click(); });
    connect(Inet1, &FtpControl::StateChanged, this, [this](int state) { Inet1_StateChanged(state); });

    Form_Load();
}

void frmFTP::Form_Load()
{
    cmdLUpload->setEnabled(false);
    subDisConnected();
    Drive1->setCurrentIndex(0);
    Dir1->setPath(QDir::currentPath());
    File1->setPath(Dir1->path());
}

void frmFTP::Log(const QString &text)
{
    QString line = text;
    line.replace(CrLf, QStringLiteral("\n"));
    QTextCursor cursor(txtCommand->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QLatin1Char('\n') + line);
    CaretToEnd();
}

void frmFTP::CaretToEnd()
{
    txtCommand->moveCursor(QTextCursor::End);
    txtCommand->ensureCursorVisible();
}

void frmFTP::LogResponse()
{
    if (Inet1->ResponseCode() != 0)
        Log(QString::number(Inet1->ResponseCode()) + QStringLiteral(": ") + Inet1->ResponseInfo());
    CaretToEnd();
}

QString frmFTP::SelectedEntry() const
{
    const QList<QListWidgetItem *> selected = lstDir->selectedItems();
    return selected.isEmpty() ? QString() : selected.constFirst()->text();
}

bool frmFTP::Failed(const platform::FtpCallError &error, const QString &title)
{
    if (!error)
        return false;
    platform::Dialogs::message(this, title,
                               QString::number(error.number) + QLatin1Char(' ') + error.description);
    if (error.number == FtpControl::TimedOut || error.number == FtpControl::StillExecutingError)
        Inet1->Cancel();
    return true;
}

QCoro::Task<bool> frmFTP::Wait(quint64 operation)
{
    QPointer<frmFTP> self(this);
    while (self && Inet1->StillExecuting()) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(Inet1, &FtpControl::executingEnded, &timer, [&timer] { timer.start(0); });
        timer.start(100);
        co_await timer;
    }
    co_return self &&m_operation == operation;
}

void frmFTP::cmdSetup_Click()
{
    m_setup->showCentred();
}

QCoro::Task<> frmFTP::cmdConnect_Click()
{
    QPointer<frmFTP> self(this);
    const quint64 operation = m_operation;
    const QString title = QStringLiteral("Connect Error");
    Log(QStringLiteral("Sending User ID"));
    Inet1->setURL(sServer);
    if (m_setup->Check1->isChecked()) {
        // An earlier login with a password must not linger in an anonymous one.
        Inet1->setPassword(QString());
        Inet1->setUserName(QString());
    } else {
        Inet1->setPassword(rPass);
        Inet1->setUserName(rUser);
    }
    Log(QStringLiteral("PWD"));
    iAction = 4;
    if (Failed(Inet1->Execute(QStringLiteral("PWD")), title))
        co_return;
    if (!co_await Wait(operation))
        co_return;
    iAction = 0;
    Log(QStringLiteral("LS"));
    if (Failed(Inet1->Execute(QStringLiteral("LS")), title))
        co_return;
    if (!co_await Wait(operation))
        co_return;
    subConnected();
}

QCoro::Task<> frmFTP::cmdDirectory_Click()
{
    QPointer<frmFTP> self(this);
    const QString title = QStringLiteral("Directory Error");
    const QString entry = SelectedEntry();
    if (entry.isEmpty()) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("No directory selected."));
        co_return;
    }
    const bool up = entry == QLatin1String("..");
    if (!entry.endsWith(QLatin1Char('/')) && !up) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("File selected."));
        co_return;
    }
    const quint64 operation = ++m_operation;
    iAction = 1;
    lblWhat->setText(up ? QStringLiteral("Moving to the root directory")
                        : QStringLiteral("Moving to ") + entry);
    subBusy(true);
    co_await yieldOnce();
    if (!self || m_operation != operation)
        co_return;
    Inet1->setURL(sServer);
    const auto step = [&](const QString &request, qint16 action, bool logFirst) -> bool {
        if (logFirst) {
            Log(request);
            iAction = action;
        } else {
            iAction = action;
            Log(request);
        }
        sCommand = request;
        if (Failed(Inet1->Execute(request), title)) {
            subBusy(false);
            return false;
        }
        return true;
    };
    QString change = QStringLiteral("CD ..");
    if (!up) {
        const QString directory = txtDirectory->text();
        change = QStringLiteral("CD ") + directory +
                 (directory.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + entry;
    }
    const QList<std::pair<QString, qint16>> requests = {
        {change, 1}, {QStringLiteral("PWD"), 4}, {QStringLiteral("LS"), 1}};
    for (qsizetype n = 0; n < requests.size(); ++n) {
        // The change itself is logged before iAction is set; the ".." change logs PWD and LS first too.
        if (!step(requests[n].first, requests[n].second, n == 0 || up))
            co_return;
        const bool goOn = co_await Wait(operation);
        if (!goOn)
            co_return;
    }
    subBusy(false);
}

void frmFTP::lstDir_DblClick()
{
    if (SelectedEntry().endsWith(QLatin1Char('/')))
        cmdDirectory_Click();
}

void frmFTP::cmdClose_Click()
{
    ++m_operation; // an operation still waiting ends here
    Log(QStringLiteral("CANCEL"));
    sCommand = QStringLiteral("CANCEL");
    Inet1->Execute(sCommand);
    Log(QStringLiteral("CLOSE"));
    sCommand = QStringLiteral("CLOSE");
    Inet1->Execute(sCommand);
    Log(QStringLiteral("Remote Cancelled"));
    txtDirectory->clear();
    lstDir->clear();
    Inet1->Cancel();
    CaretToEnd();
    subDisConnected();
}

void frmFTP::cmdQuit_Click()
{
    close();
}

void frmFTP::Inet1_StateChanged(int state)
{
    switch (state) {
    case FtpControl::ResolvingHost:
        lblWhat->setText(QStringLiteral("Resolving Host"));
        break;
    case FtpControl::HostResolved:
        lblWhat->setText(QStringLiteral("Host Resolved"));
        break;
    case FtpControl::Connecting:
        lblWhat->setText(QStringLiteral("Connecting"));
        break;
    case FtpControl::Connected:
        lblWhat->setText(QStringLiteral("Connected"));
        break;
    case FtpControl::Requesting:
        lblWhat->setText(QStringLiteral("Sending Request"));
        break;
    case FtpControl::RequestSent:
        lblWhat->setText(QStringLiteral("Request Sent"));
        break;
    case FtpControl::ReceivingResponse:
        lblWhat->setText(QStringLiteral("Receiving Response "));
        break;
    case FtpControl::ResponseReceived:
        lblWhat->setText(QStringLiteral("Response Received!"));
        LogResponse();
        break;
    case FtpControl::Disconnecting:
        lblWhat->setText(QStringLiteral("Disconnecting"));
        break;
    case FtpControl::Disconnected:
        lblWhat->setText(QStringLiteral("Disconnected"));
        break;
    case FtpControl::Error: {
        const int code = Inet1->ResponseCode();
        if (code == FtpControl::FileExists || code == FtpControl::InvalidParameter ||
            code == FtpControl::NameNotResolved)
            break;
        platform::Dialogs::message(this, QStringLiteral("Error Response Received"),
                                   QStringLiteral("Error Code ") + QString::number(code) + QLatin1Char('\n') +
                                       Inet1->ResponseInfo());
        break;
    }
    case FtpControl::ResponseCompleted:
        lblWhat->setText(QStringLiteral("Response Completed "));
        LogResponse();
        if (iAction == 0 || iAction == 1 || iAction == 4)
            subGetDir();
        break;
    default:
        lblWhat->setText(QStringLiteral("Unknown State Received"));
        break;
    }
}

void frmFTP::subGetDir()
{
    // The response data is at hand when the control reports the completion, so it is read in one go.
    QString result;
    QString chunk = Inet1->GetChunk(1024);
    while (!chunk.isEmpty()) {
        lblWhat->setText(QStringLiteral("Reading DIR "));
        result += chunk;
        chunk = Inet1->GetChunk(1024);
    }
    if (iAction == 4) {
        txtDirectory->setText(result);
    } else if (iAction == 0) {
        lstDir->clear();
        FillDir(result);
    } else if (iAction == 1) {
        lstDir->clear();
        lstDir->addItem(QStringLiteral(".."));
        FillDir(result);
    }
    lblWhat->setText(QStringLiteral("Directory Done"));
}

void frmFTP::FillDir(const QString &strData)
{
    QStringList entries;
    qsizetype start = 0;
    for (qsizetype end = strData.indexOf(CrLf); end >= 0; end = strData.indexOf(CrLf, start)) {
        entries << strData.mid(start, end - start);
        start = end + CrLf.size();
    }
    lstDir->addItems(entries); // text after the last line end is no entry
}

void frmFTP::subConnected()
{
    for (QPushButton *push : {cmdDirectory, cmdDownLoad, cmdReadText, cmdClose})
        push->setEnabled(true);
    cmdConnect->setEnabled(false);
}

void frmFTP::subDisConnected()
{
    for (QPushButton *push : {cmdDirectory, cmdDownLoad, cmdReadText, cmdClose})
        push->setEnabled(false);
    cmdConnect->setEnabled(true);
}

void frmFTP::subBusy(bool busy)
{
    for (QPushButton *push : {cmdDirectory, cmdDownLoad, cmdReadText})
        push->setEnabled(!busy);
    cmdClose->setEnabled(true);
    cmdConnect->setEnabled(false);
}
