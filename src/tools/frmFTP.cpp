#include "frmFTP.h"

#include "frmText.h"
#include "LocalFileLists.h"
#include "platform/Dialogs.h"
#include "platform/InventoryFiles.h"
#include "platform/Launcher.h"
#include "rFtpSetup.h"
#include "SingleWindow.h"
#include "store/Backup.h"
#include "ToolWindows.h"

#include <algorithm>
#include <limits>
#include <QCheckBox>
#include <qcorotimer.h>
#include <QDir>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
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
    return tools::showSingleWindow(s_open, [parent] { return new frmFTP(parent); });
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
    // One line per entry: the list lays out a long listing without measuring every entry.
    lstDir->setUniformItemSizes(true);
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
    prgTransfer = new QProgressBar(this);
    prgTransfer->setObjectName(QStringLiteral("prgTransfer"));
    prgTransfer->setAccessibleName(QStringLiteral("Transfer"));
    prgTransfer->setRange(0, 100);
    prgTransfer->setValue(0);
    prgTransfer->setFormat(QString());
    prgTransfer->setMinimumWidth(260);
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
    message->layout()->removeWidget(lblWhat);
    auto *messageLine = new QHBoxLayout;
    messageLine->addWidget(lblWhat, 1);
    messageLine->addWidget(prgTransfer);
    static_cast<QVBoxLayout *>(message->layout())->addLayout(messageLine);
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
    connect(Inet1, &FtpControl::transferProgress, this,
            [this](qint64 done, qint64 total) { ShowProgress(done, total); });
    connect(cmdDownLoad, &QPushButton::clicked, this, [this] { cmdDownLoad_Click(); });
    connect(cmdLUpload, &QPushButton::clicked, this, [this] { cmdLUpload_Click(); });
    connect(cmdReadText, &QPushButton::clicked, this, [this] { cmdReadText_Click(); });
    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(Dir1, &tools::FolderList::pathChanged, this, [this] { Dir1_Change(); });
    connect(File1, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { File1_Click(item->text()); });

    Form_Load();
}

void frmFTP::Form_Load()
{
    m_text = new frmText(this); // loaded, not shown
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
    // A request has ended when the control has ended it and its listing is all in the list.
    while (self && (Inet1->StillExecuting() || m_filling)) {
        QTimer timer;
        timer.setSingleShot(true);
        connect(Inet1, &FtpControl::executingEnded, &timer, [&timer] { timer.start(0); });
        connect(this, &frmFTP::listingFilled, &timer, [&timer] { timer.start(0); });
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
    ResetProgress();
    Log(QStringLiteral("Sending User ID"));
    Inet1->setURL(sServer);
    if (m_setup->Check1->isChecked()) {
        // The login is the one the address names ("ftp://user:password@host"), anonymous where it
        // names none; an earlier login with a password does not linger.
        const platform::ftp::Address address = platform::ftp::parseAddress(sServer);
        Inet1->setPassword(address.password);
        Inet1->setUserName(address.user);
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
    StopFilling();
    lstDir->clear();
    Inet1->Cancel();
    CaretToEnd();
    ResetProgress();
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
        m_requestFailed = true;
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
    // The response data is at hand when the control reports the completion, so it is taken in one
    // piece (the text is shared, not copied).
    QString result;
    for (QString chunk = Inet1->GetChunk(std::numeric_limits<int>::max()); !chunk.isEmpty();
         chunk = Inet1->GetChunk(std::numeric_limits<int>::max())) {
        lblWhat->setText(QStringLiteral("Reading DIR "));
        result += chunk;
    }
    if (iAction == 4) {
        txtDirectory->setText(result);
        lblWhat->setText(QStringLiteral("Directory Done"));
        return;
    }
    if (iAction != 0 && iAction != 1)
        return;
    StopFilling();
    lstDir->clear();
    if (iAction == 1)
        lstDir->addItem(QStringLiteral(".."));
    FillDir(result);
}

void frmFTP::FillDir(const QString &strData)
{
    if (Inet1->dataCut())
        Log(QStringLiteral("The listing was cut: only its first %1 entries are shown.")
                .arg(strData.count(CrLf)));
    m_filling = true;
    AddEntries(strData, ++m_fill);
}

QCoro::Task<> frmFTP::AddEntries(QString text, quint64 fill)
{
    // The lines go in in slices of a few milliseconds each, so that the window answers while a long
    // listing goes in: each line ended by CR LF is one entry; text after the last line end is none.
    constexpr qsizetype Batch = 200;
    constexpr qint64 SliceMs = 10;
    QPointer<frmFTP> self(this);
    qsizetype start = 0;
    bool more = true;
    while (more) {
        QElapsedTimer slice;
        slice.start();
        do {
            QStringList entries;
            for (qsizetype end = text.indexOf(CrLf, start); end >= 0 && entries.size() < Batch;
                 end = text.indexOf(CrLf, start)) {
                entries << text.mid(start, end - start);
                start = end + CrLf.size();
            }
            more = entries.size() == Batch;
            lstDir->addItems(entries);
        } while (more && slice.elapsed() < SliceMs);
        if (!more)
            break;
        co_await yieldOnce();
        if (!self || m_fill != fill)
            co_return;
    }
    m_filling = false;
    lblWhat->setText(QStringLiteral("Directory Done"));
    emit listingFilled();
}

void frmFTP::StopFilling()
{
    ++m_fill;
    if (m_filling) {
        m_filling = false;
        emit listingFilled();
    }
}

void frmFTP::ResetProgress()
{
    prgTransfer->reset();
    prgTransfer->setValue(0);
    prgTransfer->setFormat(QString());
    prgTransfer->setAccessibleDescription(QString());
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

namespace {

// An operation text names its paths plainly; a path with a blank or a quote goes to the control in
// quotes, so that it reaches the server whole.
QString quotedPath(const QString &path)
{
    if (!path.contains(QLatin1Char(' ')) && !path.contains(QLatin1Char('"')))
        return path;
    QString quoted = path;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// A listing entry is a name chosen by the server. Only a plain name may become a local file.
bool isPlainName(const QString &entry)
{
    if (entry.isEmpty() || entry == QLatin1String(".") || entry == QLatin1String("..") ||
        entry.contains(QLatin1Char('/')))
        return false;
    // Control characters (NUL, CR, LF, escape sequences) have no place in a local file name.
    return std::none_of(entry.cbegin(), entry.cend(),
                        [](QChar ch) { return ch.category() == QChar::Other_Control; });
}

QString remotePathOf(const QString &directory, const QString &entry)
{
    return directory + (directory.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + entry;
}

} // namespace

void frmFTP::Drive1_Change()
{
    Dir1->setPath(Drive1->drive());
    Dir1_Change();
}

void frmFTP::Dir1_Change()
{
    File1->setPath(Dir1->path());
}

void frmFTP::File1_Click(const QString &name)
{
    Log(File1->path());
    UploadPath = File1->path();
    Log(name);
    UploadName = name;
    // A file in the root thus gets a doubled "/", which names the same file.
    UpFullName = QString(UploadPath + QLatin1Char('/') + UploadName).trimmed();
    Log(UpFullName);
    cmdLUpload->setEnabled(true);
}

void frmFTP::ShowProgress(qint64 done, qint64 total)
{
    const QString moved = QLocale::c().formattedDataSize(done, 1, QLocale::DataSizeTraditionalFormat);
    if (total > 0) {
        const int percent = static_cast<int>(std::min<qint64>(100, done * 100 / total));
        prgTransfer->setValue(percent);
        prgTransfer->setFormat(moved + QStringLiteral(" of ") +
                               QLocale::c().formattedDataSize(total, 1, QLocale::DataSizeTraditionalFormat) +
                               QStringLiteral(" (%p%)"));
    } else {
        prgTransfer->setValue(0);
        prgTransfer->setFormat(moved);
    }
    prgTransfer->setAccessibleDescription(prgTransfer->text());
}

QCoro::Task<bool> frmFTP::FlickerWhileExecuting(const QString &text, quint64 operation)
{
    QPointer<frmFTP> self(this);
    while (self && Inet1->StillExecuting()) {
        QFont font = lblWhat->font();
        font.setBold(!font.bold());
        lblWhat->setFont(font);
        lblWhat->setText(text);
        QTimer timer;
        timer.setSingleShot(true);
        connect(Inet1, &FtpControl::executingEnded, &timer, [&timer] { timer.start(0); });
        timer.start(250);
        co_await timer;
    }
    co_return self &&m_operation == operation;
}

QCoro::Task<> frmFTP::cmdDownLoad_Click()
{
    const QString entry = SelectedEntry();
    if (entry.isEmpty()) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("No file selected."));
        co_return;
    }
    if (entry.endsWith(QLatin1Char('/'))) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("Directory selected."));
        co_return;
    }
    if (!isPlainName(entry)) {
        platform::Dialogs::message(this, NoteTitle,
                                   QStringLiteral("The name \"") + entry +
                                       QStringLiteral("\" is not a plain file name and is not downloaded."));
        co_return;
    }
    const QString remote = remotePathOf(txtDirectory->text(), entry);
    const QString local = DownLoadDir + entry;
    // Whatever the folder: a download never replaces the open inventory or its journals.
    if (const QString why = platform::InventoryFiles::refusal(local); !why.isEmpty()) {
        platform::Dialogs::message(this, NoteTitle,
                                   why + QStringLiteral(" The file \"") + entry +
                                       QStringLiteral("\" is not downloaded there: choose another download "
                                                      "folder in Setup."));
        co_return;
    }
    if (QFileInfo::exists(local)) {
        // The old file stays until the new one has come whole; the control replaces it then.
        const auto answer = platform::Dialogs::message(
            this, QStringLiteral("Warning!"),
            entry + QStringLiteral("already in ") + DownLoadDir + QLatin1Char('\n') +
                QStringLiteral("OverWrite?"),
            QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        if (answer != QMessageBox::Ok)
            co_return;
    }
    const quint64 operation = ++m_operation;
    subBusy(true);
    sCommand = QStringLiteral("GET ") + remote + QLatin1Char(' ') + local;
    Log(sCommand);
    m_requestFailed = false;
    if (Failed(Inet1->Execute(QStringLiteral("GET ") + quotedPath(remote) + QLatin1Char(' ') +
                              quotedPath(local)),
               QStringLiteral("Download Error")))
        co_return;
    if (!co_await FlickerWhileExecuting(QStringLiteral("Downloading ") + entry, operation))
        co_return;
    if (m_requestFailed) {
        // A download that the server refused, or that did not come whole, is not done: its error has
        // been shown, and the remote folder has not changed.
        lblWhat->setText(QStringLiteral("Download Failed"));
        subBusy(false);
        co_return;
    }
    lblWhat->setText(QStringLiteral("Done Downloading"));
    subBusy(false);
    platform::beep();
    Log(QStringLiteral("LS"));
    Failed(Inet1->Execute(QStringLiteral("LS")), QStringLiteral("Download Error"));
}

QCoro::Task<> frmFTP::cmdLUpload_Click()
{
    if (UpFullName.isEmpty()) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("No file selected."));
        co_return;
    }
    // The open inventory goes as a consistent copy made by its database engine: reading the file itself
    // would drop the program's locks on it, and could catch it half-way through a save. Its journal
    // files are no use on their own.
    QString source = UpFullName;
    const platform::InventoryFiles::Match inventory = platform::InventoryFiles::match(UpFullName);
    if (inventory.kind == platform::InventoryFiles::Kind::Journal) {
        platform::Dialogs::message(
            this, NoteTitle,
            platform::InventoryFiles::refusal(UpFullName) +
                QStringLiteral(" It is not uploaded; upload the inventory itself, which "
                               "is sent as a consistent copy."));
        co_return;
    }
    if (inventory.kind == platform::InventoryFiles::Kind::Inventory) {
        m_uploadCopy = std::make_unique<QTemporaryDir>();
        source = m_uploadCopy->filePath(QStringLiteral("inventory.dat"));
        QString error;
        if (!m_uploadCopy->isValid() || !store::backupInventory(inventory.inventory, source, &error)) {
            m_uploadCopy.reset();
            platform::Dialogs::message(this, QStringLiteral("Uploading Error"),
                                       QStringLiteral("The inventory could not be copied for the upload: ") +
                                           error,
                                       QMessageBox::Warning);
            co_return;
        }
    }
    const quint64 operation = ++m_operation;
    subBusy(true);
    sCommand = QStringLiteral("PUT ") + UpFullName + QLatin1Char(' ') + UploadName;
    Log(sCommand);
    if (source != UpFullName)
        Log(QStringLiteral("(sending a consistent copy of the open inventory)"));
    if (Failed(Inet1->Execute(QStringLiteral("PUT ") + quotedPath(source) + QLatin1Char(' ') +
                              quotedPath(UploadName)),
               QStringLiteral("Uploading Error")))
        co_return;
    if (!co_await FlickerWhileExecuting(QStringLiteral("Uploading") + UploadName, operation))
        co_return;
    m_uploadCopy.reset();
    lblWhat->setText(QStringLiteral("Done Uploading"));
    subBusy(false);
    platform::beep();
    Log(QStringLiteral("LS"));
    Failed(Inet1->Execute(QStringLiteral("LS")), QStringLiteral("Uploading Error"));
}

QCoro::Task<> frmFTP::cmdReadText_Click()
{
    QPointer<frmFTP> self(this);
    const QString entry = SelectedEntry();
    if (entry.isEmpty()) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("No file selected."));
        co_return;
    }
    if (!entry.endsWith(QLatin1String("txt"))) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("File is not a text file!"));
        co_return;
    }
    const QString directory = txtDirectory->text();
    QString address;
    if (directory == QLatin1String("/"))
        address = txtServer->text() + QLatin1Char('/') + entry;
    else if (directory.endsWith(QLatin1Char('/')))
        address = txtServer->text() + QLatin1Char('/') + directory + entry;
    else
        address = txtServer->text() + QLatin1Char('/') + directory + QLatin1Char('/') + entry;
    iAction = 2;
    const quint64 operation = ++m_operation;
    lblWhat->setText(QStringLiteral("Reading ") + entry);
    co_await yieldOnce();
    if (!self || m_operation != operation)
        co_return;
    sCommand = address;
    Log(sCommand);
    subBusy(true);
    // The control reads the file while the window waits; the text is taken when the request has ended.
    if (Failed(Inet1->OpenURL(address), QStringLiteral("Read Text")))
        co_return;
    if (!co_await Wait(operation))
        co_return;
    QString text;
    for (QString chunk = Inet1->GetChunk(65536); !chunk.isEmpty(); chunk = Inet1->GetChunk(65536))
        text += chunk;
    if (Inet1->dataCut())
        text += QStringLiteral("\n\n[The file is longer than %1 KB; only its first %1 KB are shown.]")
                    .arg(FtpControl::ViewLimit / 1024);
    m_text->txtData->setPlainText(text);
    subBusy(false);
    m_text->show();
    m_text->raise();
    lblWhat->clear();
}
