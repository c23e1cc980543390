#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The viewer of a remote text file. It has no buttons in its title bar; Done hides it.
class frmText final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmText)

public:
    explicit frmText(QWidget *owner);

    QPlainTextEdit *txtData;
    QPushButton *cmdDone;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void Form_Load();
    void Form_Resize();
    void cmdDone_Click();
};
