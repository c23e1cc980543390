#include "AddressRange.h"

#include <optional>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace tools {

// No blanks, no octal or hexadecimal forms, no shortened forms such as 10.1.
std::optional<quint32> parseAddress(QStringView text)
{
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return std::nullopt;
    quint32 address = 0;
    for (QStringView part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return std::nullopt;
        for (QChar ch : part) {
            if (ch < u'0' || ch > u'9')
                return std::nullopt;
        }
        const uint value = part.toUInt();
        if (value > 255)
            return std::nullopt;
        address = (address << 8) | value;
    }
    return address;
}

namespace {

// 65,536: with thousands separated, whatever the user's locale.
QString grouped(qint64 number)
{
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(number);
}

QString tooMany(qint64 count)
{
    return QStringLiteral("The range holds %1 addresses; discovery sweeps at most %2 at a time.")
        .arg(grouped(count), grouped(AddressRange::MaxAddresses));
}

QString notUnderstood(const QString &item)
{
    return QStringLiteral("\"%1\" is not an address, a range (first-last) or a network (address/bits).")
        .arg(item);
}

} // namespace

QString addressText(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg(address & 0xFF);
}

AddressRange AddressRange::parse(const QString &text)
{
    AddressRange result;
    struct Span
    {
        quint32 first;
        quint32 last;
    };
    QList<Span> spans;
    qint64 count = 0;
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    const QStringList items = text.split(separators, Qt::SkipEmptyParts);
    if (items.isEmpty()) {
        result.problem =
            QStringLiteral("Type the addresses to sweep: a network such as 192.0.2.0/24, a range "
                           "such as 192.0.2.10-192.0.2.20, or a list of addresses.");
        return result;
    }
    for (const QString &item : items) {
        Span span{};
        const qsizetype slash = item.indexOf(u'/');
        // A first-last range may be typed with a hyphen or an en dash.
        qsizetype dash = item.indexOf(u'-');
        if (dash < 0)
            dash = item.indexOf(QChar(0x2013));
        if (slash >= 0) {
            const auto base = parseAddress(QStringView(item).left(slash));
            const QStringView bitsText = QStringView(item).mid(slash + 1);
            bool numeric = !bitsText.isEmpty() && bitsText.size() <= 2;
            for (QChar ch : bitsText)
                numeric = numeric && ch >= u'0' && ch <= u'9';
            const int bits = numeric ? bitsText.toInt() : -1;
            if (!base || bits < 0 || bits > 32) {
                result.problem = notUnderstood(item);
                return result;
            }
            const quint32 mask = bits == 0 ? 0 : ~quint32(0) << (32 - bits);
            span = {*base & mask, (*base & mask) | ~mask};
            if (bits <= 30) { // the network and broadcast addresses name no host
                ++span.first;
                --span.last;
            }
        } else if (dash >= 0) {
            const auto first = parseAddress(QStringView(item).left(dash));
            const auto last = parseAddress(QStringView(item).mid(dash + 1));
            if (!first || !last) {
                result.problem = notUnderstood(item);
                return result;
            }
            if (*last < *first) {
                result.problem =
                    QStringLiteral("The range \"%1\" ends before it begins: put the lower address first.")
                        .arg(item);
                return result;
            }
            span = {*first, *last};
        } else {
            const auto single = parseAddress(item);
            if (!single) {
                result.problem = notUnderstood(item);
                return result;
            }
            span = {*single, *single};
        }
        count += qint64(span.last) - qint64(span.first) + 1;
        spans.append(span);
    }
    // Counted before any address is listed: a /8 is refused, not built.
    if (count > MaxAddresses) {
        result.problem = tooMany(count);
        return result;
    }
    QSet<quint32> seen;
    seen.reserve(count);
    result.addresses.reserve(count);
    for (const Span &span : std::as_const(spans)) {
        for (quint64 address = span.first; address <= span.last; ++address) {
            if (!seen.contains(quint32(address))) {
                seen.insert(quint32(address));
                result.addresses.append(quint32(address));
            }
        }
    }
    return result;
}

} // namespace tools
