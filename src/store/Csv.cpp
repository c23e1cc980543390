#include "Csv.h"

#include <QByteArray>
#include <QStringDecoder>

namespace store::csv {

Reader::Reader(QStringView text, QChar delimiter) : m_text(text), m_delimiter(delimiter) {}

bool Reader::next(Record *record)
{
    const qsizetype size = m_text.size();
    const QChar quote = QLatin1Char('"');
    auto isLineEnd = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    // Steps over one line end (CR LF counts as one) and counts it.
    auto skipLineEnd = [&] {
        if (m_text[m_at] == QLatin1Char('\r') && m_at + 1 < size && m_text[m_at + 1] == QLatin1Char('\n'))
            ++m_at;
        ++m_at;
        ++m_line;
    };
    while (m_at < size && isLineEnd(m_text[m_at]))
        skipLineEnd();
    if (m_at >= size)
        return false;

    record->line = m_line;
    record->cells.clear();
    record->problem.clear();
    QString cell;
    for (;;) {
        cell.clear();
        if (m_at < size && m_text[m_at] == quote) {
            const int opened = m_line;
            ++m_at;
            bool closed = false;
            while (m_at < size) {
                const QChar c = m_text[m_at];
                if (c == quote) {
                    if (m_at + 1 < size && m_text[m_at + 1] == quote) {
                        cell += quote;
                        m_at += 2;
                        continue;
                    }
                    ++m_at;
                    closed = true;
                    break;
                }
                if (isLineEnd(c)) {
                    // Kept as written in the cell, counted as a line of the file.
                    const qsizetype from = m_at;
                    skipLineEnd();
                    cell += m_text.mid(from, m_at - from);
                    continue;
                }
                cell += c;
                ++m_at;
            }
            if (!closed && record->problem.isEmpty())
                record->problem =
                    opened == record->line
                        ? QStringLiteral("a quote opened on this line is never closed")
                        : QStringLiteral("a quote opened on line %1 is never closed").arg(opened);
            if (m_at < size && m_text[m_at] != m_delimiter && !isLineEnd(m_text[m_at])) {
                if (record->problem.isEmpty())
                    record->problem = QStringLiteral("text follows the closing quote of cell %1")
                                          .arg(record->cells.size() + 1);
                while (m_at < size && m_text[m_at] != m_delimiter && !isLineEnd(m_text[m_at]))
                    cell += m_text[m_at++];
            }
        } else {
            const qsizetype from = m_at;
            while (m_at < size && m_text[m_at] != m_delimiter && !isLineEnd(m_text[m_at]))
                ++m_at;
            cell = m_text.mid(from, m_at - from).toString();
        }
        record->cells << cell;
        if (m_at < size && m_text[m_at] == m_delimiter) {
            ++m_at;
            continue;
        }
        if (m_at < size)
            skipLineEnd();
        return true;
    }
}

QString decode(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

QChar guessDelimiter(QStringView text)
{
    int commas = 0, semicolons = 0, tabs = 0;
    bool quoted = false;
    for (QChar c : text) {
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('\n') || c == QLatin1Char('\r')))
            break;
        else if (!quoted) {
            commas += c == QLatin1Char(',');
            semicolons += c == QLatin1Char(';');
            tabs += c == QLatin1Char('\t');
        }
    }
    if (semicolons > commas && semicolons >= tabs)
        return QLatin1Char(';');
    if (tabs > commas)
        return QLatin1Char('\t');
    return QLatin1Char(',');
}

namespace {

bool isFormulaStart(QChar c)
{
    return c == QLatin1Char('=') || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('@') ||
           c == QLatin1Char('\t') || c == QLatin1Char('\r');
}

// Whether the text, after its leading apostrophes, begins with a formula character. Counting the
// apostrophes too keeps writeCell and restoreCell exact inverses: a value that already begins with an
// apostrophe and a formula character gets a second one.
bool formulaAfterApostrophes(const QString &text)
{
    qsizetype at = 0;
    while (at < text.size() && text[at] == QLatin1Char('\''))
        ++at;
    return at < text.size() && isFormulaStart(text[at]);
}

} // namespace

QString writeCell(const QString &value)
{
    QString cell = formulaAfterApostrophes(value) ? QLatin1Char('\'') + value : value;
    if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
        cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))) {
        cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        return QLatin1Char('"') + cell + QLatin1Char('"');
    }
    return cell;
}

QString writeRecord(const QStringList &cells)
{
    QString line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i)
            line += QLatin1Char(',');
        line += writeCell(cells[i]);
    }
    return line + QStringLiteral("\r\n");
}

QString restoreCell(const QString &cell)
{
    if (cell.startsWith(QLatin1Char('\'')) && formulaAfterApostrophes(cell))
        return cell.mid(1);
    return cell;
}

} // namespace store::csv
