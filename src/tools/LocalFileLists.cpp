#include "LocalFileLists.h"

#include <QDir>
#include <QStorageInfo>

namespace tools {

namespace {

constexpr int PathRole = Qt::UserRole;

} // namespace

void followSelection(QListWidget *list)
{
    QObject::connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, list,
                     [list](const QItemSelection &selected) {
                         if (selected.indexes().isEmpty())
                             return;
                         const QModelIndex index = selected.indexes().constFirst();
                         if (list->currentIndex() != index)
                             list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
                     });
}

DriveList::DriveList(QWidget *parent) : QComboBox(parent)
{
    addItem(QStringLiteral("/"), QStringLiteral("/"));
    const QString home = QDir::homePath();
    if (home != QLatin1String("/"))
        addItem(home, home);
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        const bool media = root.startsWith(QLatin1String("/media/")) ||
                           root.startsWith(QLatin1String("/mnt/")) ||
                           root.startsWith(QLatin1String("/run/media/"));
        if (media && volume.isReady() && findData(root) < 0)
            addItem(root, root);
    }
}

FolderList::FolderList(QWidget *parent) : QListWidget(parent)
{
    followSelection(this);
    connect(this, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        const QString target = item->data(PathRole).toString();
        if (target.isEmpty() || target == m_path)
            return;
        setPath(target);
        emit pathChanged(m_path);
    });
}

void FolderList::setPath(const QString &path)
{
    const QDir dir(path);
    m_path = QDir::cleanPath(dir.absolutePath());
    clear();
    auto *here = new QListWidgetItem(m_path, this);
    here->setData(PathRole, m_path);
    if (!dir.isRoot()) {
        auto *up = new QListWidgetItem(QStringLiteral(".."), this);
        up->setData(PathRole, QDir::cleanPath(m_path + QStringLiteral("/..")));
    }
    for (const QString &name :
         dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase)) {
        auto *item = new QListWidgetItem(QStringLiteral("    ") + name + QLatin1Char('/'), this);
        item->setData(PathRole, dir.filePath(name));
    }
    setCurrentRow(0);
    setAccessibleDescription(m_path);
}

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    followSelection(this);
}

void FileList::setPath(const QString &path)
{
    m_path = QDir::cleanPath(QDir(path).absolutePath());
    clear();
    addItems(QDir(m_path).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
    setAccessibleDescription(m_path);
}

} // namespace tools
