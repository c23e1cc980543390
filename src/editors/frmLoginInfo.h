#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace store {
class DataControl;
}

// Login Information: the login data of one device, chosen once, as the form opens, by the name that the
// device frame shows. The passwords are masked, each with a Show button beside it, and sealed at rest.
class frmLoginInfo final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmLoginInfo)

public:
    frmLoginInfo(const QString &deviceName, QWidget *parent = nullptr);

    store::DataControl *Data1 = nullptr;
    QLabel *Label1 = nullptr; // the empty bordered labels either side of lblLogin
    QLabel *Label3 = nullptr;
    QLabel *lblLogin = nullptr;
    QLabel *lblLoginID = nullptr;
    QLineEdit *Text2 = nullptr; // LoginID
    QLabel *lblPassword = nullptr;
    QLineEdit *Text3 = nullptr; // Password
    QToolButton *cmdShowPassword = nullptr;
    QLabel *lblIdentifier = nullptr;
    QLineEdit *Text5 = nullptr; // Identifier
    QLabel *lblPassword2 = nullptr;
    QLineEdit *Text6 = nullptr; // Password2
    QToolButton *cmdShowPassword2 = nullptr;
    QLabel *lblComments = nullptr;
    QPlainTextEdit *Text4 = nullptr; // LoginComments
    QPushButton *Command1 = nullptr; // Done

    // The text that lblLogin shows when no device matches the name.
    static QString notFoundText(const QString &deviceName);

private:
    void Form_Load(const QString &deviceName);
    void Command1_Click();
    void Data1_Reposition();
};
