#pragma once

#include <QComboBox>
#include <QListWidget>

// The local file system lists of the FTP windows: the file systems a user picks from, the folders of
// one folder, and the files of one folder. Paths are written with "/".
namespace tools {

// The root, the home folder and mounted media.
class DriveList final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DriveList)

public:
    explicit DriveList(QWidget *parent = nullptr);
    QString drive() const { return currentData().toString(); }
};

// The folders inside one folder, below a line that names the folder itself and a ".." line to go up.
// Activating a line (double-click, Enter) moves into that folder and raises pathChanged.
class FolderList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FolderList)

public:
    explicit FolderList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);

signals:
    void pathChanged(const QString &path);

private:
    QString m_path;
};

// The files of one folder.
class FileList final : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileList)

public:
    explicit FileList(QWidget *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);

private:
    QString m_path;
};

// A list whose entry chosen through assistive technology (selected without a click) becomes its
// current entry, as a mouse click makes it.
void followSelection(QListWidget *list);

} // namespace tools
