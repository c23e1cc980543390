#include "frmErr.h"

#include "platform/TextFit.h"
#include "platform/Twips.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

namespace monitor {

using platform::px;
using platform::pxRect;

QPointer<frmErr> frmErr::s_current;

frmErr::frmErr(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmErr"));
    setWindowTitle(QStringLiteral("Device Error!!!"));
    // A fixed dialog frame without minimise/maximise; a tool window stays out of the task bar.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(px(4410), px(2865));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(224, 224, 224));
    setPalette(pal);
    setAutoFillBackground(true);

    lblHeadline = new QLabel(QStringLiteral("A device Error has occured!!!"), this);
    lblHeadline->setObjectName(QStringLiteral("lblHeadline"));
    QFont headline(QStringLiteral("Times New Roman"), 12, QFont::Bold);
    headline.setStyleHint(QFont::Serif);
    lblHeadline->setFont(headline);
    lblHeadline->setAlignment(Qt::AlignCenter);
    lblHeadline->setTextFormat(Qt::PlainText);
    QPalette red = lblHeadline->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    lblHeadline->setPalette(red);
    lblHeadline->setGeometry(0, px(240), width(), px(480));

    lblDeviceName = new QLabel(this);
    lblDeviceName->setObjectName(QStringLiteral("lblDeviceName"));
    // A device name is plain text, read by assistive technology as it is shown.
    lblDeviceName->setTextFormat(Qt::PlainText);
    lblDeviceName->setAccessibleDescription(QStringLiteral("Device name"));
    lblDeviceName->setAlignment(Qt::AlignCenter);
    QPalette grey = lblDeviceName->palette();
    grey.setColor(QPalette::WindowText, QColor(64, 64, 64));
    lblDeviceName->setPalette(grey);
    lblDeviceName->setGeometry(0, px(960), width(), px(375));

    lblOthers = new QLabel(this);
    lblOthers->setObjectName(QStringLiteral("lblOthers"));
    lblOthers->setTextFormat(Qt::PlainText);
    lblOthers->setAlignment(Qt::AlignCenter);
    lblOthers->setPalette(grey);
    lblOthers->setGeometry(0, px(1380), width(), px(315));
    lblOthers->hide();

    Command1 = new QPushButton(QStringLiteral("&OK"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setAccessibleName(QStringLiteral("OK"));
    QFont bold = Command1->font();
    bold.setBold(true);
    Command1->setFont(bold);
    Command1->setDefault(true);
    const int buttonWidth = px(1215);
    Command1->setGeometry((width() - buttonWidth) / 2, height() - px(375) - px(360), buttonWidth, px(375));

    connect(Command1, &QPushButton::clicked, this, &frmErr::Command1_Click);
}

frmErr *frmErr::current()
{
    return s_current && !s_current->m_closing ? s_current.data() : nullptr;
}

frmErr *frmErr::showNotice(const QString &deviceName, QWidget *parent)
{
    frmErr *notice = current();
    if (!notice) {
        notice = new frmErr(parent);
        s_current = notice;
        notice->Form_Load(deviceName);
        platform::fitTexts(notice);
    }
    notice->show();
    notice->raise();
    return notice;
}

frmErr *frmErr::showNewest(const QString &deviceName, QWidget *parent)
{
    frmErr *notice = current();
    if (!notice)
        return showNotice(deviceName, parent);
    notice->lblDeviceName->setText(deviceName);
    ++notice->m_others;
    const QString others =
        notice->m_others == 1
            ? QStringLiteral("1 other failure since this notice opened")
            : QStringLiteral("%1 other failures since this notice opened").arg(notice->m_others);
    notice->lblOthers->setText(others);
    notice->lblOthers->setAccessibleName(others);
    notice->lblOthers->show();
    notice->show();
    notice->raise();
    return notice;
}

void frmErr::Form_Load(const QString &deviceName)
{
    platform::CenterForm(this);
    lblDeviceName->setText(deviceName);
}

void frmErr::Command1_Click()
{
    close();
}

void frmErr::closeEvent(QCloseEvent *event)
{
    // Deletion is deferred; a failure in between must open a fresh notice, not revive this one.
    m_closing = true;
    QDialog::closeEvent(event);
}

} // namespace monitor

namespace monitor {

void frmErr::keyPressEvent(QKeyEvent *event)
{
    // Only OK closes the notice; Esc would merely hide it and keep the old device name.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace monitor
