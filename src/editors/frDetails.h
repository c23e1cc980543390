#pragma once

#include "store/DataControl.h"

#include <map>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

// The details frame: the user and setup fields of the device that the device frame shows, bound to the
// device frame's cursor, and the details cursor Data1 (record source "Domain1"), whose current row
// feeds the main window's record counter and hidden domain-name box.
class frDetails final : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frDetails)

public:
    frDetails(store::DataControl *datDeviceInfo, QWidget *parent = nullptr);
    ~frDetails() override;

    // --- controls ---
    std::map<int, QLineEdit *> txtFields; // 11, 12, 15-22, 24, 25
    QPlainTextEdit *Comments = nullptr;   // txtFields(23), several lines
    std::map<int, QLabel *> lblLabels;    // the captions, by the index of their box
    QPushButton *Command28 = nullptr;     // &Done
    store::DataControl *Data1 = nullptr;

    void Command28_Click();
};
