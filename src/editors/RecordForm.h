#pragma once

#include "store/DataControl.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace editors {

// The start of every data error message of the record forms; the error's text follows directly.
inline constexpr char DataErrorPrefix[] = "Data error event hit err:";

// A form's window: fixed size (given in twips) with a dialog border and no minimise or maximise button,
// light grey, deleted when closed.
Qt::WindowFlags formWindowFlags();
void setUpFormWindow(QWidget *form, const QString &objectName, const QString &caption, QSize innerTwips);

// What the record forms share: the cursor datPrimaryRS with its navigator along the bottom edge and the
// "Record: " caption, a strip of buttons above it, the busy pointer while the cursor works, the data
// error message, and (for the forms that have one) a detail cursor with its read-only grid.
class RecordForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordForm)

public:
    store::DataControl *datPrimaryRS = nullptr;
    QWidget *picButtons = nullptr;
    QPushButton *cmdAdd = nullptr; // the strip of the domain and type forms only
    QPushButton *cmdDelete = nullptr;
    QPushButton *cmdRefresh = nullptr;
    QPushButton *cmdUpdate = nullptr;
    QPushButton *cmdClose = nullptr;
    store::DataControl *datSecondaryRS = nullptr; // the detail cursor, when the form has a grid
    QTableView *grdDataGrid = nullptr;

    void cmdAdd_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdUpdate_Click();
    void datPrimaryRS_Validate(int *action, int *save);
    void datPrimaryRS_Error(int dataErr, int *response);

protected:
    enum class Strip
    {
        AddDeleteRefreshUpdateClose,
        UpdateClose
    };
    RecordForm(QWidget *parent, const QString &objectName, const QString &caption, QSize innerTwips,
               const store::Statement &source, Strip strip);

    // Builders for the fields, in pixels: a caption label, and a box bound to a column of datPrimaryRS
    // with the greatest length that may be typed (0: no limit), named and labelled by the caption.
    QLabel *addCaption(const QString &objectName, const QString &text, const QRect &geometry);
    QLineEdit *addBox(const QString &objectName, QLabel *caption, const QRect &geometry,
                      const QString &column, int maxLength);
    // Where the fields end: the strip and the navigator fill the rest.
    int stripTop() const;

    // The detail grid below the fields, from `top` down to the strip, with the given column headers (empty:
    // the statement's column names).
    void addDetailGrid(int top, const QStringList &headers);
    // Runs a detail statement and shows its rows in the grid; a failure leaves the grid as it was.
    void showDetail(const store::Statement &statement);

    // Refreshes the cursor: the first row becomes current. The constructors of the forms call it last.
    void Form_Load();
    void Form_Resize();
    virtual void Form_Unload();
    virtual void cmdClose_Click();
    // Sets the arrow pointer, runs refreshDetail() and sets the "Record: " caption.
    void datPrimaryRS_Reposition();
    virtual void refreshDetail() {}

    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void fillGrid();

    QStringList m_headers;
    QStandardItemModel *m_gridModel = nullptr;
    bool m_resized = false;
};

} // namespace editors
