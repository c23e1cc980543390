#include "frmDevices.h"

#include "platform/TextFit.h"
#include "platform/Twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

frmDevices::frmDevices(QWidget *parent)
    : RecordForm(parent, QStringLiteral("frmDevices"), QStringLiteral("Device ID Setup"), QSize(5520, 3915),
                 store::Statements::table(QStringLiteral("Devices")), Strip::AddDeleteRefreshUpdateClose)
{
    constexpr int RowHeight = 19;
    lblLabels[0] =
        addCaption(QStringLiteral("lblLabels(0)"), QStringLiteral("DeviceName:"), QRect(6, 8, 80, RowHeight));
    txtDeviceName = addBox(QStringLiteral("txtFields(0)"), lblLabels[0], QRect(88, 8, 170, RowHeight),
                           QStringLiteral("DeviceName"), 50);

    lblLabels[1] =
        addCaption(QStringLiteral("lblLabels(1)"), QStringLiteral("Comments:"), QRect(6, 32, 80, RowHeight));
    txtComments = new QPlainTextEdit(this);
    txtComments->setObjectName(QStringLiteral("txtFields(1)"));
    txtComments->setGeometry(88, 32, 170, 60);
    txtComments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtComments->setTabChangesFocus(true);
    txtComments->setAccessibleName(lblLabels[1]->text());
    lblLabels[1]->setBuddy(txtComments);
    datPrimaryRS->bind(txtComments, QStringLiteral("Comments"));

    lblLabels[2] = addCaption(QStringLiteral("lblLabels(2)"), QStringLiteral("Device ID:"),
                              QRect(280, 8, 80, RowHeight));
    txtPubID = addBox(QStringLiteral("txtFields(2)"), lblLabels[2], QRect(280, 30, 70, RowHeight),
                      QStringLiteral("PubID"), 0);
    txtPubID->setEnabled(false);

    addDetailGrid(98, {QStringLiteral("Device Name"), QStringLiteral("Comments")});
    platform::fitTexts(this);
    Form_Load();
    platform::CenterForm(this);
}

void frmDevices::refreshDetail()
{
    // A new row has no number yet: the grid keeps what it showed.
    const QVariant pubId = datPrimaryRS->recordset()->Fields(QStringLiteral("PubID"));
    if (pubId.isNull() || !pubId.isValid())
        return;
    showDetail(store::Statements::typeDetail(pubId.toLongLong()));
}
