#include "frmSetParent.h"

#include "store/Database.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString frmSetParent::NoParent = QStringLiteral("(none)");

frmSetParent::frmSetParent(const QString &inventory, qint64 deviceId, QWidget *parent)
    : QDialog(parent, Qt::Dialog), m_inventory(inventory), m_deviceId(deviceId)
{
    setObjectName(QStringLiteral("frmSetParent"));
    setWindowTitle(QStringLiteral("Set Parent"));
    setAccessibleName(windowTitle());
    setAttribute(Qt::WA_DeleteOnClose);

    lblDevice = new QLabel(this);
    lblDevice->setObjectName(QStringLiteral("lblDevice"));
    lblDevice->setTextFormat(Qt::PlainText);

    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setClearButtonEnabled(true);
    txtFilter->setAccessibleName(QStringLiteral("Filter"));
    lblFilter = new QLabel(QStringLiteral("&Filter:"), this);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    lblFilter->setBuddy(txtFilter);

    lstParents = new QListWidget(this);
    lstParents->setObjectName(QStringLiteral("lstParents"));
    lstParents->setAccessibleName(QStringLiteral("Parent"));
    lblDevice->setBuddy(lstParents);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);

    cmdButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    cmdButtons->setObjectName(QStringLiteral("cmdButtons"));
    cmdButtons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOK"));
    cmdButtons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));

    auto *filterRow = new QHBoxLayout;
    filterRow->addWidget(lblFilter);
    filterRow->addWidget(txtFilter, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblDevice);
    layout->addLayout(filterRow);
    layout->addWidget(lstParents, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(cmdButtons);
    resize(380, 360);

    store::StoreError error;
    std::shared_ptr<store::Database> db = store::Database::open(inventory, &error);
    QString shownDevice = QStringLiteral("device %1").arg(deviceId);
    qint64 parentId = 0;
    auto *none = new QListWidgetItem(NoParent, lstParents);
    none->setData(Qt::UserRole, qint64(0));
    if (db) {
        parentId = store::loadWatch(*db, deviceId, &error).parentId;
        for (const editors::DeviceChoice &device : editors::deviceChoices(*db)) {
            if (device.id == deviceId) {
                shownDevice = device.text();
                continue;
            }
            auto *item = new QListWidgetItem(device.text(), lstParents);
            item->setData(Qt::UserRole, device.id);
        }
    }
    lblDevice->setText(QStringLiteral("Parent of %1:").arg(shownDevice));
    if (error)
        lblStatus->setText(error.text);
    for (int i = 0; i < lstParents->count(); ++i) {
        if (lstParents->item(i)->data(Qt::UserRole).toLongLong() == parentId)
            lstParents->setCurrentRow(i);
    }

    connect(txtFilter, &QLineEdit::textChanged, this, &frmSetParent::txtFilter_Change);
    connect(cmdButtons, &QDialogButtonBox::accepted, this, &frmSetParent::cmdOK_Click);
    connect(cmdButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(lstParents, &QListWidget::itemDoubleClicked, this, &frmSetParent::cmdOK_Click);
}

frmSetParent::~frmSetParent() = default;

frmSetParent *frmSetParent::showFor(QWidget *parent, const QString &inventory, qint64 deviceId)
{
    static QPointer<frmSetParent> open;
    if (open && open->isVisible() && open->deviceId() == deviceId) {
        open->raise();
        open->activateWindow();
        return open;
    }
    if (open)
        open->close();
    open = new frmSetParent(inventory, deviceId, parent);
    // Neither a modal wait nor a block on the main window: the monitor and the views go on meanwhile.
    open->setModal(false);
    open->show();
    return open;
}

void frmSetParent::txtFilter_Change(const QString &text)
{
    // "(none)" always stays, so the parent can be cleared whatever the filter holds.
    const QString wanted = text.trimmed();
    for (int i = 1; i < lstParents->count(); ++i) {
        QListWidgetItem *item = lstParents->item(i);
        item->setHidden(!wanted.isEmpty() && !item->text().contains(wanted, Qt::CaseInsensitive));
    }
}

void frmSetParent::cmdOK_Click()
{
    QListWidgetItem *chosen = lstParents->currentItem();
    if (!chosen || chosen->isHidden()) {
        lblStatus->setText(QStringLiteral("Choose a parent, or (none)."));
        return;
    }
    store::StoreError error;
    std::shared_ptr<store::Database> db = store::Database::open(m_inventory, &error);
    if (db) {
        // The other settings as the file holds them now: only the parent changes.
        store::DeviceWatch watch = store::loadWatch(*db, m_deviceId, &error);
        watch.parentId = chosen->data(Qt::UserRole).toLongLong();
        if (!error && store::saveWatch(*db, watch, &error)) {
            accept();
            return;
        }
    }
    lblStatus->setText(editors::watchRefusal(error.text));
}
