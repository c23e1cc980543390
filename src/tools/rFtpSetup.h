#pragma once

#include <QWidget>

class frmFTP;
class QCheckBox;
class QLineEdit;
class QPushButton;

namespace tools {
class DriveList;
class FolderList;
} // namespace tools

// The setup of the FTP client: the server, the login and the download folder.
class rFtpSetup final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(rFtpSetup)

public:
    explicit rFtpSetup(frmFTP *owner);

    // Shows the window centred on its owner.
    void showCentred();

    QLineEdit *rHostName;
    QLineEdit *UserName;
    QLineEdit *UserPassword;
    QCheckBox *Check1;
    tools::DriveList *Drive1;
    tools::FolderList *Dir1;
    QLineEdit *Text1;
    QPushButton *Command1;

private:
    void Command1_Click();
    void Drive1_Change();
    void Dir1_Change();

    frmFTP *m_owner;
};
