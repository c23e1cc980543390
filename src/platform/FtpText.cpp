#include "FtpText.h"

#include <limits>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <utility>

namespace platform::ftp {

namespace {

std::optional<quint16> portNumber(const QString &text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    if (!ok || port == 0 || port > 65535 || text.startsWith(QLatin1Char('+')))
        return std::nullopt;
    return static_cast<quint16>(port);
}

bool isSelfOrParent(const QString &name)
{
    return name == QLatin1String(".") || name == QLatin1String("..");
}

} // namespace

Address parseAddress(const QString &text)
{
    Address address;
    QString rest = text.trimmed();
    const QString scheme = QStringLiteral("ftp://");
    const bool isUrl = rest.startsWith(scheme, Qt::CaseInsensitive);
    if (isUrl)
        rest = rest.mid(scheme.size());
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    QString authority = slash < 0 ? rest : rest.left(slash);
    address.path = slash < 0 ? QString() : rest.mid(slash);
    if (isUrl) {
        const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
        if (at >= 0) {
            const QString userInfo = authority.left(at);
            authority = authority.mid(at + 1);
            const qsizetype colon = userInfo.indexOf(QLatin1Char(':'));
            address.user = QUrl::fromPercentEncoding(userInfo.left(colon).toUtf8());
            if (colon >= 0)
                address.password = QUrl::fromPercentEncoding(userInfo.mid(colon + 1).toUtf8());
        }
    }
    QString portText;
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return address;
        address.host = authority.mid(1, close - 1);
        const QString after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':')))
                return address;
            portText = after.mid(1);
        }
    } else if (authority.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        address.host = authority.left(colon);
        portText = authority.mid(colon + 1);
    } else {
        address.host = authority; // a name, an IPv4 address or a bare IPv6 address
    }
    if (!portText.isNull()) {
        const auto port = portNumber(portText);
        if (!port)
            return address;
        address.port = *port;
    }
    address.valid = !address.host.isEmpty() && !address.host.contains(QLatin1Char(' '));
    return address;
}

QString addressWithoutPassword(const QString &text)
{
    const QString scheme = QStringLiteral("ftp://");
    const qsizetype start = text.indexOf(scheme, 0, Qt::CaseInsensitive);
    if (start < 0 || !text.left(start).trimmed().isEmpty())
        return text;
    const qsizetype authorityStart = start + scheme.size();
    const qsizetype slash = text.indexOf(QLatin1Char('/'), authorityStart);
    const qsizetype authorityEnd = slash < 0 ? text.size() : slash;
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (at < authorityStart)
        return text;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), authorityStart);
    if (colon < 0 || colon > at)
        return text;
    return text.left(colon) + text.mid(at);
}

QString remotePathOf(const QString &addressPath)
{
    return addressPath.startsWith(QLatin1String("//")) ? addressPath.mid(1) : addressPath;
}

std::optional<Reply> ReplyReader::addLine(const QString &line)
{
    const bool hasCode = line.size() >= 3 && line[0].isDigit() && line[1].isDigit() && line[2].isDigit();
    const QChar separator = line.size() > 3 ? line[3] : QLatin1Char(' ');
    if (m_lines.isEmpty()) {
        if (!hasCode)
            return std::nullopt; // noise before a reply
        m_code = line.left(3).toInt();
        m_lines << line.mid(4);
        m_size = line.size();
        if (separator == QLatin1Char('-'))
            return std::nullopt;
    } else if (hasCode && line.left(3).toInt() == m_code && separator == QLatin1Char(' ')) {
        m_lines << line.mid(4);
    } else {
        m_lines << line; // inner line of a multi-line reply
        m_size += line.size() + 2;
        return std::nullopt;
    }
    Reply reply{m_code, m_lines.join(QStringLiteral("\r\n"))};
    m_lines.clear();
    m_code = 0;
    m_size = 0;
    return reply;
}

std::optional<QString> pathOf257(const QString &text)
{
    const qsizetype open = text.indexOf(QLatin1Char('"'));
    if (open < 0)
        return std::nullopt;
    QString path;
    for (qsizetype n = open + 1; n < text.size(); ++n) {
        if (text[n] != QLatin1Char('"')) {
            path += text[n];
            continue;
        }
        if (n + 1 < text.size() && text[n + 1] == QLatin1Char('"')) {
            path += QLatin1Char('"');
            ++n;
            continue;
        }
        return path;
    }
    return std::nullopt;
}

std::optional<quint16> portOf229(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("\\((.)\\1\\1(\\d+)\\1\\)"));
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? portNumber(match.captured(2)) : std::nullopt;
}

std::optional<quint16> portOf227(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3}),(\\d{1,3})"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int high = match.captured(5).toInt();
    const int low = match.captured(6).toInt();
    if (high > 255 || low > 255)
        return std::nullopt;
    return portNumber(QString::number(high * 256 + low));
}

QString decodeName(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

namespace {

std::optional<QString> nameFromMlsdLine(const QByteArray &line)
{
    const qsizetype space = line.indexOf(' ');
    if (space < 0)
        return std::nullopt;
    const QString name = decodeName(line.mid(space + 1));
    QString type;
    for (const QByteArray &fact : line.left(space).split(';')) {
        if (fact.toLower().startsWith("type="))
            type = QString::fromLatin1(fact.mid(5)).toLower();
    }
    if (type == QLatin1String("cdir") || type == QLatin1String("pdir") || name.isEmpty() ||
        isSelfOrParent(name))
        return std::nullopt;
    return type == QLatin1String("dir") ? name + QLatin1Char('/') : name;
}

std::optional<QString> nameFromListLine(const QByteArray &line)
{
    // Unix: type and permissions, links, owner, [group,] size, then the date as "Mon dd hh:mm" or
    // "Mon dd yyyy", one space, and the name (which may itself hold spaces).
    static const QRegularExpression unixLine(
        QStringLiteral(
            "^([-dlbcpsD])\\S*\\s+.*?\\s(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)\\s+\\d{1,2}\\s+"
            "(?:\\d{1,2}:\\d{2}|\\d{4}) (.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    // DOS: "01-31-24  09:15PM       <DIR>          name" or a size in place of <DIR>.
    static const QRegularExpression dosLine(QStringLiteral(
        "^\\d{1,2}-\\d{1,2}-\\d{2,4}\\s+\\d{1,2}:\\d{2}(?:[AaPp][Mm])?\\s+(<DIR>|\\d+)\\s+(.+)$"));
    const QString text = decodeName(line);
    if (const QRegularExpressionMatch match = unixLine.match(text); match.hasMatch()) {
        const QChar type = match.captured(1)[0].toLower();
        QString name = match.captured(3);
        if (type == QLatin1Char('l')) {
            const qsizetype arrow = name.indexOf(QLatin1String(" -> "));
            if (arrow > 0)
                name.truncate(arrow);
        }
        if (isSelfOrParent(name))
            return std::nullopt;
        return type == QLatin1Char('d') ? name + QLatin1Char('/') : name;
    }
    if (const QRegularExpressionMatch dos = dosLine.match(text); dos.hasMatch()) {
        const QString name = dos.captured(2);
        if (isSelfOrParent(name))
            return std::nullopt;
        return dos.captured(1) == QLatin1String("<DIR>") ? name + QLatin1Char('/') : name;
    }
    return std::nullopt; // "total 12", notes of the server: no entry
}

std::optional<QString> nameFromNlstLine(const QByteArray &line)
{
    const QString name = decodeName(line);
    if (isSelfOrParent(name))
        return std::nullopt;
    return name;
}

QStringList namesOf(ListingReader::Form form, const QByteArray &listing)
{
    ListingReader reader(form, std::numeric_limits<qsizetype>::max(), std::numeric_limits<qint64>::max());
    reader.add(listing);
    reader.finish();
    return reader.names();
}

} // namespace

QStringList namesFromMlsd(const QByteArray &listing)
{
    return namesOf(ListingReader::Mlsd, listing);
}

QStringList namesFromList(const QByteArray &listing)
{
    return namesOf(ListingReader::List, listing);
}

QStringList namesFromNlst(const QByteArray &listing)
{
    return namesOf(ListingReader::Nlst, listing);
}

ListingReader::ListingReader(Form form, qsizetype maxEntries, qint64 maxBytes)
    : m_form(form), m_maxEntries(maxEntries), m_maxBytes(maxBytes)
{
}

void ListingReader::add(const QByteArray &bytes)
{
    if (m_full)
        return;
    QByteArrayView piece(bytes);
    const bool overLimit = piece.size() > m_maxBytes - m_bytes;
    if (overLimit)
        piece = piece.first(m_maxBytes - m_bytes);
    m_bytes += piece.size();
    for (qsizetype start = 0; start < piece.size() && !m_full;) {
        const qsizetype end = piece.indexOf('\n', start);
        const QByteArrayView part = piece.sliced(start, (end < 0 ? piece.size() : end) - start);
        if (!m_longLine) {
            if (m_partial.size() + part.size() > MaxLine + 1) { // the line and its CR
                m_longLine = m_cut = true;
                m_partial.clear();
            } else {
                m_partial += part;
            }
        }
        if (end < 0)
            break;
        if (!m_longLine)
            addLine(std::exchange(m_partial, {}));
        m_longLine = false;
        start = end + 1;
    }
    if (overLimit) {
        m_full = m_cut = true;
        m_partial.clear(); // the line that the limit cut is no entry
    }
}

void ListingReader::finish()
{
    if (!m_longLine && !m_full)
        addLine(std::exchange(m_partial, {}));
    m_partial.clear();
}

void ListingReader::addLine(QByteArray line)
{
    if (m_full)
        return;
    if (line.endsWith('\r'))
        line.chop(1);
    if (line.isEmpty())
        return;
    const std::optional<QString> name = m_form == Mlsd   ? nameFromMlsdLine(line)
                                        : m_form == List ? nameFromListLine(line)
                                                         : nameFromNlstLine(line);
    if (!name)
        return;
    if (m_names.size() >= m_maxEntries) {
        m_full = m_cut = true;
        return;
    }
    m_names << *name;
}

} // namespace platform::ftp
