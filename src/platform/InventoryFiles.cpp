#include "InventoryFiles.h"

#include <climits>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform::InventoryFiles {

namespace {

const char *const JournalSuffixes[] = {"-wal", "-shm", "-journal"};

struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
    bool operator==(const Identity &other) const
    {
        return known && other.known && device == other.device && inode == other.inode;
    }
};

Identity identityOf(const QString &path)
{
    struct stat status
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return {status.st_dev, status.st_ino, true};
}

struct OpenInventory
{
    QString path;
    QString name;    // the file name alone: the journals are named after it
    Identity file;   // as opened: a file later put in its place under the name is another file
    Identity folder; // the folder it lies in
    int count = 0;
};

QList<OpenInventory> &openInventories()
{
    static QList<OpenInventory> list;
    return list;
}

// A path split at its last "/": the folder ("." for a bare name) and the name.
std::pair<QByteArray, QByteArray> split(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), path};
    return {slash == 0 ? QByteArrayLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

// The path that `path` names once its symbolic links are followed, also when the last link points at
// a file that does not exist (yet). The text is not tidied: "dir/../x" means what the kernel makes of
// it when "dir" is itself a link.
QByteArray followLinks(const QByteArray &path)
{
    QByteArray current = path;
    for (int depth = 0; depth < 40; ++depth) {
        struct stat status
        {
        };
        if (::lstat(current.constData(), &status) != 0 || !S_ISLNK(status.st_mode))
            break;
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (length <= 0 || length >= target.size())
            break;
        target.truncate(length);
        current = target.startsWith('/') ? target : split(current).first + '/' + target;
    }
    return current;
}

} // namespace

void opened(const QString &path)
{
    const QFileInfo info(path);
    const QString absolute = info.absoluteFilePath();
    for (OpenInventory &known : openInventories()) {
        if (known.path == absolute) {
            ++known.count;
            return;
        }
    }
    openInventories().append(
        {absolute, info.fileName(), identityOf(absolute), identityOf(info.absolutePath()), 1});
}

void closed(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QList<OpenInventory> &list = openInventories();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].path == absolute && --list[i].count <= 0) {
            list.removeAt(i);
            return;
        }
    }
}

Match match(const QString &path)
{
    if (path.isEmpty() || openInventories().isEmpty())
        return {};
    const QByteArray target = followLinks(QFile::encodeName(path));
    const auto [folderPath, nameBytes] = split(target);
    const Identity file = identityOf(QFile::decodeName(target));
    const Identity folder = identityOf(QFile::decodeName(folderPath));
    const QString name = QFile::decodeName(nameBytes);
    for (const OpenInventory &open : std::as_const(openInventories())) {
        // The same file by device and inode: any name, any link, hard links too.
        if (file == open.file || file == identityOf(open.path))
            return {Kind::Inventory, open.path};
        for (const char *suffix : JournalSuffixes) {
            if (file == identityOf(open.path + QLatin1String(suffix)))
                return {Kind::Journal, open.path};
        }
        // A name in the inventory's folder: the inventory itself after a replacement, or a journal file
        // that SQLite has not made yet (or has removed for now) but will open under that name.
        if (folder == open.folder) {
            if (name == open.name)
                return {Kind::Inventory, open.path};
            for (const char *suffix : JournalSuffixes) {
                if (name == open.name + QLatin1String(suffix))
                    return {Kind::Journal, open.path};
            }
        }
    }
    return {};
}

QString refusal(const QString &path)
{
    const Match found = match(path);
    if (!found)
        return {};
    const QString shown = QDir::toNativeSeparators(path);
    const QString inventory = QDir::toNativeSeparators(found.inventory);
    const QString same = QFileInfo(path).absoluteFilePath() == found.inventory
                             ? QString()
                             : QStringLiteral(" (%1)").arg(inventory);
    return found.kind == Kind::Inventory
               ? QStringLiteral("%1 is the inventory that Quorvex has open%2; only its database engine may "
                                "open it.")
                     .arg(shown, same)
               : QStringLiteral("%1 is a journal file of the inventory %2 that Quorvex has open; only its "
                                "database engine may open it.")
                     .arg(shown, inventory);
}

} // namespace platform::InventoryFiles
