#include "RecordForm.h"

#include "platform/Dialogs.h"
#include "platform/Twips.h"
#include "RecordCommands.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

using platform::px;

namespace editors {

namespace {

constexpr int NavigatorHeight = 23;
const int StripHeight = px(300);
const int StripButtonWidth = px(975);

QString gridText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

} // namespace

Qt::WindowFlags formWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
}

void setUpFormWindow(QWidget *form, const QString &objectName, const QString &caption, QSize innerTwips)
{
    form->setObjectName(objectName);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowTitle(caption);
    form->setAccessibleName(caption);
    form->setFixedSize(px(innerTwips.width()), px(innerTwips.height()));
    form->setAutoFillBackground(true);
    QPalette pal = form->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    form->setPalette(pal);
    QFont formFont = form->font();
    formFont.setPixelSize(11);
    form->setFont(formFont);
}

RecordForm::RecordForm(QWidget *parent, const QString &objectName, const QString &caption, QSize innerTwips,
                       const store::Statement &source, Strip strip)
    : QWidget(parent, formWindowFlags())
{
    setUpFormWindow(this, objectName, caption, innerTwips);

    datPrimaryRS = new store::DataControl(this);
    datPrimaryRS->setObjectName(QStringLiteral("datPrimaryRS"));
    datPrimaryRS->setRecordSource(source);
    datPrimaryRS->setGeometry(0, height() - NavigatorHeight, width(), NavigatorHeight);
    connect(datPrimaryRS, &store::DataControl::Reposition, this, &RecordForm::datPrimaryRS_Reposition);
    connect(datPrimaryRS, &store::DataControl::Validate, this, &RecordForm::datPrimaryRS_Validate);
    connect(datPrimaryRS, &store::DataControl::Error, this, &RecordForm::datPrimaryRS_Error);

    picButtons = new QWidget(this);
    picButtons->setObjectName(QStringLiteral("picButtons"));
    picButtons->setGeometry(0, stripTop(), width(), StripHeight);
    struct Entry
    {
        QPushButton *RecordForm::*member;
        const char *name;
        const char *text;
        void (RecordForm::*handler)();
    };
    const Entry all[] = {{&RecordForm::cmdAdd, "cmdAdd", "&Add", &RecordForm::cmdAdd_Click},
                         {&RecordForm::cmdDelete, "cmdDelete", "&Delete", &RecordForm::cmdDelete_Click},
                         {&RecordForm::cmdRefresh, "cmdRefresh", "&Refresh", &RecordForm::cmdRefresh_Click},
                         {&RecordForm::cmdUpdate, "cmdUpdate", "&Update", &RecordForm::cmdUpdate_Click},
                         {&RecordForm::cmdClose, "cmdClose", "&Close", &RecordForm::cmdClose_Click}};
    int x = 0;
    for (const Entry &entry : all) {
        const bool wanted = strip == Strip::AddDeleteRefreshUpdateClose ||
                            entry.member == &RecordForm::cmdUpdate || entry.member == &RecordForm::cmdClose;
        if (!wanted)
            continue;
        auto *button = new QPushButton(QString::fromLatin1(entry.text), picButtons);
        button->setObjectName(QLatin1String(entry.name));
        button->setAccessibleName(button->text().remove(QLatin1Char('&')));
        button->setGeometry(x, 0, StripButtonWidth, StripHeight);
        x += StripButtonWidth;
        this->*entry.member = button;
        const auto handler = entry.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    }
}

QLabel *RecordForm::addCaption(const QString &objectName, const QString &text, const QRect &geometry)
{
    auto *label = new QLabel(text, this);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QLineEdit *RecordForm::addBox(const QString &objectName, QLabel *caption, const QRect &geometry,
                              const QString &column, int maxLength)
{
    auto *box = new QLineEdit(this);
    box->setObjectName(objectName);
    box->setGeometry(geometry);
    if (maxLength > 0)
        box->setMaxLength(maxLength);
    if (caption) {
        box->setAccessibleName(caption->text());
        caption->setBuddy(box);
    }
    datPrimaryRS->bind(box, column);
    return box;
}

int RecordForm::stripTop() const
{
    return height() - NavigatorHeight - StripHeight;
}

void RecordForm::addDetailGrid(int top, const QStringList &headers)
{
    m_headers = headers;
    datSecondaryRS = new store::DataControl(this);
    datSecondaryRS->setObjectName(QStringLiteral("datSecondaryRS"));
    datSecondaryRS->hide();
    // The detail steps ignore their failures: a statement the store refuses leaves the grid as it was.
    connect(datSecondaryRS, &store::DataControl::Error, this, [](int, int *response) { *response = 0; });

    m_gridModel = new QStandardItemModel(this);
    grdDataGrid = new QTableView(this);
    grdDataGrid->setObjectName(QStringLiteral("grdDataGrid"));
    grdDataGrid->setAccessibleName(QStringLiteral("Detail rows"));
    grdDataGrid->setModel(m_gridModel);
    grdDataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdDataGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdDataGrid->verticalHeader()->setDefaultSectionSize(18);
    grdDataGrid->setGeometry(0, top, width(), stripTop() - top);
}

void RecordForm::showDetail(const store::Statement &statement)
{
    datSecondaryRS->setRecordSource(statement);
    if (datSecondaryRS->Refresh())
        fillGrid();
}

void RecordForm::fillGrid()
{
    store::Recordset *rs = datSecondaryRS->recordset();
    const QStringList columns = rs->fieldNames();
    m_gridModel->clear();
    m_gridModel->setColumnCount(int(columns.size()));
    m_gridModel->setHorizontalHeaderLabels(m_headers.size() == columns.size() ? m_headers : columns);
    for (bool more = rs->RecordCount() > 0 && rs->MoveFirst(); more && !rs->EOF(); more = rs->MoveNext()) {
        QList<QStandardItem *> row;
        for (const QString &column : columns)
            row << new QStandardItem(gridText(rs->Fields(column)));
        m_gridModel->appendRow(row);
    }
    if (rs->RecordCount() > 0)
        rs->MoveFirst();
}

void RecordForm::Form_Load()
{
    datPrimaryRS->Refresh(); // a failure has reached the data error message
}

void RecordForm::Form_Resize()
{
    if (!grdDataGrid)
        return;
    const int top = grdDataGrid->y();
    grdDataGrid->setGeometry(0, top, width(),
                             std::max(0, height() - top - NavigatorHeight - StripHeight - px(30)));
}

void RecordForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The border is fixed: the layout is made once, when the window is first shown.
    if (!m_resized) {
        m_resized = true;
        Form_Resize();
    }
}

void RecordForm::Form_Unload()
{
    unsetCursor();
}

void RecordForm::closeEvent(QCloseEvent *event)
{
    Form_Unload();
    event->accept();
}

void RecordForm::cmdClose_Click()
{
    unsetCursor();
    close();
}

void RecordForm::cmdAdd_Click()
{
    // The boxes go blank for typing; the row is stored when the cursor next saves (a move, Update, close).
    datPrimaryRS->recordset()->AddNew();
}

void RecordForm::cmdDelete_Click()
{
    store::Recordset *rs = datPrimaryRS->recordset();
    if (rs->EditMode() == 2) {
        // A new row not stored yet: it is dropped, and the row current before Add comes back.
        rs->CancelUpdate();
        return;
    }
    if (!rs->isOpen() || rs->AbsolutePosition() < 0)
        return; // an empty set: nothing to delete
    if (!rs->Delete()) {
        if (const store::StoreError error = rs->lastError())
            platform::Dialogs::message(this, dialogTitle(), QLatin1String(DataErrorPrefix) + error.text);
        return;
    }
    rs->MoveNext();
    if (rs->EOF() && rs->RecordCount() > 0)
        rs->MoveLast();
}

void RecordForm::cmdRefresh_Click()
{
    datPrimaryRS->Refresh();
}

void RecordForm::cmdUpdate_Click()
{
    store::Recordset *rs = datPrimaryRS->recordset();
    const bool adding = rs->EditMode() == 2;
    const bool changed = datPrimaryRS->hasChanges();
    if (adding && !changed) {
        rs->CancelUpdate(); // nothing typed into the new row: nothing to store
    } else if (!adding && rs->AbsolutePosition() < 0) {
        datPrimaryRS->UpdateControls(); // no current row to save into
    } else if (datPrimaryRS->UpdateRecord() && changed && rs->LastModified() != 0) {
        rs->setBookmark(rs->LastModified());
    }
    // An unchanged row saves nothing and stays current.
    unsetCursor();
}

void RecordForm::datPrimaryRS_Validate(int *action, int *save)
{
    Q_UNUSED(action);
    Q_UNUSED(save);
    setCursor(Qt::WaitCursor);
    // The following move, close or unload sets the arrow again; an operation that ends without a move
    // (a refused save, Update on an unchanged row) gets it back as soon as the form is idle.
    QTimer::singleShot(0, this, [this] { unsetCursor(); });
}

void RecordForm::datPrimaryRS_Reposition()
{
    unsetCursor();
    refreshDetail();
    datPrimaryRS->setCaption(QStringLiteral("Record: ") +
                             QString::number(datPrimaryRS->recordset()->AbsolutePosition() + 1));
}

void RecordForm::datPrimaryRS_Error(int dataErr, int *response)
{
    Q_UNUSED(dataErr);
    *response = 0;
    unsetCursor();
    platform::Dialogs::message(this, dialogTitle(),
                               QLatin1String(DataErrorPrefix) + datPrimaryRS->lastError().text);
}

} // namespace editors
