#include "frmDeviceInfo.h"

#include "frWatch.h"
#include "platform/TextFit.h"
#include "platform/Twips.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

frmDeviceInfo::frmDeviceInfo(QWidget *mainFrame)
    : RecordForm(mainFrame, QStringLiteral("frmDeviceInfo"), QStringLiteral("Device Details"),
                 QSize(5550, 5820), store::Statements::allDevices(), Strip::UpdateClose),
      m_mainFrame(mainFrame)
{
    struct Row
    {
        const char *caption;
        const char *column;
        int length;
    };
    const Row rows[16] = {{"DeviceName:", "DeviceName", 255},
                          {"DeviceIP:", "DeviceIP", 20},
                          {"DeviceType:", "DeviceType", 50},
                          {"DeviceMFG:", "DeviceMFG", 50},
                          {"DeviceMake:", "DeviceMake", 50},
                          {"DeviceModel:", "DeviceModel", 50},
                          {"DeviceSer:", "DeviceSer", 50},
                          {"DeviceYear:", "DeviceYear", 50},
                          {"DeviceLocation:", "DeviceLocation", 50},
                          {"Description:", "Description", 50},
                          {"Comments:", "Comments", 0},
                          {"Checked:", "Checked", 0},
                          {"LastMessage:", "LastMessage", 50},
                          {"InTestQue:", "InTestQue", 10},
                          {"DeviceFunction:", "DeviceFunction", 50},
                          {"Message:", "Message", 50}};
    constexpr int RowHeight = 19;
    constexpr int CommentsHeight = 38;
    constexpr int BoxLeft = 108;
    const int boxWidth = width() - BoxLeft - 6;
    int y = 4;
    for (int i = 0; i < 16; ++i) {
        const Row &row = rows[i];
        const QString column = QString::fromLatin1(row.column);
        const int h = i == 10 ? CommentsHeight : RowHeight;
        lblLabels[i] = addCaption(QStringLiteral("lblLabels(%1)").arg(i), QString::fromLatin1(row.caption),
                                  QRect(6, y, BoxLeft - 8, RowHeight));
        if (i == 10) {
            auto *comments = new QPlainTextEdit(this);
            comments->setObjectName(QStringLiteral("txtFields(10)"));
            comments->setGeometry(BoxLeft, y, boxWidth, h);
            comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            comments->setTabChangesFocus(true);
            datPrimaryRS->bind(comments, column);
            txtFields[i] = comments;
        } else if (i == 11) {
            auto *checked = new QCheckBox(this);
            checked->setObjectName(QStringLiteral("chkFields(11)"));
            checked->setGeometry(BoxLeft, y, 20, h);
            datPrimaryRS->bind(checked, column);
            txtFields[i] = checked;
        } else {
            txtFields[i] = addBox(QStringLiteral("txtFields(%1)").arg(i), nullptr,
                                  QRect(BoxLeft, y, boxWidth, h), column, row.length);
        }
        txtFields[i]->setAccessibleName(lblLabels[i]->text());
        lblLabels[i]->setBuddy(txtFields[i]);
        y += h + 1;
    }

    // The form has no room for more fields: the watch settings open in a window of their own, from a
    // button in the free end of the strip.
    cmdWatch = new QPushButton(QStringLiteral("&Watch..."), picButtons);
    cmdWatch->setObjectName(QStringLiteral("cmdWatch"));
    cmdWatch->setAccessibleName(QStringLiteral("Watch..."));
    cmdWatch->setGeometry(cmdClose->geometry().translated(cmdClose->width(), 0));
    connect(cmdWatch, &QPushButton::clicked, this, &frmDeviceInfo::cmdWatch_Click);

    platform::fitTexts(this);
    Form_Load();
    // A child of the main frame: it opens over the frame's work area.
    if (mainFrame)
        move(mainFrame->mapToGlobal(QPoint(8, 8)));
    else
        platform::CenterForm(this);
}

frWatch *frmDeviceInfo::watchWindow() const
{
    return m_watch;
}

void frmDeviceInfo::cmdWatch_Click()
{
    if (!m_watch) {
        // Saved with the form's Update, its moves and its close, like the form's own fields.
        m_watch = new frWatch(datPrimaryRS, this);
        m_watch->setWindowFlags(editors::formWindowFlags());
        m_watch->setWindowTitle(QStringLiteral("Watch"));
        m_watch->setFixedSize(m_watch->sizeHint().expandedTo(QSize(545, 300)));
        m_watch->move(frameGeometry().topRight() + QPoint(4, 0));
    }
    m_watch->show();
    m_watch->raise();
    m_watch->activateWindow();
}

void frmDeviceInfo::cmdClose_Click()
{
    unsetCursor();
    if (m_mainFrame) {
        QWidget *frame = m_mainFrame->window();
        frame->setWindowState(frame->windowState() &
                              ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    }
    close();
}
