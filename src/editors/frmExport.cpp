#include "frmExport.h"

#include "platform/Dialogs.h"
#include "store/Database.h"
#include "store/DeviceTransfer.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>

const QString frmExport::Caption = QStringLiteral("Export Devices");
const QString frmExport::AllDevices = QStringLiteral("All devices");

frmExport::frmExport(const QString &inventory, qint64 currentType, QWidget *parent)
    : QWidget(parent, Qt::Window), m_inventory(QFileInfo(inventory).absoluteFilePath())
{
    setObjectName(QStringLiteral("frmExport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    resize(420, 130);

    auto *layout = new QGridLayout(this);
    lblDevices = new QLabel(QStringLiteral("Devices:"), this);
    lblDevices->setObjectName(QStringLiteral("lblDevices"));
    lblDevices->setTextFormat(Qt::PlainText);
    cboDevices = new QComboBox(this);
    cboDevices->setObjectName(QStringLiteral("cboDevices"));
    lblDevices->setBuddy(cboDevices);
    cboDevices->setAccessibleName(lblDevices->text());
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    cmdExport = new QPushButton(QStringLiteral("Export…"), this);
    cmdExport->setObjectName(QStringLiteral("cmdExport"));
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdExport);
    buttons->addWidget(cmdClose);
    layout->addWidget(lblDevices, 0, 0);
    layout->addWidget(cboDevices, 0, 1);
    layout->addWidget(lblStatus, 1, 0, 1, 2);
    layout->addLayout(buttons, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);

    cboDevices->addItem(AllDevices);
    store::StoreError error;
    if (const auto db = store::Database::open(m_inventory, &error)) {
        for (const auto &[number, name] : store::transfer::deviceTypes(db->handle())) {
            cboDevices->addItem(QStringLiteral("%1 (%2)").arg(name).arg(number), number);
            if (number == currentType)
                cboDevices->setCurrentIndex(cboDevices->count() - 1);
        }
    } else {
        lblStatus->setText(error.text);
    }

    connect(cmdExport, &QPushButton::clicked, this, &frmExport::cmdExport_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

void frmExport::cmdExport_Click()
{
    const QString path = platform::Dialogs::saveFile(this, Caption, QStringLiteral("devices.csv"),
                                                     QStringLiteral("CSV Files (*.csv);;All Files (*)"));
    if (!path.isEmpty())
        exportTo(path);
}

bool frmExport::exportTo(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &why) {
        lblStatus->setText(QStringLiteral("Cannot write %1: %2").arg(name, why));
        return false;
    };
    if (store::transfer::isInventoryFile(path, m_inventory))
        return fail(QStringLiteral("it is the inventory itself."));
    store::StoreError error;
    const auto db = store::Database::open(m_inventory, &error);
    if (!db)
        return fail(error.text);
    std::optional<qint64> pubId;
    if (cboDevices->currentData().isValid())
        pubId = cboDevices->currentData().toLongLong();
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return fail(file.errorString());
    QString why;
    const int count = store::transfer::exportCsv(db->handle(), pubId, &file, &why);
    if (count < 0)
        return fail(why);
    if (!file.commit())
        return fail(file.errorString());
    lblStatus->setText(QStringLiteral("Exported %L1 %2 to %3.")
                           .arg(count)
                           .arg(count == 1 ? QStringLiteral("device") : QStringLiteral("devices"), name));
    return true;
}
