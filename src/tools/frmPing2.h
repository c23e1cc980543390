#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace store {
class DataControl;
}

// Ping Configuration: the six names and addresses of the ping utility's buttons, edited in the first row
// of the Ping table. The ping utility loads it hidden and reads the names from its boxes.
class frmPing2 final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmPing2)

public:
    // Loads the window hidden if it is not loaded yet; returns it.
    static frmPing2 *load(QWidget *parent = nullptr);
    // Loads it if needed, shows it modeless and brings it to the front; returns it.
    static frmPing2 *showWindow(QWidget *parent = nullptr);
    // The loaded window, if any.
    static frmPing2 *instance();

    // The text of the name box of row n (1 to 6), as edited so far.
    QString serverName(int n) const;

    store::DataControl *Data1;
    QLabel *lblDeviceName;
    QLabel *lblServerIP;
    QLabel *lblRow[6]; // "1" to "6"; objectNames lblRow(0) to lblRow(5)
    QLineEdit *Text1;
    QLineEdit *Text2;
    QLineEdit *Text3;
    QLineEdit *Text4;
    QLineEdit *Text5;
    QLineEdit *Text6;
    QLineEdit *Text7;
    QLineEdit *Text8;
    QLineEdit *Text9;
    QLineEdit *Text10;
    QLineEdit *Text11;
    QLineEdit *Text12;
    QPushButton *Command2;

private:
    explicit frmPing2(QWidget *parent);

    void Form_Load();
    void Command2_Click();

    QLineEdit *nameBox(int n) const;

    static QPointer<frmPing2> s_loaded;
};
