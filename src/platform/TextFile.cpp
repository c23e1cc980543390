#include "TextFile.h"

#include "InventoryFiles.h"

#include <QSaveFile>

namespace platform {

QByteArray toSingleByte(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar c : text)
        bytes.append(c.unicode() <= 0xFF ? char(c.unicode()) : '?');
    return bytes;
}

QString quotedField(const QString &text)
{
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

bool writeTextFile(const QString &name, const QStringList &lines, QString *error)
{
    // A name in the working folder may be a link to the inventory: QSaveFile would put this text in its
    // place, and writing it directly would drop the inventory's locks.
    if (const QString why = InventoryFiles::refusal(name); !why.isEmpty()) {
        if (error)
            *error = QStringLiteral("Could not write the file %1: %2 Nothing was written.").arg(name, why);
        return false;
    }
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += toSingleByte(line) + "\r\n";
    // QSaveFile: a failed write leaves the previous file as it was instead of a half-written one.
    QSaveFile file(name);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = QStringLiteral("Could not write the file %1: %2").arg(name, file.errorString());
        return false;
    }
    return true;
}

} // namespace platform
