#include "frmImport.h"

#include "platform/Dialogs.h"
#include "store/Database.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

const QString frmImport::Caption = QStringLiteral("Import Devices");
const QString frmImport::FromFile = QStringLiteral("(the file's PubID, else 1)");
const QString frmImport::LeaveOut = QStringLiteral("(leave out)");

namespace {

QLabel *plainLabel(const QString &text, const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A label that names a box: the box takes its text as its accessible name.
void nameBy(QLabel *label, QWidget *box)
{
    label->setBuddy(box);
    box->setAccessibleName(label->text());
}

std::shared_ptr<store::Database> openInventory(const QString &path, QString *why)
{
    store::StoreError error;
    std::shared_ptr<store::Database> db = store::Database::open(path, &error);
    if (!db)
        *why = error.text;
    return db;
}

QString plural(qsizetype count, const char *one, const char *many)
{
    return QStringLiteral("%L1 %2").arg(count).arg(QLatin1String(count == 1 ? one : many));
}

} // namespace

frmImport::frmImport(const QString &inventory, qint64 currentType, QWidget *parent)
    : QWidget(parent, Qt::Window), m_inventory(QFileInfo(inventory).absoluteFilePath())
{
    setObjectName(QStringLiteral("frmImport"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Caption);
    setAccessibleName(Caption);
    resize(760, 560);

    auto *layout = new QVBoxLayout(this);
    auto *top = new QGridLayout;
    lblFile = plainLabel(QStringLiteral("File:"), QStringLiteral("lblFile"), this);
    txtFile = new QLineEdit(this);
    txtFile->setObjectName(QStringLiteral("txtFile"));
    txtFile->setReadOnly(true);
    nameBy(lblFile, txtFile);
    cmdBrowse = new QPushButton(QStringLiteral("Browse…"), this);
    cmdBrowse->setObjectName(QStringLiteral("cmdBrowse"));
    lblType = plainLabel(QStringLiteral("Device type:"), QStringLiteral("lblType"), this);
    cboType = new QComboBox(this);
    cboType->setObjectName(QStringLiteral("cboType"));
    nameBy(lblType, cboType);
    top->addWidget(lblFile, 0, 0);
    top->addWidget(txtFile, 0, 1);
    top->addWidget(cmdBrowse, 0, 2);
    top->addWidget(lblType, 1, 0);
    top->addWidget(cboType, 1, 1);
    top->setColumnStretch(1, 1);
    layout->addLayout(top);

    fraColumns = new QGroupBox(QStringLiteral("Columns"), this);
    fraColumns->setObjectName(QStringLiteral("fraColumns"));
    auto *scroll = new QScrollArea(fraColumns);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *grid = new QWidget(scroll);
    m_columnGrid = new QGridLayout(grid);
    scroll->setWidget(grid);
    (new QVBoxLayout(fraColumns))->addWidget(scroll);
    fraColumns->hide();
    layout->addWidget(fraColumns, 2);

    lblPreview = plainLabel(QStringLiteral("Preview:"), QStringLiteral("lblPreview"), this);
    grdPreview = new QTableWidget(this);
    grdPreview->setObjectName(QStringLiteral("grdPreview"));
    grdPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdPreview->verticalHeader()->hide();
    nameBy(lblPreview, grdPreview);
    layout->addWidget(lblPreview);
    layout->addWidget(grdPreview, 3);

    lblRefused = plainLabel(QStringLiteral("Refused lines:"), QStringLiteral("lblRefused"), this);
    lstRefused = new QListWidget(this);
    lstRefused->setObjectName(QStringLiteral("lstRefused"));
    nameBy(lblRefused, lstRefused);
    layout->addWidget(lblRefused);
    layout->addWidget(lstRefused, 1);

    lblStatus = plainLabel(QString(), QStringLiteral("lblStatus"), this);
    lblStatus->setWordWrap(true);
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    layout->addWidget(lblStatus);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdImport = new QPushButton(QStringLiteral("Import"), this);
    cmdImport->setObjectName(QStringLiteral("cmdImport"));
    cmdImport->setEnabled(false);
    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));
    buttons->addWidget(cmdImport);
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);

    cboType->addItem(FromFile);
    QString why;
    if (const auto db = openInventory(m_inventory, &why)) {
        for (const auto &[number, name] : store::transfer::deviceTypes(db->handle())) {
            cboType->addItem(QStringLiteral("%1 (%2)").arg(name).arg(number), number);
            if (number == currentType)
                cboType->setCurrentIndex(cboType->count() - 1);
        }
    } else {
        lblStatus->setText(why);
    }

    connect(cmdBrowse, &QPushButton::clicked, this, &frmImport::cmdBrowse_Click);
    connect(cmdImport, &QPushButton::clicked, this, &frmImport::cmdImport_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

frmImport::~frmImport() = default;

void frmImport::cmdBrowse_Click()
{
    const QString path = platform::Dialogs::openFile(
        this, Caption, {}, QStringLiteral("CSV Files (*.csv);;nmap XML (*.xml);;All Files (*)"));
    if (!path.isEmpty())
        loadFile(path);
}

void frmImport::clearSource()
{
    m_kind = Kind::None;
    m_csv = {};
    m_scan = {};
    for (QComboBox *box : cboColumn)
        box->deleteLater();
    cboColumn.clear();
    while (QLayoutItem *item = m_columnGrid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    fraColumns->hide();
    grdPreview->clear();
    grdPreview->setRowCount(0);
    grdPreview->setColumnCount(0);
    lstRefused->clear();
    cmdImport->setEnabled(false);
}

bool frmImport::loadFile(const QString &path)
{
    clearSource();
    m_path = path;
    txtFile->setText(path);
    const QString name = QFileInfo(path).fileName();
    auto fail = [&](const QString &why) {
        lblStatus->setText(QStringLiteral("Cannot import %1: %2.").arg(name, why));
        return false;
    };
    // No code but SQLite opens the inventory (closing another descriptor of it drops SQLite's locks).
    if (store::transfer::isInventoryFile(path, m_inventory))
        return fail(QStringLiteral("it is the inventory itself"));
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("it cannot be read"));
    QByteArray bytes = file.readAll();
    file.close();
    // An nmap scan is XML; anything else is taken as CSV.
    const QString start = store::csv::decode(bytes.left(256)).trimmed();
    if (start.startsWith(QLatin1Char('<'))) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        m_scan = store::nmap::read(&buffer);
        if (!m_scan.error.isEmpty())
            return fail(QStringLiteral("it is not an nmap XML file: ") + m_scan.error);
        m_kind = Kind::Nmap;
        showNmap();
    } else {
        m_csv = store::transfer::readCsv(bytes);
        if (!m_csv.error.isEmpty())
            return fail(m_csv.error);
        m_kind = Kind::Csv;
        showCsv();
    }
    cmdImport->setEnabled(true);
    return true;
}

void frmImport::showCsv()
{
    const QStringList &columns = store::transfer::deviceColumns();
    QString unused;
    const std::vector<int> mapping = store::transfer::csvMapping(m_csv.header, {}, &unused);
    for (int i = 0; i < int(m_csv.header.size()); ++i) {
        const QString header =
            m_csv.header[i].isEmpty() ? QStringLiteral("Column %1").arg(i + 1) : m_csv.header[i];
        QLabel *label = plainLabel(header + QLatin1Char(':'), QStringLiteral("lblColumn(%1)").arg(i), this);
        auto *box = new QComboBox(this);
        box->setObjectName(QStringLiteral("cboColumn(%1)").arg(i));
        box->addItem(LeaveOut);
        box->addItems(columns);
        box->setCurrentIndex(mapping.empty() ? 0 : mapping[size_t(i)] + 1);
        nameBy(label, box);
        m_columnGrid->addWidget(label, i / 3, (i % 3) * 2);
        m_columnGrid->addWidget(box, i / 3, (i % 3) * 2 + 1);
        cboColumn.push_back(box);
    }
    fraColumns->show();

    grdPreview->setColumnCount(int(m_csv.header.size()));
    grdPreview->setHorizontalHeaderLabels(m_csv.header);
    store::csv::Reader reader(m_csv.text, m_csv.delimiter);
    store::csv::Record record;
    reader.next(&record); // the header
    int records = 0;
    while (reader.next(&record)) {
        if (records < PreviewRows) {
            grdPreview->insertRow(records);
            for (int c = 0; c < int(record.cells.size()) && c < grdPreview->columnCount(); ++c)
                grdPreview->setItem(records, c, new QTableWidgetItem(record.cells[c]));
        }
        ++records;
    }
    grdPreview->resizeColumnsToContents();
    lblStatus->setText(
        QStringLiteral("%1: %2 (%3), %4 below the header; the first %5 are shown. Choose where "
                       "each column goes, then Import.")
            .arg(QFileInfo(m_path).fileName(), plural(m_csv.header.size(), "column", "columns"),
                 m_csv.delimiter == QLatin1Char(',')   ? QStringLiteral("comma-separated")
                 : m_csv.delimiter == QLatin1Char(';') ? QStringLiteral("semicolon-separated")
                                                       : QStringLiteral("tab-separated"),
                 plural(records, "line", "lines"))
            .arg(qMin(records, PreviewRows)));
}

void frmImport::showNmap()
{
    const QStringList headers = {QStringLiteral("DeviceIP"), QStringLiteral("DeviceName"),
                                 QStringLiteral("DeviceMFG"), QStringLiteral("Comments")};
    grdPreview->setColumnCount(int(headers.size()));
    grdPreview->setHorizontalHeaderLabels(headers);
    int up = 0;
    for (const store::nmap::Host &host : m_scan.hosts) {
        if (!host.up)
            continue;
        if (up < PreviewRows) {
            grdPreview->insertRow(up);
            const QStringList cells = {
                host.ipv4.isEmpty() ? host.otherAddress : host.ipv4, host.name, host.vendor,
                host.openPorts.isEmpty()
                    ? QString()
                    : QStringLiteral("Open ports: ") + host.openPorts.join(QStringLiteral(", "))};
            for (int c = 0; c < int(cells.size()); ++c)
                grdPreview->setItem(up, c, new QTableWidgetItem(cells[c]));
        }
        ++up;
    }
    grdPreview->resizeColumnsToContents();
    lblStatus->setText(
        QStringLiteral("%1: an nmap scan of %2, %3 up; the first %4 of those are shown.")
            .arg(QFileInfo(m_path).fileName(), plural(qsizetype(m_scan.hosts.size()), "host", "hosts"))
            .arg(up)
            .arg(qMin(up, PreviewRows)));
}

void frmImport::cmdImport_Click()
{
    if (m_kind == Kind::None) {
        lblStatus->setText(QStringLiteral("Choose a file first."));
        return;
    }
    const QString name = QFileInfo(m_path).fileName();
    std::optional<qint64> pubId;
    if (cboType->currentData().isValid())
        pubId = cboType->currentData().toLongLong();
    std::vector<int> mapping;
    if (m_kind == Kind::Csv) {
        for (QComboBox *box : cboColumn)
            mapping.push_back(box->currentIndex() - 1);
        const QString problem = store::transfer::mappingProblem(m_csv.header, mapping);
        if (!problem.isEmpty()) {
            lblStatus->setText(QStringLiteral("Cannot import %1: %2.").arg(name, problem));
            return;
        }
    }
    QString why;
    const auto db = openInventory(m_inventory, &why);
    if (!db) {
        lblStatus->setText(QStringLiteral("Cannot import %1: %2").arg(name, why));
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    db->commitHeldWrites(); // the import is one transaction of its own
    const store::transfer::Report report =
        m_kind == Kind::Csv ? store::transfer::importCsv(db->handle(), m_csv, mapping, pubId)
                            : store::transfer::importNmap(db->handle(), m_scan, pubId);
    QApplication::restoreOverrideCursor();
    lstRefused->clear();
    for (const store::transfer::Refusal &refusal : report.refused)
        lstRefused->addItem(QStringLiteral("Line %1: %2").arg(refusal.line).arg(refusal.why));
    if (!report.error.isEmpty()) {
        lblStatus->setText(QStringLiteral("Cannot import %1: %2.").arg(name, report.error));
        return;
    }
    if (!report.refused.empty()) {
        lblStatus->setText(QStringLiteral("Refused %1 of %2; nothing was imported.")
                               .arg(plural(qsizetype(report.refused.size()), "line", "lines"), name));
        return;
    }
    db->noteWrite();
    QString text =
        QStringLiteral("Imported %1 from %2.").arg(plural(report.imported, "device", "devices"), name);
    if (report.skipped)
        text +=
            QStringLiteral(" Left out %1 that nmap found down.").arg(plural(report.skipped, "host", "hosts"));
    lblStatus->setText(text);
    emit imported(report.imported);
}
