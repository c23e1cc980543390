#include "frWatch.h"

#include "DeviceFrameFields.h"
#include "store/Recordset.h"
#include "WatchFields.h"

#include <QLabel>
#include <QPushButton>

using namespace editors::deviceframe;
using namespace editors::deviceframe::grid;

frWatch::frWatch(store::DataControl *datDeviceInfo, QWidget *parent)
    : QGroupBox(QStringLiteral("Watch"), parent), m_cursor(datDeviceInfo)
{
    setObjectName(QStringLiteral("frWatch"));
    setAccessibleName(QStringLiteral("Watch"));
    setFrameBackground(this);

    lblWatchDevice = new QLabel(this);
    lblWatchDevice->setObjectName(QStringLiteral("lblWatchDevice"));
    lblWatchDevice->setTextFormat(Qt::PlainText);
    lblWatchDevice->setAlignment(Qt::AlignCenter);
    lblWatchDevice->setGeometry(64, 20, 380, 30);
    QFont nameFont = lblWatchDevice->font();
    nameFont.setPointSize(14);
    nameFont.setBold(true);
    lblWatchDevice->setFont(nameFont);
    QPalette pal = lblWatchDevice->palette();
    pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0xFF));
    lblWatchDevice->setPalette(pal);

    fraWatch = new editors::WatchFields(this);
    fraWatch->setGeometry(LeftLabelX, RowTop - 30, ButtonX - 10 - LeftLabelX, 7 * RowPitch + 44);

    auto button = [this](const char *name, const QString &text, int top) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        b->setAccessibleName(QString(text).remove(QLatin1Char('&')));
        b->setGeometry(ButtonX, top, ButtonWidth, 30);
        return b;
    };
    cmdWatchUpdate = button("cmdWatchUpdate", QStringLiteral("&Update"), RowTop - 30);
    cmdWatchDone = button("cmdWatchDone", QStringLiteral("&Done"), RowTop + 10);
    connect(cmdWatchUpdate, &QPushButton::clicked, this, &frWatch::cmdWatchUpdate_Click);
    connect(cmdWatchDone, &QPushButton::clicked, this, &frWatch::cmdWatchDone_Click);

    connect(m_cursor, &store::DataControl::Reposition, this, &frWatch::datDeviceInfo_Reposition);
    // Edits are kept like those of the bound fields: saved before the cursor leaves the device.
    connect(m_cursor, &store::DataControl::Validate, this, [this](int *, int *) { saveChanges(); });
    datDeviceInfo_Reposition();
}

frWatch::~frWatch() = default;

bool frWatch::saveChanges()
{
    return !fraWatch->hasChanges() || fraWatch->save();
}

void frWatch::cmdWatchUpdate_Click()
{
    fraWatch->save();
}

void frWatch::cmdWatchDone_Click()
{
    hide();
}

void frWatch::datDeviceInfo_Reposition()
{
    // A cursor not opened yet is on no device; this frame does not open it (the device frame does when
    // first shown, and its first row comes here then).
    store::Recordset *set = m_cursor->opened() ? m_cursor->recordset() : nullptr;
    const bool onRow = set && set->isOpen() && set->AbsolutePosition() >= 0 && set->EditMode() != 2;
    // Update steps past the end of the set and back: the step off the device is no change of device.
    if (!onRow && set && set->isOpen() && set->RecordCount() > 0 && fraWatch->deviceId() != 0)
        return;
    qint64 id = 0;
    QString shown;
    if (onRow) {
        id = set->Fields(QStringLiteral("DeviceID")).toLongLong();
        const QString name = set->Fields(QStringLiteral("DeviceName")).toString().trimmed();
        const QString address = set->Fields(QStringLiteral("DeviceIP")).toString().trimmed();
        shown = address.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, address);
    }
    if (id != 0 && id == fraWatch->deviceId() && fraWatch->hasChanges())
        return; // the same device: keep what is being typed
    const QString left = lblWatchDevice->text();
    const bool otherDevice = id != fraWatch->deviceId();
    const QString refusal = fraWatch->lblWatchStatus->text();
    const bool refused = otherDevice && fraWatch->hasChanges();
    lblWatchDevice->setText(shown);
    fraWatch->showDevice(m_cursor->databaseName(), id);
    // Edits that could not be saved when the device was left are lost: say so, naming the device.
    if (refused && !refusal.isEmpty())
        fraWatch->lblWatchStatus->setText(QStringLiteral("%1: %2").arg(left, refusal));
}
