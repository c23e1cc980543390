#include "RecordCommands.h"

#include "platform/Dialogs.h"
#include "platform/TextFile.h"
#include "store/Schema.h"

#include <QLineEdit>
#include <QPointer>

namespace editors {

QString dialogTitle()
{
    return QStringLiteral("Quorvex");
}

bool addRow(QWidget *parent, store::Recordset *set, const QList<std::pair<QString, QVariant>> &values)
{
    // A refusal of AddNew comes from saving the fields pending in the current row: the data control has
    // already reported that.
    if (!set->AddNew())
        return false;
    for (const auto &[column, value] : values) {
        if (!set->setField(column, value))
            break;
    }
    if (set->lastError() || !set->Update()) {
        const store::StoreError error = set->lastError();
        set->CancelUpdate();
        platform::Dialogs::message(parent, dialogTitle(),
                                   QStringLiteral("The new row could not be saved: %1").arg(error.text),
                                   QMessageBox::Warning);
        return false;
    }
    return set->setBookmark(set->LastModified());
}

bool deleteCurrentRow(store::Recordset *set)
{
    if (!set->isOpen() || set->EOF() || set->BOF() || set->bookmark() == 0)
        return false;
    return set->Delete();
}

bool confirmAndDeleteCurrentRow(QWidget *parent, store::DataControl *control, const QString &what)
{
    const store::Recordset *set = control->recordset();
    if (!set->isOpen() || set->EOF() || set->BOF() || set->bookmark() == 0)
        return false;
    const QPointer<store::DataControl> guard(control);
    const store::Bookmark row = set->bookmark();
    const QMessageBox::StandardButton answer = platform::Dialogs::message(
        parent, dialogTitle(),
        QStringLiteral("Delete %1? It is removed from the inventory at once and cannot be brought back.")
            .arg(what),
        QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // The monitor and the other windows ran on while the question stood: the control may have gone,
    // refreshed or moved.
    if (answer != QMessageBox::Yes || !guard || !guard->recordset()->isOpen() ||
        guard->recordset()->bookmark() != row)
        return false;
    return deleteCurrentRow(guard->recordset());
}

QString currentRowNamed(store::DataControl *control, const QString &kind, const QString &nameColumn)
{
    const store::Recordset *rs = control->recordset();
    const QString text =
        rs->isOpen() && !rs->EOF() && !rs->BOF() ? rs->Fields(nameColumn).toString() : QString();
    return text.isEmpty() ? QStringLiteral("the %1 without a name").arg(kind)
                          : QStringLiteral("the %1 \"%2\"").arg(kind, text);
}

bool showSelection(store::DataControl *control, const store::Statement &statement)
{
    // A refused edit keeps the control where it is, the text on screen to be mended.
    if (control->hasChanges() && !control->UpdateRecord())
        return false;
    control->setRecordSource(statement);
    const QMetaObject::Connection quiet = QObject::connect(control, &store::DataControl::Error, control,
                                                           [](int, int *response) { *response = 0; });
    const bool refreshed = control->Refresh();
    QObject::disconnect(quiet);
    return refreshed;
}

namespace {

// Characters that turn the text around it (U+202E and its kin): a file name holding one reads
// differently from what it is.
bool isDirectionControl(char16_t c)
{
    return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || isDirectionControl(c);
}

} // namespace

bool domainFileName(QWidget *parent, const QString &domainName, QString *fileName)
{
    bool usable = domainName != QLatin1String("..");
    // The message shows the name with its control characters spelled out, so that it reads as it is.
    QString shown;
    for (QChar c : domainName) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || isControl(c.unicode()))
            usable = false;
        shown += isControl(c.unicode())
                     ? QStringLiteral("<U+%1>").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper()
                     : QString(c);
    }
    if (!usable) {
        platform::Dialogs::message(
            parent, dialogTitle(),
            QStringLiteral("The domain name \"%1\" cannot be used as a file name: it may not hold / or \\, "
                           "control characters or direction marks, nor be \"..\". Nothing was written.")
                .arg(shown),
            QMessageBox::Warning);
        return false;
    }
    *fileName = domainName + QStringLiteral(".ini");
    return true;
}

bool writeDomainNameFile(QWidget *parent, const QString &domainName)
{
    QString fileName;
    if (!domainFileName(parent, domainName, &fileName))
        return false;
    QString error;
    if (!platform::writeTextFile(fileName, {domainName}, &error)) {
        platform::Dialogs::message(parent, dialogTitle(), error, QMessageBox::Warning);
        return false;
    }
    return true;
}

bool takePath(QWidget *parent, QLineEdit *box, const QString &column, const QString &path)
{
    int limit = store::textWidth(QStringLiteral("DomainInfo"), column);
    if (box->maxLength() > 0 && (limit == 0 || box->maxLength() < limit))
        limit = box->maxLength();
    if (limit > 0 && path.size() > limit) {
        QString caption = box->accessibleName();
        if (caption.endsWith(QLatin1Char(':')))
            caption.chop(1);
        platform::Dialogs::message(
            parent, dialogTitle(),
            QStringLiteral("The path %1 is %2 characters long, and the %3 box holds at most %4 characters. "
                           "Nothing was changed: choose a file with a shorter path.")
                .arg(path)
                .arg(path.size())
                .arg(caption)
                .arg(limit),
            QMessageBox::Warning);
        return false;
    }
    box->setText(path);
    return true;
}

void browseInto(QWidget *parent, QLineEdit *box, const QString &column, const QString &filter,
                const QString &selectedFilter)
{
    const QString path = platform::Dialogs::openFile(parent, dialogTitle(), {}, filter, selectedFilter);
    if (!path.isEmpty())
        takePath(parent, box, column, path);
}

void browseForLogFile(QWidget *parent, QLineEdit *box)
{
    browseInto(parent, box, QStringLiteral("LogPath"),
               QStringLiteral("All Files (*);;Log Files (*.log);;Batch Files (*.bat)"),
               QStringLiteral("Log Files (*.log)"));
}

} // namespace editors
