#pragma once

#include "store/DataControl.h"

#include <QGroupBox>

class QLabel;
class QPushButton;
namespace editors {
class WatchFields;
} // namespace editors

// The watch frame: how the monitor watches the device that the device frame shows (its parent, failures
// before Dead, mute, quiet times, interval and time-out). It lies over the device frame like the details
// frame, follows the device frame's cursor, and saves with its own Update or the device frame's.
class frWatch final : public QGroupBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frWatch)

public:
    frWatch(store::DataControl *datDeviceInfo, QWidget *parent = nullptr);
    ~frWatch() override;

    // Saves the fields when they were changed; false when the save was refused (the reason is shown).
    bool saveChanges();

    // --- controls ---
    QLabel *lblWatchDevice = nullptr; // the device's name and address
    editors::WatchFields *fraWatch = nullptr;
    QPushButton *cmdWatchUpdate = nullptr; // &Update
    QPushButton *cmdWatchDone = nullptr;   // &Done

    void cmdWatchUpdate_Click();
    void cmdWatchDone_Click();

private:
    // The device frame's cursor moved: show the watch settings of its current device.
    void datDeviceInfo_Reposition();

    store::DataControl *m_cursor;
};
