#pragma once

#include "Recordset.h"
#include "Statements.h"
#include "StoreError.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <vector>

class QLabel;
class QTimer;
class QToolButton;

namespace store {

// A data control: a record source over an inventory file, its cursor, an optional navigator bar
// (|< < caption > >|) and the fields bound to it by column name.
//
// Changed bound values (changed by the user or by code) are written into the current row before the
// row changes (whoever moves the cursor: the navigator, code calling recordset()->MoveNext(), Refresh),
// on UpdateRecord(), and when the window that holds the control closes.
class DataControl : public QWidget
{
    Q_OBJECT

public:
    explicit DataControl(QWidget *parent = nullptr);
    ~DataControl() override;

    // The file; default "quorvex.dat", a bare name taken relative to the current folder.
    void setDatabaseName(const QString &fileName);
    QString databaseName() const;

    // The record source: a table name or a statement. Takes effect at the next Refresh().
    void setRecordSource(const QString &tableName);
    void setRecordSource(const Statement &statement);
    Statement recordSource() const;

    // Saves the current row's changes, runs the record source anew and makes the first row current.
    // On failure the Error event fires and the control keeps the rows it had.
    bool Refresh();

    // Makes the control work on `cursor`, which someone else owns and opens (the monitor engine's
    // device cursor), instead of its own; nullptr goes back to its own. The cursor must outlive the
    // control or be handed back first. Refresh() runs the record source on it as on its own.
    void setRecordset(Recordset *cursor);

    // The cursor; never null. Opened on first use (or when the control is first shown) if Refresh()
    // has not run yet.
    Recordset *recordset();
    // Whether the cursor has been opened (or tried) yet; asking opens nothing.
    bool opened() const { return m_opened; }

    void setCaption(const QString &caption);
    QString caption() const;
    void setNavigatorVisible(bool visible);
    bool navigatorVisible() const;

    // Binds a control to a column: QLineEdit, QComboBox, QCheckBox, QPlainTextEdit and QTextEdit are
    // edited and saved; QLabel only shows. Null shows as empty.
    void bind(QWidget *control, const QString &column);
    void unbind(QWidget *control);

    // A column whose stored form differs from what its box shows (a sealed password, say). `show` turns
    // the stored value into the box's value; `store` turns the box's value into the value to store, or
    // fails with a text (the value is then refused through the Error event, as the store refuses a bad
    // one); `rewrite` tells whether a stored value is to be written again, in its new form, whenever
    // the row is next saved.
    struct FieldCodec
    {
        std::function<QVariant(const QVariant &stored)> show;
        std::function<bool(const QVariant &shown, QVariant *stored, QString *error)> store;
        std::function<bool(const QVariant &stored)> rewrite;
    };
    void setFieldCodec(const QString &column, FieldCodec codec);

    // Writes changed bound values into the current row now. False when the store refused them (the
    // Error event has fired).
    bool UpdateRecord();
    // Shows the current row's values in the bound controls again, dropping unsaved changes.
    void UpdateControls();

    // True when some bound control differs from the value loaded into it.
    bool hasChanges() const;

    // The last failure of the control's own operations.
    StoreError lastError() const { return m_lastError; }

    // When the store refuses a changed value as the current row is about to change, the other changed
    // values of the row are saved, the refusal is reported, the refused box keeps its text and the row
    // stays current, so that the value can be mended. A control that code steps through row by row (the
    // monitor) may let the move go on instead; the refused value is then dropped.
    void setMoveOnRefusal(bool on) { m_moveOnRefusal = on; }
    bool moveOnRefusal() const { return m_moveOnRefusal; }

    // Saves what is pending in every data control of the program, as a move would (Validate, refusals
    // reported, then the files checkpointed). False when something was refused or the file is held by
    // another program: what could not be saved is still on screen.
    static bool saveAll();
    // Asks whether to go on and lose the changes that could not be saved; true for yes. `question` ends
    // the text, e.g. "End Quorvex anyway and lose them?".
    static bool confirmDropUnsaved(QWidget *parent, const QString &question);

    // The navigator's buttons (for tests and accessibility).
    QToolButton *firstButton() const { return m_first; }
    QToolButton *previousButton() const { return m_previous; }
    QToolButton *nextButton() const { return m_next; }
    QToolButton *lastButton() const { return m_last; }

signals:
    // After the current row changed.
    void Reposition();
    // Before the current row changes: *action (see store::Action) may be set to 0 to cancel;
    // *save is nonzero when bound values changed, and may be set to 0 to drop them.
    void Validate(int *action, int *save);
    // A failure of the control's own work; leave *response at 1 to have the control show its message,
    // set it to 0 to suppress it.
    void Error(int dataErr, int *response);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Binding
    {
        QPointer<QWidget> control;
        QString column;
        QVariant loaded;          // what was put into the control
        bool rewrite = false;     // the stored value is to be written again at the next save
        bool locked = false;      // made read-only because there is no current row
        bool wasReadOnly = false; // the box's own state before that
        bool wasEnabled = true;
    };

    bool ensureOpen();
    void installHooks();
    bool beforeChange(int action);
    void afterMove();
    bool saveChanges(int action, bool update);
    bool storedForm(const QString &column, QVariant *value, StoreError *failure) const;
    void loadControls();
    QVariant controlValue(const Binding &binding) const;
    void setControlValue(Binding &binding, const QVariant &value);
    bool raiseError(const StoreError &error); // true when the message was shown
    void reportSaveFailure(const StoreError &error);
    void retryLockedSave();
    bool saveOnClose();
    void setLocked(Binding &binding, bool locked);
    void watchWindow();
    void updateCaption();

    QString m_databaseName = QStringLiteral("quorvex.dat");
    Statement m_source;
    std::unique_ptr<Recordset> m_ownRecordset;
    Recordset *m_recordset; // m_ownRecordset, or a cursor owned elsewhere
    bool m_opened = false;
    bool m_inSave = false;
    std::vector<Binding> m_bindings;
    QHash<QString, FieldCodec> m_codecs; // by column, lower case
    StoreError m_lastError;
    QString m_caption;
    QPointer<QWidget> m_watchedWindow;
    QWidget *m_bar = nullptr;
    QToolButton *m_first = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QToolButton *m_last = nullptr;
    QLabel *m_captionLabel = nullptr;
    bool m_moveOnRefusal = false;
    QTimer *m_lockRetry = nullptr;
};

} // namespace store
