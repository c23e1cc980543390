#pragma once

#include <qcoro/qcorotask.h>
#include <QPointer>
#include <QWidget>

class frmPing2;
class QLabel;
class QLineEdit;
class QPushButton;

// The ping utility: probes one typed address once with a typed time-to-live, shows the outcome and
// logs a probe without reply to ERRLOG.TXT.
class frmPing final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmPing)

public:
    // Opens the ping utility modeless, or brings the open one to the front; returns it.
    static frmPing *showWindow(QWidget *parent = nullptr);
    // The open ping utility, if any.
    static frmPing *instance();

    // The six buttons whose captions are the ping names, in the order of ServerName1 to ServerName6.
    QList<QPushButton *> nameButtons() const;
    // Sets those six captions from the configuration window's name boxes.
    void copyNames(const frmPing2 *configuration);

    QLabel *Label10;
    QLabel *Image2;
    QLineEdit *dvcAdd;
    QLineEdit *txtStatus;
    QLineEdit *Text4;
    QPushButton *Command1;
    QLabel *lblTTL;
    QLineEdit *txtTTL;
    QPushButton *Command5;
    QPushButton *Command6;
    QPushButton *Command4;
    QPushButton *Command3;
    QPushButton *Command8;
    QPushButton *Command7;
    QPushButton *Command2;
    QPushButton *btnExit;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit frmPing(QWidget *parent);

    void Form_Load();
    void Form_Paint();
    QCoro::Task<> Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Command7_Click();
    void Command8_Click();
    void btnExit_Click();

    QWidget *m_opener; // the window that opened the utility; the configuration window opens over it too

    static QPointer<frmPing> s_open;
};
