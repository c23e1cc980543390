#pragma once

#include "store/DataControl.h"

#include <map>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

class frDetails;
class frWatch;

// The device frame of the viewer panel: every field of the device chosen in the detail list, bound to
// its own cursor datDeviceInfo, with Update, Close, Details and the two record forms it opens.
class frDeviceInfo final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frDeviceInfo)

public:
    explicit frDeviceInfo(QWidget *parent = nullptr);
    ~frDeviceInfo() override;

    // The details frame that "&Details" shows (it lies over this frame).
    void setDetailsFrame(frDetails *details);
    // The watch frame that "&Watch..." shows (it lies over this frame as well).
    void setWatchFrame(frWatch *watch);

    // --- controls ---
    store::DataControl *datDeviceInfo = nullptr;
    std::map<int, QLineEdit *> txtFields; // 0-9, 13, 14
    QPlainTextEdit *Comments = nullptr;   // txtFields(10), several lines
    QCheckBox *chkFields11 = nullptr;     // chkFields(11)
    std::map<int, QLabel *> lblLabels;    // the captions, by the index of their box
    QLabel *lblNameFrame = nullptr;       // the empty bordered labels at the top left and right
    QLabel *lblAddressFrame = nullptr;
    QPushButton *Command22 = nullptr; // &Close
    QPushButton *Command23 = nullptr; // &Update
    QPushButton *Command24 = nullptr; // Help
    QPushButton *Command25 = nullptr; // &Login Info
    QPushButton *Command26 = nullptr; // &Details
    QPushButton *cmdWatch = nullptr;  // &Watch...

    // --- handlers ---
    void Command22_Click();
    void Command23_Click();
    void Command24_Click();
    void Command25_Click();
    void Command26_Click();
    void cmdWatch_Click();

private:
    QPointer<frDetails> m_details;
    QPointer<frWatch> m_watch;
};
