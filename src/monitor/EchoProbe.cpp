#include "EchoProbe.h"

#include "platform/EchoService.h"

#include <QStringList>

namespace monitor {

namespace {

// One part of the dotted text as a number, reduced to its lowest 8 bits. Blanks around the number are
// allowed; a part that is not a number (empty, letters) counts as 0, so the text still converts to a
// defined value instead of an arbitrary one.
quint32 partByte(const QString &part)
{
    bool ok = false;
    const qlonglong value = part.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    return quint32(quint64(value) & 0xFF);
}

} // namespace

qint32 ConvertIPAddressToLong(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return 0;
    const quint32 value =
        partByte(parts[0]) | partByte(parts[1]) << 8 | partByte(parts[2]) << 16 | partByte(parts[3]) << 24;
    return qint32(value);
}

ProbeOutcome outcomeOf(const ProbeResult &result)
{
    if (result.replyCount == 0)
        return ProbeOutcome::NoReply;
    if (result.status != 0)
        return ProbeOutcome::ErrorReply;
    if (result.roundTripMs < 10)
        return ProbeOutcome::GoodFast;
    if (result.roundTripMs > 100)
        return ProbeOutcome::GoodSlow;
    return ProbeOutcome::GoodMiddle;
}

bool isDottedIPv4(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        const QString number = part.trimmed();
        if (number.isEmpty())
            return false;
        int value = 0;
        for (const QChar c : number) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            value = value * 10 + (c.unicode() - '0');
            if (value > 255) // leading zeros are allowed, a larger number is not
                return false;
        }
    }
    return true;
}

QString notAnAddressText(const QString &text)
{
    return QStringLiteral("\"%1\" is not an IPv4 address: type four numbers from 0 to 255 separated by dots "
                          "(host names are not looked up). Nothing was sent.")
        .arg(text);
}

namespace {

const QByteArray &echoPayload()
{
    static const QByteArray payload(EchoPayload, sizeof EchoPayload - 1); // 24 bytes, no terminator
    return payload;
}

} // namespace

QCoro::Task<ProbeResult> EchoProbe(QString address, int timeToLive)
{
    if (!isDottedIPv4(address))
        co_return ProbeResult{0, platform::IpStatus::BadDestination, 0};
    const qint32 value = ConvertIPAddressToLong(address);
    const platform::EchoReply reply = co_await platform::echoService().sendEchoAsync(
        quint32(value), timeToLive, echoPayload(), EchoTimeoutMs);
    co_return ProbeResult{reply.replyCount, reply.status, reply.roundTripMs};
}

QCoro::Task<ProbeResult> EchoProbeShared(QString address, int timeoutMs)
{
    if (!isDottedIPv4(address))
        co_return ProbeResult{0, platform::IpStatus::BadDestination, 0};
    const qint32 value = ConvertIPAddressToLong(address);
    const platform::EchoReply reply =
        co_await platform::echoService().sendEchoShared(quint32(value), 255, echoPayload(), timeoutMs);
    co_return ProbeResult{reply.replyCount, reply.status, reply.roundTripMs};
}

} // namespace monitor
