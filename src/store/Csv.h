#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

class QByteArray;

// Comma-separated values as RFC 4180 describes them, for the device import and export.
namespace store::csv {

// One record of a file: its cells and the line it begins on (a quoted cell may run over several lines).
struct Record
{
    int line = 0;
    QStringList cells;
    QString problem; // why the record cannot be read; empty when it is sound
};

// Reads records one by one from text that the caller keeps alive. Line ends may be CR LF, LF or CR;
// empty lines are skipped.
class Reader
{
public:
    Reader(QStringView text, QChar delimiter);
    // The next record; false at the end.
    bool next(Record *record);

private:
    QStringView m_text;
    QChar m_delimiter;
    qsizetype m_at = 0;
    int m_line = 1;
};

// A file's bytes as text: UTF-8 (its byte-order mark dropped); bytes that are not UTF-8 are taken as
// Latin-1, as spreadsheets of older systems write them.
QString decode(const QByteArray &bytes);

// The delimiter of a file, judged from its first line: comma, semicolon or tab, whichever occurs most
// outside quotes (comma when none does).
QChar guessDelimiter(QStringView text);

// One cell as written: quoted when it holds the delimiter, a quote or a line end. A cell beginning
// with =, +, -, @, tab or CR (after any apostrophes) gets a leading apostrophe, so that a spreadsheet
// shows it as text instead of running it as a formula; restoreCell takes that apostrophe off again.
QString writeCell(const QString &value);
// A record as written: its cells joined by commas, ended by CR LF.
QString writeRecord(const QStringList &cells);
// A cell as read: the apostrophe writeCell put in front of a formula character is taken off.
QString restoreCell(const QString &cell);

} // namespace store::csv
