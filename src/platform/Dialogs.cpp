#include "Dialogs.h"

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QStyle>

namespace platform::Dialogs {

namespace {

struct Answer
{
    bool isButton = false;
    QMessageBox::StandardButton button = QMessageBox::Ok;
    QString text;
    bool accepted = true;
};

std::deque<Answer> &answers()
{
    static std::deque<Answer> queue;
    return queue;
}

bool &nonInteractive()
{
    static bool on = false;
    return on;
}

bool takeAnswer(Answer *answer)
{
    if (answers().empty())
        return false;
    *answer = answers().front();
    answers().pop_front();
    return true;
}

// Qt's own dialog, with icons and types from file names only (see plainFileIcons): a native dialog
// runs code of its own in this process that reads the files it lists. It first shows the root folder,
// which holds no inventory, so nothing is listed with the default icons before ours are in place.
QString runFileDialog(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                      QFileDialog::AcceptMode mode, const std::function<void(QFileDialog &)> &setUp)
{
    QFileDialog dialog(parent, title, QDir::rootPath(), filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setIconProvider(plainFileIcons());
    dialog.setDirectory(folder.isEmpty() ? QDir::currentPath() : folder);
    dialog.setHistory({});
    dialog.setAcceptMode(mode);
    setUp(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

} // namespace

std::deque<Shown> &shown()
{
    static std::deque<Shown> list;
    return list;
}

QMessageBox::StandardButton message(QWidget *parent, const QString &title, const QString &text,
                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton defaultButton)
{
    shown().push_back({Shown::Message, title, text});
    Answer answer;
    if (takeAnswer(&answer))
        return answer.isButton ? answer.button : QMessageBox::Ok;
    if (nonInteractive())
        return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
    QMessageBox box(icon, title, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool input(QWidget *parent, const QString &title, const QString &prompt, QString *text,
           const QString &defaultText)
{
    shown().push_back({Shown::Input, title, prompt});
    Answer answer;
    if (takeAnswer(&answer)) {
        *text = answer.accepted ? answer.text : QString();
        return answer.accepted;
    }
    if (nonInteractive()) {
        text->clear();
        return false;
    }
    bool ok = false;
    *text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, defaultText, &ok);
    return ok;
}

QString openFile(QWidget *parent, const QString &title, const QString &folder, const QString &filter,
                 const QString &selectedFilter)
{
    shown().push_back({Shown::OpenFile, title, folder, filter, selectedFilter});
    Answer answer;
    if (takeAnswer(&answer))
        return answer.accepted ? answer.text : QString();
    if (nonInteractive())
        return {};
    return runFileDialog(parent, title, folder, filter, QFileDialog::AcceptOpen, [&](QFileDialog &dialog) {
        dialog.setFileMode(QFileDialog::ExistingFile);
        if (!selectedFilter.isEmpty())
            dialog.selectNameFilter(selectedFilter);
    });
}

QString saveFile(QWidget *parent, const QString &title, const QString &name, const QString &filter)
{
    shown().push_back({Shown::SaveFile, title, name, filter, {}});
    Answer answer;
    if (takeAnswer(&answer))
        return answer.accepted ? answer.text : QString();
    if (nonInteractive())
        return {};
    return runFileDialog(parent, title, {}, filter, QFileDialog::AcceptSave, [&](QFileDialog &dialog) {
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.selectFile(name);
    });
}

void saveFileLater(QWidget *parent, const QString &title, const QString &name, const QString &filter,
                   std::function<void(const QString &file)> chosen)
{
    shown().push_back({Shown::SaveFile, title, name, filter, {}});
    Answer answer;
    if (takeAnswer(&answer)) {
        if (answer.accepted && !answer.text.isEmpty())
            chosen(answer.text);
        return;
    }
    if (nonInteractive())
        return;
    auto *dialog = new QFileDialog(parent, title, QDir::rootPath(), filter);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setIconProvider(plainFileIcons());
    dialog->setDirectory(QDir::currentPath());
    dialog->setHistory({});
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(name);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [chosen = std::move(chosen)](const QString &file) {
                         if (!file.isEmpty())
                             chosen(file);
                     });
    dialog->open();
}

void askLater(QWidget *parent, const QString &title, const QString &text,
              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
              std::function<void(QMessageBox::StandardButton button)> answered)
{
    shown().push_back({Shown::Message, title, text});
    Answer answer;
    if (takeAnswer(&answer)) {
        answered(answer.isButton ? answer.button : QMessageBox::Ok);
        return;
    }
    if (nonInteractive()) {
        answered(defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok);
        return;
    }
    auto *box = new QMessageBox(QMessageBox::Question, title, text, buttons, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    if (defaultButton != QMessageBox::NoButton)
        box->setDefaultButton(defaultButton);
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)](int) {
        answered(box->standardButton(box->clickedButton()));
    });
    box->open();
}

void queueButton(QMessageBox::StandardButton button)
{
    Answer answer;
    answer.isButton = true;
    answer.button = button;
    answers().push_back(answer);
}

void queueText(const QString &text, bool accepted)
{
    Answer answer;
    answer.text = text;
    answer.accepted = accepted;
    answers().push_back(answer);
}

void setNonInteractive(bool on)
{
    nonInteractive() = on;
}

void resetTestHooks()
{
    answers().clear();
    shown().clear();
}

namespace {

class PlainFileIconProvider final : public QAbstractFileIconProvider
{
public:
    QIcon icon(IconType type) const override
    {
        QStyle *style = QApplication::style();
        switch (type) {
        case Computer:
            return style->standardIcon(QStyle::SP_ComputerIcon);
        case Desktop:
            return style->standardIcon(QStyle::SP_DesktopIcon);
        case Trashcan:
            return style->standardIcon(QStyle::SP_TrashIcon);
        case Network:
            return style->standardIcon(QStyle::SP_DriveNetIcon);
        case Drive:
            return style->standardIcon(QStyle::SP_DriveHDIcon);
        case Folder:
            return style->standardIcon(QStyle::SP_DirIcon);
        case File:
            break;
        }
        return style->standardIcon(QStyle::SP_FileIcon);
    }
    QIcon icon(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return icon(Drive);
        return icon(info.isDir() ? Folder : File);
    }
    QString type(const QFileInfo &info) const override
    {
        if (info.isRoot())
            return QStringLiteral("Drive");
        if (info.isDir())
            return QStringLiteral("Folder");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    }
};

} // namespace

QAbstractFileIconProvider *plainFileIcons()
{
    static PlainFileIconProvider provider;
    return &provider;
}

QMessageBox *notice(QWidget *parent, const QString &title, const QString &text, QMessageBox::Icon icon)
{
    shown().push_back({Shown::Message, title, text});
    Answer answer;
    if (takeAnswer(&answer) || nonInteractive())
        return nullptr;
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowModality(Qt::NonModal);
    box->show();
    return box;
}

} // namespace platform::Dialogs
