#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace tools {

// The addresses of a discovery sweep, as typed: networks (192.0.2.0/24), first-last ranges
// (192.0.2.10-192.0.2.20) and single addresses, separated by commas, semicolons or blanks. A network of
// /30 or wider leaves out its network and broadcast addresses, as they name no host. An address named
// twice is swept once, where it first appears.
struct AddressRange
{
    static constexpr qint64 MaxAddresses = 65536;

    QList<quint32> addresses; // host byte order, in the order typed
    QString problem;          // empty when the text is sound; otherwise one plain sentence

    static AddressRange parse(const QString &text);
};

// Dotted text of an address in host byte order.
QString addressText(quint32 address);
// An address typed as four decimal numbers of 0 to 255 and nothing else, in host byte order.
std::optional<quint32> parseAddress(QStringView text);

} // namespace tools
