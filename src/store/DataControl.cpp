#include "DataControl.h"

#include "Database.h"
#include "platform/Dialogs.h"

#include <algorithm>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

namespace store {

namespace {

QToolButton *navigatorButton(QWidget *parent, const QString &text, const QString &name)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(false);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QString displayText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return value.toString();
}

constexpr int LockRetryMs = 500;

// One report per spell of the file being held, whichever control meets it.
bool &lockReported()
{
    static bool reported = false;
    return reported;
}

bool isReadOnly(const QWidget *control)
{
    return qobject_cast<const QLabel *>(control) != nullptr;
}

} // namespace

DataControl::DataControl(QWidget *parent)
    : QWidget(parent), m_ownRecordset(std::make_unique<Recordset>()), m_recordset(m_ownRecordset.get())
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_bar = new QWidget(this);
    auto *bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);
    m_first = navigatorButton(m_bar, QStringLiteral("|<"), QStringLiteral("First"));
    m_previous = navigatorButton(m_bar, QStringLiteral("<"), QStringLiteral("Previous"));
    m_next = navigatorButton(m_bar, QStringLiteral(">"), QStringLiteral("Next"));
    m_last = navigatorButton(m_bar, QStringLiteral(">|"), QStringLiteral("Last"));
    m_captionLabel = new QLabel(m_bar);
    m_captionLabel->setObjectName(QStringLiteral("Caption"));
    m_captionLabel->setFrameShape(QFrame::Panel);
    m_captionLabel->setFrameShadow(QFrame::Sunken);
    m_captionLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(m_first);
    bar->addWidget(m_previous);
    bar->addWidget(m_captionLabel, 1);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    layout->addWidget(m_bar);

    // At either end the navigator stays on the end row, as a person expects of it; code that steps
    // past the end gets EOF/BOF as usual.
    connect(m_first, &QToolButton::clicked, this, [this] {
        if (recordset()->RecordCount() > 0)
            m_recordset->MoveFirst();
    });
    connect(m_previous, &QToolButton::clicked, this, [this] {
        Recordset *rs = recordset();
        if (rs->RecordCount() == 0)
            return;
        if (rs->AbsolutePosition() > 0 || rs->EOF())
            rs->MovePrevious();
        else
            UpdateRecord();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        Recordset *rs = recordset();
        if (rs->RecordCount() == 0)
            return;
        if (rs->BOF() || (rs->AbsolutePosition() >= 0 && rs->AbsolutePosition() < rs->RecordCount() - 1))
            rs->MoveNext();
        else if (rs->EditMode() == 2 || rs->AbsolutePosition() < 0)
            rs->MoveLast();
        else
            UpdateRecord();
    });
    connect(m_last, &QToolButton::clicked, this, [this] {
        if (recordset()->RecordCount() > 0)
            m_recordset->MoveLast();
    });

    installHooks();
    setFocusPolicy(Qt::NoFocus);
}

void DataControl::installHooks()
{
    Recordset::Hooks hooks;
    hooks.beforeChange = [this](int action) { return beforeChange(action); };
    hooks.afterMove = [this] { afterMove(); };
    m_recordset->setHooks(std::move(hooks));
}

void DataControl::setRecordset(Recordset *cursor)
{
    m_recordset->setHooks({});
    m_recordset = cursor ? cursor : m_ownRecordset.get();
    installHooks();
    m_opened = m_recordset->isOpen();
    loadControls();
}

DataControl::~DataControl()
{
    m_recordset->setHooks({});
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
}

void DataControl::setDatabaseName(const QString &fileName)
{
    m_databaseName = fileName;
}

QString DataControl::databaseName() const
{
    return m_databaseName;
}

void DataControl::setRecordSource(const QString &tableName)
{
    m_source = Statements::table(tableName);
}

void DataControl::setRecordSource(const Statement &statement)
{
    m_source = statement;
}

Statement DataControl::recordSource() const
{
    // A cursor owned elsewhere may have been given another selection by its owner.
    if (m_recordset != m_ownRecordset.get() && m_recordset->isOpen())
        return m_recordset->statement();
    return m_source;
}

bool DataControl::Refresh()
{
    m_opened = true;
    StoreError error;
    auto db = Database::open(m_databaseName, &error);
    if (!db) {
        if (!m_recordset->isOpen())
            loadControls();
        raiseError(error);
        return false;
    }
    if (!m_source.isValid()) {
        raiseError(makeError(Err::TableNotFound, QStringLiteral("no record source")));
        return false;
    }
    // The cursor's hooks save the current row's changes before it takes the new selection.
    if (!m_recordset->open(db, m_source)) {
        const StoreError failure = m_recordset->lastError();
        if (failure)
            raiseError(failure);
        return false;
    }
    m_lastError = {};
    return true;
}

bool DataControl::ensureOpen()
{
    if (m_opened)
        return m_recordset->isOpen();
    return Refresh();
}

Recordset *DataControl::recordset()
{
    ensureOpen();
    return m_recordset;
}

void DataControl::setCaption(const QString &caption)
{
    m_caption = caption;
    updateCaption();
}

QString DataControl::caption() const
{
    return m_caption;
}

void DataControl::updateCaption()
{
    m_captionLabel->setText(m_caption);
    setAccessibleName(m_caption);
}

void DataControl::setNavigatorVisible(bool visible)
{
    m_bar->setVisible(visible);
}

bool DataControl::navigatorVisible() const
{
    return !m_bar->isHidden();
}

void DataControl::bind(QWidget *control, const QString &column)
{
    if (!control)
        return;
    unbind(control);
    Binding binding;
    binding.control = control;
    binding.column = column;
    m_bindings.push_back(binding);
    if (m_recordset->isOpen()) {
        Binding &added = m_bindings.back();
        const bool current = m_recordset->EditMode() == 2 || m_recordset->AbsolutePosition() >= 0;
        setControlValue(added, current ? m_recordset->Fields(column) : QVariant());
        setLocked(added, !current);
    }
    watchWindow();
}

void DataControl::unbind(QWidget *control)
{
    for (Binding &b : m_bindings) {
        if (b.control == control)
            setLocked(b, false);
    }
    std::erase_if(m_bindings, [control](const Binding &b) { return b.control == control || !b.control; });
}

QVariant DataControl::controlValue(const Binding &binding) const
{
    QWidget *w = binding.control;
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *check = qobject_cast<QCheckBox *>(w))
        return check->isChecked();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain->toPlainText();
    if (auto *rich = qobject_cast<QTextEdit *>(w))
        return rich->toPlainText();
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    return {};
}

void DataControl::setControlValue(Binding &binding, const QVariant &value)
{
    QWidget *w = binding.control;
    if (!w)
        return;
    const auto codec = m_codecs.constFind(binding.column.toLower());
    binding.rewrite = codec != m_codecs.constEnd() && codec->rewrite && codec->rewrite(value);
    const QString text =
        displayText(codec != m_codecs.constEnd() && codec->show ? codec->show(value) : value);
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        edit->setText(text);
        edit->setCursorPosition(0);
    } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
        if (combo->isEditable()) {
            combo->setEditText(text);
        } else {
            const int index = combo->findText(text, Qt::MatchFixedString);
            combo->setCurrentIndex(index);
        }
    } else if (auto *check = qobject_cast<QCheckBox *>(w)) {
        bool on = false;
        if (value.typeId() == QMetaType::QString)
            on = text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0 ||
                 text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
        else
            on = value.toBool();
        check->setChecked(on);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        plain->setPlainText(text);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        rich->setPlainText(text);
    } else if (auto *label = qobject_cast<QLabel *>(w)) {
        label->setText(text);
    }
    // Remember what the control holds now, in the control's own terms: a later difference is a change,
    // whether a person typed it or code set it.
    binding.loaded = controlValue(binding);
}

bool DataControl::hasChanges() const
{
    for (const Binding &b : m_bindings) {
        if (b.control && !isReadOnly(b.control) && controlValue(b) != b.loaded)
            return true;
    }
    return false;
}

void DataControl::loadControls()
{
    const bool current =
        m_recordset->isOpen() && (m_recordset->EditMode() == 2 || m_recordset->AbsolutePosition() >= 0);
    for (Binding &b : m_bindings) {
        if (!b.control)
            continue;
        QVariant value;
        if (current && m_recordset->hasField(b.column))
            value = m_recordset->Fields(b.column);
        setControlValue(b, value);
        // With no current row there is nothing to type into: what was typed would have no row to go to.
        setLocked(b, !current);
    }
}

void DataControl::UpdateControls()
{
    loadControls();
}

bool DataControl::saveChanges(int action, bool update)
{
    Q_UNUSED(action);
    Recordset *rs = m_recordset;
    std::vector<Binding *> changed;
    for (Binding &b : m_bindings) {
        if (b.control && !isReadOnly(b.control) && controlValue(b) != b.loaded)
            changed.push_back(&b);
    }
    if (changed.empty() && rs->EditMode() == 0)
        return true;
    for (Binding &b : m_bindings) {
        if (b.rewrite && b.control && !isReadOnly(b.control) && controlValue(b) == b.loaded)
            changed.push_back(&b);
    }
    auto valueOf = [this](const Binding &b) {
        QVariant value = controlValue(b);
        if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
            value = QVariant(); // an emptied box clears the column
        return value;
    };
    // A refused value is taken out and the rest of the row saved without it: one bad box never costs
    // the others. The refused box keeps its text as a pending change.
    std::vector<Binding *> refused;
    std::vector<StoreError> refusals;
    auto isRefused = [&](const Binding *b) {
        return std::find(refused.begin(), refused.end(), b) != refused.end();
    };
    for (;;) {
        if (rs->EditMode() == 0 && !rs->Edit()) {
            reportSaveFailure(rs->lastError());
            return false;
        }
        for (Binding *b : changed) {
            if (isRefused(b))
                continue;
            QVariant value = valueOf(*b);
            StoreError failure;
            if (!storedForm(b->column, &value, &failure)) {
                refused.push_back(b);
                refusals.push_back(failure);
            } else if (!rs->setField(b->column, value)) {
                refused.push_back(b);
                refusals.push_back(rs->lastError());
            }
        }
        if (!update) {
            for (Binding *b : changed) {
                if (!isRefused(b))
                    b->loaded = controlValue(*b);
            }
            for (const StoreError &e : refusals)
                raiseError(e);
            return refusals.empty();
        }
        if (rs->EditMode() == 1 && refused.size() == changed.size()) {
            rs->CancelUpdate();
            break;
        }
        if (rs->Update())
            break;
        const StoreError failure = rs->lastError();
        Binding *culprit = nullptr;
        for (Binding *b : changed) {
            if (!failure.column.isEmpty() && !isRefused(b) &&
                b->column.compare(failure.column, Qt::CaseInsensitive) == 0)
                culprit = b;
        }
        // A new row is stored whole or not at all; it stays on screen to be mended.
        if (!culprit || rs->EditMode() == 2) {
            if (rs->EditMode() == 1)
                rs->CancelUpdate();
            reportSaveFailure(failure);
            return false;
        }
        rs->CancelUpdate();
        refused.push_back(culprit);
        refusals.push_back(failure);
    }
    for (Binding *b : changed) {
        if (b->control && !isRefused(b))
            b->loaded = controlValue(*b);
        if (!isRefused(b))
            b->rewrite = false;
    }
    if (refused.size() < changed.size() || changed.empty()) {
        lockReported() = false;
        if (m_lockRetry)
            m_lockRetry->stop();
    }
    for (const StoreError &e : refusals)
        raiseError(e);
    return refusals.empty();
}

void DataControl::reportSaveFailure(const StoreError &error)
{
    if (error.number != Err::Locked) {
        raiseError(error);
        return;
    }
    // The file stays held: try again from the event loop, and say it once, not at every attempt.
    if (!m_lockRetry) {
        m_lockRetry = new QTimer(this);
        m_lockRetry->setInterval(LockRetryMs);
        connect(m_lockRetry, &QTimer::timeout, this, &DataControl::retryLockedSave);
    }
    m_lockRetry->start();
    if (lockReported()) {
        m_lastError = error;
        return;
    }
    StoreError plain = error;
    plain.text =
        QStringLiteral("Another program is holding the inventory file %1 (a second copy of Quorvex, a "
                       "backup tool or sqlite3, for instance), so the change could not be saved yet. "
                       "It stays on screen, and Quorvex saves it as soon as the file is free.")
            .arg(QFileInfo(m_databaseName).fileName());
    // Said once to the person; a control that keeps its failures quiet (the monitor) has not said it.
    lockReported() = raiseError(plain);
}

void DataControl::retryLockedSave()
{
    if (!m_recordset->isOpen() || (!hasChanges() && m_recordset->EditMode() == 0) || m_inSave) {
        m_lockRetry->stop();
        return;
    }
    m_inSave = true;
    const bool saved = saveChanges(Action::Update, true);
    m_inSave = false;
    if (saved || m_lastError.number != Err::Locked)
        m_lockRetry->stop();
}

bool DataControl::saveOnClose()
{
    if (!m_recordset->isOpen())
        return true;
    int action = Action::Close;
    int save = hasChanges() || m_recordset->EditMode() != 0 ? 1 : 0;
    emit Validate(&action, &save);
    if (!save || action == Action::Cancel)
        return true;
    m_inSave = true;
    const bool saved = saveChanges(Action::Close, true);
    m_inSave = false;
    return saved;
}

bool DataControl::saveAll()
{
    bool saved = true;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets) {
        if (auto *control = qobject_cast<DataControl *>(widget))
            saved = control->saveOnClose() && saved;
    }
    Database::checkpointAll();
    return saved;
}

bool DataControl::confirmDropUnsaved(QWidget *parent, const QString &question)
{
    const QString text = QStringLiteral("Some changes could not be saved (the message before this one says "
                                        "why); they are still on screen. ") +
                         question;
    return platform::Dialogs::message(parent, QStringLiteral("Quorvex"), text, QMessageBox::Question,
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) == QMessageBox::Yes;
}

void DataControl::setLocked(Binding &binding, bool locked)
{
    QWidget *w = binding.control;
    if (!w || binding.locked == locked || isReadOnly(w))
        return;
    auto readOnly = [&](auto *box) {
        if (locked)
            binding.wasReadOnly = box->isReadOnly();
        box->setReadOnly(locked || binding.wasReadOnly);
    };
    if (auto *edit = qobject_cast<QLineEdit *>(w)) {
        readOnly(edit);
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(w)) {
        readOnly(plain);
    } else if (auto *rich = qobject_cast<QTextEdit *>(w)) {
        readOnly(rich);
    } else {
        if (locked)
            binding.wasEnabled = w->isEnabled();
        w->setEnabled(!locked && binding.wasEnabled);
    }
    binding.locked = locked;
}

void DataControl::setFieldCodec(const QString &column, FieldCodec codec)
{
    m_codecs.insert(column.toLower(), std::move(codec));
}

bool DataControl::storedForm(const QString &column, QVariant *value, StoreError *failure) const
{
    const auto codec = m_codecs.constFind(column.toLower());
    if (codec == m_codecs.constEnd() || !codec->store)
        return true;
    QVariant stored;
    QString error;
    if (!codec->store(*value, &stored, &error)) {
        *failure = makeError(Err::InvalidOperation, error);
        return false;
    }
    *value = stored;
    return true;
}

bool DataControl::UpdateRecord()
{
    if (!m_recordset->isOpen())
        return true;
    int action = Action::Update;
    int save = hasChanges() ? 1 : 0;
    emit Validate(&action, &save);
    if (action == Action::Cancel)
        return false;
    if (!save)
        return true;
    // Save without running the cursor's own hooks a second time.
    m_inSave = true;
    const bool ok = saveChanges(Action::Update, true);
    m_inSave = false;
    return ok;
}

bool DataControl::beforeChange(int action)
{
    if (m_inSave)
        return true;
    int act = action;
    int save = hasChanges() ? 1 : 0;
    emit Validate(&act, &save);
    if (act == Action::Cancel)
        return false;
    if (action == Action::Delete) {
        // The row goes away: what was typed into it goes with it.
        for (Binding &b : m_bindings) {
            if (b.control)
                b.loaded = controlValue(b);
        }
        return true;
    }
    if (!save)
        return true;
    if (action == Action::Update) {
        // Code is saving the row itself: the changed boxes join what it set.
        saveChanges(action, false);
        return true;
    }
    // A refusal has reached the Error event; the row stays current with the refused text on screen.
    // A row that another cursor deleted can never take the edit, so the move goes on without it.
    return saveChanges(action, true) || m_moveOnRefusal || m_lastError.number == Err::RecordDeleted;
}

void DataControl::afterMove()
{
    loadControls();
    emit Reposition();
}

bool DataControl::raiseError(const StoreError &error)
{
    m_lastError = error;
    int response = 1;
    emit Error(error.number, &response);
    if (response == 0)
        return false;
    QString title = QGuiApplication::applicationDisplayName();
    if (title.isEmpty())
        title = QStringLiteral("Quorvex");
    platform::Dialogs::message(window(), title, error.text, QMessageBox::Warning);
    return true;
}

void DataControl::watchWindow()
{
    // The window that holds the control: a top-level window, or the MDI child it sits in.
    QWidget *top = parentWidget();
    while (top && !top->isWindow() && !top->inherits("QMdiSubWindow"))
        top = top->parentWidget();
    if (!top || top == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = top;
    top->installEventFilter(this);
}

bool DataControl::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::Close && event->isAccepted() &&
        m_recordset->isOpen()) {
        // What could not be saved stays in the open window unless the person lets it go.
        if (!saveOnClose() &&
            !confirmDropUnsaved(m_watchedWindow, QStringLiteral("Close the window anyway and lose them?"))) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DataControl::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchWindow();
    if (!m_opened)
        ensureOpen();
}

bool DataControl::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    return QWidget::event(event);
}

} // namespace store
