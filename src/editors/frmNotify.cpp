#include "frmNotify.h"

#include "monitor/NotificationCenter.h"
#include "monitor/NotifyMessage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using monitor::NotifyChannel;

namespace {

const QString NewChannelText = QStringLiteral("(new channel)");
const QString SavedSecretText = QStringLiteral("(saved; type a new one to replace it)");
const QString ForeignSecretText = QStringLiteral("(saved under another key; type a new one to replace it)");

template <typename Widget> Widget *named(Widget *widget, const QString &name, const QString &accessible)
{
    widget->setObjectName(name);
    widget->setAccessibleName(accessible);
    return widget;
}

} // namespace

frmNotify::frmNotify(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmNotify"));
    setWindowTitle(QStringLiteral("Notifications"));
    setAttribute(Qt::WA_DeleteOnClose);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *lblChannels = new QLabel(QStringLiteral("&Channels:"), this);
    lstChannels = named(new QListWidget(this), QStringLiteral("lstChannels"), QStringLiteral("Channels:"));
    lblChannels->setBuddy(lstChannels);
    lstChannels->setMinimumWidth(160);
    left->addWidget(lblChannels);
    left->addWidget(lstChannels, 1);
    auto *listButtons = new QHBoxLayout;
    cmdNew =
        named(new QPushButton(QStringLiteral("&New"), this), QStringLiteral("cmdNew"), QStringLiteral("New"));
    cmdDelete = named(new QPushButton(QStringLiteral("&Delete"), this), QStringLiteral("cmdDelete"),
                      QStringLiteral("Delete"));
    listButtons->addWidget(cmdNew);
    listButtons->addWidget(cmdDelete);
    left->addLayout(listButtons);
    outer->addLayout(left);

    auto *right = new QVBoxLayout;
    auto *form = new QFormLayout;
    auto addRow = [this](QFormLayout *layout, const QString &caption, QWidget *field) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        field->setAccessibleName(QString(caption).remove(QLatin1Char('&')));
        layout->addRow(label, field);
    };
    txtName = named(new QLineEdit(this), QStringLiteral("txtName"), QString());
    txtName->setMaxLength(50);
    addRow(form, QStringLiteral("&Name:"), txtName);
    cboKind = named(new QComboBox(this), QStringLiteral("cboKind"), QString());
    cboKind->addItems({QStringLiteral("E-mail"), QStringLiteral("Webhook")});
    addRow(form, QStringLiteral("&Kind:"), cboKind);
    chkEnabled = named(new QCheckBox(QStringLiteral("&Enabled"), this), QStringLiteral("chkEnabled"),
                       QStringLiteral("Enabled"));
    form->addRow(QString(), chkEnabled);
    right->addLayout(form);

    auto *events = new QGroupBox(QStringLiteral("Send for"), this);
    events->setObjectName(QStringLiteral("fraEvents"));
    auto *eventGrid = new QGridLayout(events);
    const auto &kinds = monitor::notifyKinds();
    for (int i = 0; i < int(kinds.size()); ++i) {
        const QString caption = monitor::notifyKindCaption(kinds[i]);
        chkEvent[size_t(i)] =
            named(new QCheckBox(caption, events), QStringLiteral("chkEvent(%1)").arg(i), caption);
        eventGrid->addWidget(chkEvent[size_t(i)], i / 2, i % 2);
    }
    right->addWidget(events);

    pages = new QStackedWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    auto *email = new QWidget(pages);
    email->setObjectName(QStringLiteral("pageEmail"));
    auto *emailForm = new QFormLayout(email);
    emailForm->setContentsMargins(0, 0, 0, 0);
    txtServer = named(new QLineEdit(email), QStringLiteral("txtServer"), QString());
    addRow(emailForm, QStringLiteral("SMTP &server:"), txtServer);
    txtPort = named(new QSpinBox(email), QStringLiteral("txtPort"), QString());
    txtPort->setRange(1, 65535);
    txtPort->setValue(587);
    addRow(emailForm, QStringLiteral("&Port:"), txtPort);
    cboSecurity = named(new QComboBox(email), QStringLiteral("cboSecurity"), QString());
    cboSecurity->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    addRow(emailForm, QStringLiteral("Se&curity:"), cboSecurity);
    chkSelfSigned =
        named(new QCheckBox(QStringLiteral("Self-si&gned server (its certificate is not checked)"), email),
              QStringLiteral("chkSelfSigned"), QStringLiteral("Self-signed server"));
    emailForm->addRow(QString(), chkSelfSigned);
    txtLogin = named(new QLineEdit(email), QStringLiteral("txtLogin"), QString());
    addRow(emailForm, QStringLiteral("&Login:"), txtLogin);
    txtPassword = named(new QLineEdit(email), QStringLiteral("txtPassword"), QString());
    txtPassword->setEchoMode(QLineEdit::Password);
    addRow(emailForm, QStringLiteral("Pass&word:"), txtPassword);
    txtSender = named(new QLineEdit(email), QStringLiteral("txtSender"), QString());
    addRow(emailForm, QStringLiteral("&From:"), txtSender);
    txtRecipients = named(new QLineEdit(email), QStringLiteral("txtRecipients"), QString());
    txtRecipients->setPlaceholderText(QStringLiteral("one or more addresses, separated by commas"));
    addRow(emailForm, QStringLiteral("&To:"), txtRecipients);
    pages->addWidget(email);

    auto *webhook = new QWidget(pages);
    webhook->setObjectName(QStringLiteral("pageWebhook"));
    auto *webhookForm = new QFormLayout(webhook);
    webhookForm->setContentsMargins(0, 0, 0, 0);
    txtUrl = named(new QLineEdit(webhook), QStringLiteral("txtUrl"), QString());
    txtUrl->setPlaceholderText(QStringLiteral("https://..."));
    addRow(webhookForm, QStringLiteral("&URL:"), txtUrl);
    txtHeaders = named(new QPlainTextEdit(webhook), QStringLiteral("txtHeaders"), QString());
    txtHeaders->setTabChangesFocus(true);
    txtHeaders->setFixedHeight(52);
    addRow(webhookForm, QStringLiteral("Extra &headers:"), txtHeaders);
    cboPreset = named(new QComboBox(webhook), QStringLiteral("cboPreset"), QString());
    cboPreset->addItems(
        {QStringLiteral("Custom"), QStringLiteral("Plain JSON"), QStringLiteral("Chat \"text\" field")});
    addRow(webhookForm, QStringLiteral("Body pre&set:"), cboPreset);
    txtBody = named(new QPlainTextEdit(webhook), QStringLiteral("txtBody"), QString());
    txtBody->setTabChangesFocus(true);
    txtBody->setPlaceholderText(
        QStringLiteral("{device} {address} {status} {message} {time} {cause} {behind} {text}"));
    addRow(webhookForm, QStringLiteral("&Body:"), txtBody);
    pages->addWidget(webhook);
    right->addWidget(pages, 1);

    lblAnswer = new QLabel(this);
    lblAnswer->setObjectName(QStringLiteral("lblAnswer"));
    lblAnswer->setTextFormat(Qt::PlainText);
    lblAnswer->setWordWrap(true);
    lblAnswer->setMinimumHeight(36);
    lblAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(lblAnswer);

    auto *buttons = new QHBoxLayout;
    cmdSave = named(new QPushButton(QStringLiteral("&Save"), this), QStringLiteral("cmdSave"),
                    QStringLiteral("Save"));
    cmdTest = named(new QPushButton(QStringLiteral("Send &test"), this), QStringLiteral("cmdTest"),
                    QStringLiteral("Send test"));
    cmdClose = named(new QPushButton(QStringLiteral("Cl&ose"), this), QStringLiteral("cmdClose"),
                     QStringLiteral("Close"));
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdTest);
    buttons->addStretch(1);
    buttons->addWidget(cmdClose);
    right->addLayout(buttons);
    outer->addLayout(right, 1);

    connect(lstChannels, &QListWidget::currentRowChanged, this, &frmNotify::lstChannels_CurrentRowChanged);
    connect(cmdNew, &QPushButton::clicked, this, &frmNotify::cmdNew_Click);
    connect(cmdDelete, &QPushButton::clicked, this, &frmNotify::cmdDelete_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmNotify::cmdSave_Click);
    connect(cmdTest, &QPushButton::clicked, this, &frmNotify::cmdTest_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    connect(cboKind, &QComboBox::currentIndexChanged, this, &frmNotify::cboKind_Changed);
    connect(cboPreset, &QComboBox::activated, this, &frmNotify::cboPreset_Activated);
    connect(cboSecurity, &QComboBox::activated, this, [this](int index) {
        // The usual port of each security, unless another was typed.
        if (txtPort->value() == 25 || txtPort->value() == 465 || txtPort->value() == 587)
            txtPort->setValue(index == 0 ? 25 : index == 1 ? 587 : 465);
    });

    resize(720, 520);
    QString error;
    m_store = monitor::ChannelStore::open(QStringLiteral("quorvex.dat"), &error);
    if (!m_store) {
        setAnswer(QStringLiteral("The channels cannot be read: %1").arg(error));
        for (QWidget *w : {static_cast<QWidget *>(cmdNew), static_cast<QWidget *>(cmdSave),
                           static_cast<QWidget *>(cmdDelete), static_cast<QWidget *>(cmdTest)})
            w->setEnabled(false);
    }
    loadChannels(0);
}

frmNotify::~frmNotify() = default;

void frmNotify::setAnswer(const QString &text)
{
    lblAnswer->setText(text);
    lblAnswer->setAccessibleName(text);
}

void frmNotify::loadChannels(qint64 select)
{
    const QSignalBlocker blocker(lstChannels);
    lstChannels->clear();
    if (!m_store) {
        showChannel({});
        return;
    }
    QString error;
    const QList<NotifyChannel> channels = m_store->channels(&error);
    if (!error.isEmpty())
        setAnswer(QStringLiteral("The channels cannot be read: %1").arg(error));
    int row = channels.isEmpty() ? -1 : 0;
    for (int i = 0; i < int(channels.size()); ++i) {
        auto *item = new QListWidgetItem(channels[i].name, lstChannels);
        item->setData(Qt::UserRole, channels[i].id);
        item->setToolTip(channels[i].displayTarget());
        if (channels[i].id == select)
            row = i;
    }
    lstChannels->setCurrentRow(row);
    if (row >= 0)
        showChannel(channels[row]);
    else
        cmdNew_Click();
}

void frmNotify::showChannel(const NotifyChannel &c)
{
    m_current = c;
    txtName->setText(c.name);
    cboKind->setCurrentIndex(c.kind == NotifyChannel::Kind::Webhook ? 1 : 0);
    pages->setCurrentIndex(cboKind->currentIndex());
    chkEnabled->setChecked(c.enabled);
    const auto &kinds = monitor::notifyKinds();
    for (size_t i = 0; i < chkEvent.size(); ++i)
        chkEvent[i]->setChecked(c.events & int(kinds[qsizetype(i)]));
    txtServer->setText(c.server);
    txtPort->setValue(c.port > 0 ? c.port : 587);
    cboSecurity->setCurrentIndex(int(c.security));
    chkSelfSigned->setChecked(c.selfSigned);
    txtLogin->setText(c.login);
    // A saved secret is never shown again.
    txtPassword->clear();
    txtPassword->setPlaceholderText(c.passwordUnreadable   ? ForeignSecretText
                                    : c.password.isEmpty() ? QString()
                                                           : SavedSecretText);
    txtSender->setText(c.sender);
    txtRecipients->setText(c.recipients.join(QStringLiteral(", ")));
    txtUrl->setText(c.urlUnreadable ? QString() : c.url);
    txtUrl->setPlaceholderText(c.urlUnreadable ? ForeignSecretText : QStringLiteral("https://..."));
    txtHeaders->clear();
    txtHeaders->setPlaceholderText(c.headersUnreadable   ? ForeignSecretText
                                   : c.headers.isEmpty() ? QStringLiteral("Name: value, one a line")
                                                         : SavedSecretText);
    txtBody->setPlainText(c.body);
    cboPreset->setCurrentIndex(c.body == monitor::webhookPresetBody(monitor::WebhookPreset::Json)       ? 1
                               : c.body == monitor::webhookPresetBody(monitor::WebhookPreset::ChatText) ? 2
                                                                                                        : 0);
    cmdDelete->setEnabled(m_store && c.id != 0);
}

NotifyChannel frmNotify::channelFromForm() const
{
    NotifyChannel c = m_current;
    c.name = txtName->text().trimmed();
    c.kind = cboKind->currentIndex() == 1 ? NotifyChannel::Kind::Webhook : NotifyChannel::Kind::Email;
    c.enabled = chkEnabled->isChecked();
    c.events = 0;
    const auto &kinds = monitor::notifyKinds();
    for (size_t i = 0; i < chkEvent.size(); ++i)
        if (chkEvent[i]->isChecked())
            c.events |= int(kinds[qsizetype(i)]);
    c.server = txtServer->text().trimmed();
    c.port = txtPort->value();
    c.security = NotifyChannel::Security(cboSecurity->currentIndex());
    c.selfSigned = chkSelfSigned->isChecked();
    c.login = txtLogin->text().trimmed();
    if (!txtPassword->text().isEmpty()) {
        c.password = txtPassword->text();
        c.passwordUnreadable = false;
    }
    c.sender = txtSender->text().trimmed();
    c.recipients.clear();
    for (const QString &r : txtRecipients->text().split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!r.trimmed().isEmpty())
            c.recipients << r.trimmed();
    if (!txtUrl->text().trimmed().isEmpty() || !c.urlUnreadable) {
        c.url = txtUrl->text().trimmed();
        c.urlUnreadable = false;
    }
    if (!txtHeaders->toPlainText().trimmed().isEmpty()) {
        c.headers = txtHeaders->toPlainText().trimmed();
        c.headersUnreadable = false;
    }
    c.body = txtBody->toPlainText();
    return c;
}

void frmNotify::lstChannels_CurrentRowChanged(int row)
{
    if (!m_store || row < 0)
        return;
    if (const auto c = m_store->channel(lstChannels->item(row)->data(Qt::UserRole).toLongLong()))
        showChannel(*c);
    setAnswer(QString());
}

void frmNotify::cmdNew_Click()
{
    NotifyChannel c;
    c.body = monitor::webhookPresetBody(monitor::WebhookPreset::Json);
    {
        const QSignalBlocker blocker(lstChannels);
        lstChannels->setCurrentRow(-1);
    }
    showChannel(c);
    txtName->setFocus();
}

void frmNotify::cmdDelete_Click()
{
    if (!m_store || m_current.id == 0)
        return;
    QString error;
    const QString name = m_current.name;
    if (!m_store->remove(m_current.id, &error)) {
        setAnswer(QStringLiteral("The channel \"%1\" cannot be deleted: %2").arg(name, error));
        return;
    }
    loadChannels(0);
    setAnswer(QStringLiteral("Deleted the channel \"%1\".").arg(name));
}

void frmNotify::cmdSave_Click()
{
    if (!m_store)
        return;
    NotifyChannel c = channelFromForm();
    QString error;
    if (!m_store->save(c, &error)) {
        setAnswer(error);
        return;
    }
    loadChannels(c.id);
    setAnswer(QStringLiteral("Saved the channel \"%1\".").arg(c.name));
}

void frmNotify::cmdTest_Click()
{
    const NotifyChannel c = channelFromForm();
    if (const QString why = c.problem(); !why.isEmpty()) {
        setAnswer(why);
        return;
    }
    setAnswer(QStringLiteral("Sending a test message through %1...").arg(c.displayTarget()));
    cmdTest->setEnabled(false);
    QPointer<frmNotify> self(this);
    monitor::sendTestMessage(c, {}, [self](const monitor::SendResult &result) {
        if (!self)
            return;
        self->cmdTest->setEnabled(true);
        self->setAnswer(result.answer);
    });
}

void frmNotify::cboKind_Changed(int index)
{
    pages->setCurrentIndex(index);
}

void frmNotify::cboPreset_Activated(int index)
{
    if (index == 1)
        txtBody->setPlainText(monitor::webhookPresetBody(monitor::WebhookPreset::Json));
    else if (index == 2)
        txtBody->setPlainText(monitor::webhookPresetBody(monitor::WebhookPreset::ChatText));
}

namespace editors {

frmNotify *showNotificationsWindow(QWidget *parent)
{
    static QPointer<frmNotify> open;
    if (!open) {
        open = new frmNotify(parent);
        open->show();
    } else {
        open->showNormal();
        open->raise();
        open->activateWindow();
    }
    return open;
}

} // namespace editors
