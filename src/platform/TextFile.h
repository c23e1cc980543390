#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The program's own files (logs, settings exports) are single-byte text: Latin-1, with characters
// outside it written as '?', and CR LF after every line. They are written by bare name into the
// current working folder and replace what the file held.
// Returns false and sets `error` (a sentence for the user) when the file cannot be written, or when the
// name is an open inventory or one of its journal files (see InventoryFiles), which is left alone.
bool writeTextFile(const QString &name, const QStringList &lines, QString *error = nullptr);

// One quoted field as the program's logs write it: the text between double quotes, a double quote
// inside it doubled so that the field reads back as written.
QString quotedField(const QString &text);

// Bytes of a text in the single-byte code page (Latin-1; other characters become '?').
QByteArray toSingleByte(const QString &text);

} // namespace platform
