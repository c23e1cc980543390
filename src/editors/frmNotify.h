#pragma once

#include "monitor/NotifyChannels.h"

#include <array>
#include <memory>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// "Notifications": the e-mail and webhook channels that tell the administrator away from the desk
// when a device goes down or comes back. The channels live in the inventory file; the password and the
// webhook's extra headers are never shown again once saved (the boxes stay empty: what is typed
// replaces them).
class frmNotify final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmNotify)

public:
    explicit frmNotify(QWidget *parent = nullptr);
    ~frmNotify() override;

    QListWidget *lstChannels = nullptr;
    QPushButton *cmdNew = nullptr;
    QPushButton *cmdDelete = nullptr;
    QLineEdit *txtName = nullptr;
    QComboBox *cboKind = nullptr;
    QCheckBox *chkEnabled = nullptr;
    std::array<QCheckBox *, 6> chkEvent{}; // in the order of monitor::notifyKinds()
    QStackedWidget *pages = nullptr;
    // E-mail.
    QLineEdit *txtServer = nullptr;
    QSpinBox *txtPort = nullptr;
    QComboBox *cboSecurity = nullptr;
    QCheckBox *chkSelfSigned = nullptr;
    QLineEdit *txtLogin = nullptr;
    QLineEdit *txtPassword = nullptr;
    QLineEdit *txtSender = nullptr;
    QLineEdit *txtRecipients = nullptr;
    // Webhook.
    QLineEdit *txtUrl = nullptr;
    QPlainTextEdit *txtHeaders = nullptr;
    QComboBox *cboPreset = nullptr;
    QPlainTextEdit *txtBody = nullptr;

    QPushButton *cmdSave = nullptr;
    QPushButton *cmdTest = nullptr;
    QPushButton *cmdClose = nullptr;
    QLabel *lblAnswer = nullptr; // what the last save, deletion or test came to, in plain words

    // The channel as the boxes describe it (secrets not typed again are those of the saved channel).
    monitor::NotifyChannel channelFromForm() const;

private:
    void loadChannels(qint64 select);
    void showChannel(const monitor::NotifyChannel &channel);
    void setAnswer(const QString &text);

    void lstChannels_CurrentRowChanged(int row);
    void cmdNew_Click();
    void cmdDelete_Click();
    void cmdSave_Click();
    void cmdTest_Click();
    void cboKind_Changed(int index);
    void cboPreset_Activated(int index);

    std::unique_ptr<monitor::ChannelStore> m_store;
    monitor::NotifyChannel m_current; // as last loaded or saved
};

namespace editors {
// Shows the Notifications window (one at a time; an open one comes to the front).
frmNotify *showNotificationsWindow(QWidget *parent = nullptr);
} // namespace editors
