#include "frmLoginInfo.h"

#include "PasswordFields.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"
#include "RecordCommands.h"
#include "RecordForm.h"
#include "store/DataControl.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

namespace {

const QString PasswordColumn = QStringLiteral("Password");
const QString Password2Column = QStringLiteral("Password2");

} // namespace

frmLoginInfo::frmLoginInfo(const QString &deviceName, QWidget *parent)
    : QWidget(parent, editors::formWindowFlags())
{
    editors::setUpFormWindow(this, QStringLiteral("frmLoginInfo"), QStringLiteral("Login Information"),
                             QSize(4560, 3135));

    // The cursor has no navigator for the user: the form shows the one device it was opened for.
    Data1 = new store::DataControl(this);
    Data1->setObjectName(QStringLiteral("Data1"));
    Data1->setCaption(QStringLiteral("Move to next Server"));
    Data1->setRecordSource(QStringLiteral("Domain1"));
    Data1->hide();
    Data1->setFieldCodec(PasswordColumn, editors::sealedColumn(PasswordColumn));
    Data1->setFieldCodec(Password2Column, editors::sealedColumn(Password2Column));

    auto frameLabel = [this](const char *name, const QRect &geometry) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setGeometry(geometry);
        return label;
    };
    Label1 = frameLabel("Label1", QRect(4, 4, 30, 30));
    lblLogin = frameLabel("lblLogin", QRect(38, 4, width() - 76, 30));
    Label3 = frameLabel("Label3", QRect(width() - 34, 4, 30, 30));
    lblLogin->setTextFormat(Qt::PlainText);
    lblLogin->setAlignment(Qt::AlignCenter);
    QFont big = lblLogin->font();
    big.setPixelSize(16);
    big.setBold(true);
    lblLogin->setFont(big);
    QPalette blue = lblLogin->palette();
    blue.setColor(QPalette::WindowText, QColor(0, 0, 255));
    lblLogin->setPalette(blue);

    // The separator: a dark line two pixels wide with a white line on it.
    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setGeometry(4, 38, width() - 8, 2);
    line->setStyleSheet(QStringLiteral("background: #808080;"));
    auto *light = new QFrame(this);
    light->setObjectName(QStringLiteral("Line2"));
    light->setGeometry(4, 39, width() - 8, 1);
    light->setStyleSheet(QStringLiteral("background: #ffffff;"));

    constexpr int RowHeight = 19;
    auto caption = [this](QLabel *&member, const char *name, const QString &text, const QRect &geometry) {
        member = new QLabel(text, this);
        member->setObjectName(QLatin1String(name));
        member->setTextFormat(Qt::PlainText);
        member->setGeometry(geometry);
    };
    auto box = [this](QLineEdit *&member, const char *name, QLabel *label, const QRect &geometry,
                      const QString &column) {
        member = new QLineEdit(this);
        member->setObjectName(QLatin1String(name));
        member->setGeometry(geometry);
        member->setAccessibleName(label->text());
        label->setBuddy(member);
        Data1->bind(member, column);
    };
    caption(lblLoginID, "lblLoginID", QStringLiteral("Login ID:"), QRect(4, 46, 54, RowHeight));
    box(Text2, "Text2", lblLoginID, QRect(58, 46, 80, RowHeight), QStringLiteral("LoginID"));
    caption(lblPassword, "lblPassword", QStringLiteral("Password:"), QRect(142, 46, 58, RowHeight));
    box(Text3, "Text3", lblPassword, QRect(202, 46, 54, RowHeight), PasswordColumn);
    Text3->setAccessibleDescription(QStringLiteral("Password for the Login ID"));
    cmdShowPassword =
        editors::makeRevealButton(Text3, QStringLiteral("cmdShowPassword"), QRect(258, 46, 42, RowHeight));

    caption(lblIdentifier, "lblIdentifier", QStringLiteral("Identifier:"), QRect(4, 70, 54, RowHeight));
    box(Text5, "Text5", lblIdentifier, QRect(58, 70, 80, RowHeight), QStringLiteral("Identifier"));
    caption(lblPassword2, "lblPassword2", QStringLiteral("Password:"), QRect(142, 70, 58, RowHeight));
    box(Text6, "Text6", lblPassword2, QRect(202, 70, 54, RowHeight), Password2Column);
    cmdShowPassword2 =
        editors::makeRevealButton(Text6, QStringLiteral("cmdShowPassword2"), QRect(258, 70, 42, RowHeight));

    caption(lblComments, "lblComments", QStringLiteral("Comments"), QRect(4, 94, 100, 16));
    Text4 = new QPlainTextEdit(this);
    Text4->setObjectName(QStringLiteral("Text4"));
    Text4->setGeometry(4, 110, width() - 8, 66);
    Text4->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Text4->setTabChangesFocus(true);
    Text4->setAccessibleName(lblComments->text());
    lblComments->setBuddy(Text4);
    Data1->bind(Text4, QStringLiteral("LoginComments"));

    Command1 = new QPushButton(QStringLiteral("&Done"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("Done"));
    Command1->setGeometry(4, height() - 28, width() - 8, 24);
    connect(Command1, &QPushButton::clicked, this, &frmLoginInfo::Command1_Click);

    Data1->bind(lblLogin, QStringLiteral("DeviceName"));
    connect(Data1, &store::DataControl::Reposition, this, &frmLoginInfo::Data1_Reposition);

    Form_Load(deviceName);
    platform::fitTexts(this);
    platform::CenterForm(this);
}

QString frmLoginInfo::notFoundText(const QString &deviceName)
{
    return QStringLiteral("No device named \"%1\"").arg(deviceName);
}

void frmLoginInfo::Form_Load(const QString &deviceName)
{
    // The name is a pattern: "*" and "?" in it act as wildcards; the first device that matches is shown.
    // A failure is dropped without a message.
    editors::showSelection(Data1, store::Statements::loginInfoDevice(deviceName));
    const bool found = Data1->recordset()->AbsolutePosition() >= 0;
    if (!found)
        lblLogin->setText(notFoundText(deviceName));
    lblLogin->setAccessibleName(lblLogin->text());
    for (QWidget *w : std::initializer_list<QWidget *>{Text2, Text3, cmdShowPassword, Text5, Text6,
                                                       cmdShowPassword2, Text4})
        w->setEnabled(found);
    Data1_Reposition();
}

void frmLoginInfo::Data1_Reposition()
{
    editors::markPasswordBox(Data1, Text3, cmdShowPassword, PasswordColumn);
    editors::markPasswordBox(Data1, Text6, cmdShowPassword2, Password2Column);
}

void frmLoginInfo::Command1_Click()
{
    close(); // the cursor saves what was typed as the window closes
}
