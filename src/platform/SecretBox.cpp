#include "SecretBox.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::SecretBox {

namespace {

constexpr size_t KeySize = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr size_t NonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr size_t TagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;

// The key of the configuration folder last used; a test (or a person) that points the folder
// elsewhere gets the key of that folder.
struct KeyCache
{
    QString path;
    std::array<unsigned char, KeySize> key{};
    bool loaded = false;
};

KeyCache &cache()
{
    static KeyCache c;
    return c;
}

QString systemError(const QString &what, int error)
{
    return QStringLiteral("%1 %2: %3").arg(what, keyPath(), QString::fromLocal8Bit(std::strerror(error)));
}

bool readKey(int fd, unsigned char *key, QString *error)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0) {
        *error = systemError(QStringLiteral("Cannot read the password key"), errno);
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_size != off_t(KeySize) || info.st_uid != geteuid()) {
        *error = QStringLiteral("The password key %1 is not a key file of this user.").arg(keyPath());
        return false;
    }
    // A key that others could read is closed to them at once.
    if ((info.st_mode & 077) != 0)
        fchmod(fd, 0600);
    size_t done = 0;
    while (done < KeySize) {
        const ssize_t n = ::read(fd, key + done, KeySize - done);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            *error = systemError(QStringLiteral("Cannot read the password key"), n < 0 ? errno : EIO);
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool writeAll(int fd, const unsigned char *data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return ::fsync(fd) == 0;
}

// Makes a new key file without ever showing a half-written one: the key is written to a private
// temporary file, which is then linked to its name (link never replaces a key made meanwhile).
bool createKey(const QByteArray &path, QString *error)
{
    QByteArray temp = path + ".XXXXXX";
    const int fd = ::mkstemp(temp.data()); // mode 0600
    if (fd < 0) {
        *error = systemError(QStringLiteral("Cannot create the password key"), errno);
        return false;
    }
    std::array<unsigned char, KeySize> key{};
    randombytes_buf(key.data(), key.size());
    const bool written = writeAll(fd, key.data(), key.size());
    sodium_memzero(key.data(), key.size());
    const int writeErrno = errno;
    ::close(fd);
    bool ok = written;
    if (!written)
        *error = systemError(QStringLiteral("Cannot write the password key"), writeErrno);
    else if (::link(temp.constData(), path.constData()) != 0 && errno != EEXIST) {
        *error = systemError(QStringLiteral("Cannot create the password key"), errno);
        ok = false;
    }
    ::unlink(temp.constData());
    return ok;
}

const unsigned char *key(QString *error)
{
    static const bool ready = sodium_init() >= 0;
    if (!ready) {
        *error = QStringLiteral("The cipher library could not start.");
        return nullptr;
    }
    KeyCache &c = cache();
    const QString path = keyPath();
    if (c.loaded && c.path == path)
        return c.key.data();
    c.loaded = false;

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(QFileInfo(folder).absolutePath()) ||
        (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)) {
        *error = systemError(QStringLiteral("Cannot create the folder of the password key"), errno);
        return nullptr;
    }
    const QByteArray name = QFile::encodeName(path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            const bool ok = readKey(fd, c.key.data(), error);
            ::close(fd);
            if (!ok)
                return nullptr;
            c.path = path;
            c.loaded = true;
            return c.key.data();
        }
        if (errno != ENOENT || attempt > 0) {
            *error = systemError(QStringLiteral("Cannot read the password key"), errno);
            return nullptr;
        }
        if (!createKey(name, error))
            return nullptr;
    }
    return nullptr;
}

} // namespace

QString keyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quorvex/inventory.key");
}

qsizetype sealableBytes(qsizetype storedWidth)
{
    // The prefix, then base64 (four characters for every three bytes, the last group padded) of the
    // nonce, the message and the tag.
    const qsizetype groups = (storedWidth - qsizetype(std::strlen(SealedPrefix))) / 4;
    return std::max<qsizetype>(0, groups * 3 - qsizetype(NonceSize + TagSize));
}

bool isSealed(const QString &stored)
{
    return stored.startsWith(QLatin1String(SealedPrefix));
}

bool seal(const QString &plain, const QString &purpose, QString *sealed, QString *error)
{
    QString failure;
    const unsigned char *k = key(&failure);
    if (!k) {
        if (error)
            *error = failure;
        return false;
    }
    const QByteArray message = plain.toUtf8();
    const QByteArray ad = purpose.toUtf8();
    QByteArray box(qsizetype(NonceSize + size_t(message.size()) + TagSize), Qt::Uninitialized);
    auto *nonce = reinterpret_cast<unsigned char *>(box.data());
    randombytes_buf(nonce, NonceSize);
    unsigned long long length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(
        nonce + NonceSize, &length, reinterpret_cast<const unsigned char *>(message.constData()),
        size_t(message.size()), reinterpret_cast<const unsigned char *>(ad.constData()), size_t(ad.size()),
        nullptr, nonce, k);
    *sealed = QLatin1String(SealedPrefix) + QString::fromLatin1(box.toBase64());
    return true;
}

Opened open(const QString &stored, const QString &purpose, QString *text)
{
    text->clear();
    if (!isSealed(stored)) {
        *text = stored;
        return Opened::Plain;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(std::strlen(SealedPrefix))).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || size_t(decoded.decoded.size()) < NonceSize + TagSize)
        return Opened::Unreadable;
    QString failure;
    const unsigned char *k = key(&failure);
    if (!k)
        return Opened::Unreadable;
    const QByteArray &box = decoded.decoded;
    const QByteArray ad = purpose.toUtf8();
    QByteArray message(box.size() - qsizetype(NonceSize + TagSize), Qt::Uninitialized);
    unsigned long long length = 0;
    const auto *nonce = reinterpret_cast<const unsigned char *>(box.constData());
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char *>(message.data()), &length,
                                                   nullptr, nonce + NonceSize, size_t(box.size()) - NonceSize,
                                                   reinterpret_cast<const unsigned char *>(ad.constData()),
                                                   size_t(ad.size()), nonce, k) != 0)
        return Opened::Unreadable;
    *text = QString::fromUtf8(message.constData(), qsizetype(length));
    sodium_memzero(message.data(), size_t(message.size()));
    return Opened::Opened;
}

} // namespace platform::SecretBox
