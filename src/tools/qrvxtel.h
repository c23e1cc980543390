#pragma once

#include "TelnetReader.h"

#include <array>
#include <QMainWindow>
#include <QPointer>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace platform {
class TcpSocket;
}
namespace tools {
class TerminalBox;
}

// The telnet client: one connection to a typed host, the server's option negotiation answered by a
// fixed policy, everything else the server sends shown in the terminal box, and each key typed there
// sent at once as one byte.
class qrvxtel final : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(qrvxtel)

public:
    // Opens the telnet client modeless, or brings the open one to the front; returns it.
    static qrvxtel *showWindow(QWidget *parent = nullptr);
    // The open telnet client, if any.
    static qrvxtel *instance();

    // Answers to the host's negotiation that may wait unsent, because the host does not read them,
    // before the connection is closed with unsentAnswersText().
    static constexpr qint64 MaxUnsentAnswers = 1024 * 1024;
    static QString unsentAnswersText(const QString &host);

    QWidget *pctToolbar;
    std::array<QToolButton *, 5> pctTool{};
    QLabel *lblHostname;
    QLineEdit *Hostname;
    QLabel *lblPort;
    QLineEdit *PortName;
    QPushButton *Command1;
    QPushButton *Command2;
    QPushButton *Command3;
    tools::TerminalBox *TextBox;
    platform::TcpSocket *Winsock1;

    QMenu *mnuFile;
    QAction *mnuExit;
    QMenu *mnuHostOptions;
    QAction *mnuConnect;
    QAction *mnuDisconnect;
    QMenu *mnuHelp;

private:
    explicit qrvxtel(QWidget *parent);

    void Form_Load();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Winsock1_Connect();
    void Winsock1_DataArrival();
    void TextBox_KeyPress(int KeyAscii);
    void pctTool_MouseUp(int Index);

    tools::TelnetReader m_reader;

    static QPointer<qrvxtel> s_open;
};
