#include "rFtpSetup.h"

#include "frmFTP.h"
#include "LocalFileLists.h"
#include "platform/Dialogs.h"
#include "platform/FtpText.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString Caption = QStringLiteral("FTP Setup");
const QString NoteTitle = QStringLiteral("Note:");

// A frame holding one box; the box is named for screen readers by the frame's caption.
QGroupBox *frameAround(QWidget *parent, const QString &caption, const QList<QWidget *> &widgets)
{
    auto *frame = new QGroupBox(caption, parent);
    auto *layout = new QVBoxLayout(frame);
    for (QWidget *widget : widgets) {
        widget->setAccessibleName(caption);
        layout->addWidget(widget);
    }
    return frame;
}

QLineEdit *lineEdit(QWidget *parent, const char *name)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

} // namespace

rFtpSetup::rFtpSetup(frmFTP *owner)
    : QWidget(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_owner(owner)
{
    setObjectName(QStringLiteral("rFtpSetup"));
    setWindowTitle(Caption);
    setAccessibleName(Caption);

    rHostName = lineEdit(this, "rHostName");
    UserName = lineEdit(this, "UserName");
    UserPassword = lineEdit(this, "UserPassword");
    // The password is masked as it is typed and kept only in memory.
    UserPassword->setEchoMode(QLineEdit::Password);
    Check1 = new QCheckBox(QStringLiteral("Anonymous"), this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setAccessibleName(QStringLiteral("Anonymous"));
    Check1->setChecked(true);
    Drive1 = new tools::DriveList(this);
    Drive1->setObjectName(QStringLiteral("Drive1"));
    Dir1 = new tools::FolderList(this);
    Dir1->setObjectName(QStringLiteral("Dir1"));
    Dir1->setPath(QDir::currentPath());
    Text1 = lineEdit(this, "Text1");
    Command1 = new QPushButton(QStringLiteral("Ok"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("Ok"));
    Command1->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(frameAround(this, QStringLiteral("Host Name"), {rHostName}));
    layout->addWidget(frameAround(this, QStringLiteral("User ID"), {UserName}));
    layout->addWidget(frameAround(this, QStringLiteral("Password"), {UserPassword}));
    layout->addWidget(Check1);
    QGroupBox *download = frameAround(this, QStringLiteral("Download Path Setup"), {Drive1, Dir1, Text1});
    Drive1->setAccessibleName(QStringLiteral("Download Path Setup drive"));
    Dir1->setAccessibleName(QStringLiteral("Download Path Setup folder"));
    Text1->setAccessibleName(QStringLiteral("Download Path Setup"));
    Dir1->setMinimumHeight(140);
    layout->addWidget(download);
    layout->addWidget(Command1);
    setFixedSize(360, 470);

    connect(Command1, &QPushButton::clicked, this, [this] { Command1_Click(); });
    connect(Drive1, &QComboBox::activated, this, [this] { Drive1_Change(); });
    connect(Dir1, &tools::FolderList::pathChanged, this, [this] { Dir1_Change(); });
}

void rFtpSetup::showCentred()
{
    show();
    if (QWidget *owner = parentWidget()) {
        const QRect area = owner->frameGeometry();
        move(area.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
    }
    raise();
    activateWindow();
}

void rFtpSetup::Command1_Click()
{
    if (rHostName->text().isEmpty()) {
        platform::Dialogs::message(this, NoteTitle, QStringLiteral("Must enter server name"));
        rHostName->setFocus();
        return;
    }
    // The box shows the server, and what is built from it is logged: never with a password.
    m_owner->txtServer->setText(platform::ftp::addressWithoutPassword(rHostName->text()));
    m_owner->sServer = rHostName->text();
    if (!Check1->isChecked()) {
        m_owner->rUser = UserName->text();
        m_owner->rPass = UserPassword->text();
    }
    m_owner->DownLoadDir = Text1->text();
    m_owner->Text1->setText(QStringLiteral("Downdload Path :") + Text1->text());
    hide();
}

void rFtpSetup::Drive1_Change()
{
    Dir1->setPath(Drive1->drive());
    Dir1_Change();
}

void rFtpSetup::Dir1_Change()
{
    // A folder chosen here always ends with the separator; the root thus gives "//".
    Text1->setText(QString(Dir1->path() + QLatin1Char('/')).trimmed());
}
