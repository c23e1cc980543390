#include "NotifyEvent.h"

namespace monitor {

const QList<NotifyKind> &notifyKinds()
{
    static const QList<NotifyKind> kinds = {NotifyKind::Down,
                                            NotifyKind::Up,
                                            NotifyKind::Unreachable,
                                            NotifyKind::Flapping,
                                            NotifyKind::MaintenanceBegun,
                                            NotifyKind::MaintenanceEnded};
    return kinds;
}

QString notifyKindWord(NotifyKind kind)
{
    switch (kind) {
    case NotifyKind::Down:
        return QStringLiteral("down");
    case NotifyKind::Up:
        return QStringLiteral("up");
    case NotifyKind::Unreachable:
        return QStringLiteral("unreachable");
    case NotifyKind::Flapping:
        return QStringLiteral("flapping");
    case NotifyKind::MaintenanceBegun:
        return QStringLiteral("maintenance-begun");
    case NotifyKind::MaintenanceEnded:
        return QStringLiteral("maintenance-ended");
    }
    return {};
}

bool notifyKindFromWord(const QString &word, NotifyKind *kind)
{
    for (const NotifyKind k : notifyKinds()) {
        if (word.trimmed().compare(notifyKindWord(k), Qt::CaseInsensitive) == 0) {
            *kind = k;
            return true;
        }
    }
    return false;
}

QString notifyKindWords(int mask)
{
    QStringList words;
    for (const NotifyKind k : notifyKinds())
        if (mask & int(k))
            words << notifyKindWord(k);
    return words.join(QLatin1Char(','));
}

bool notifyKindMask(const QString &words, int *mask)
{
    int result = 0;
    for (const QString &word : words.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        NotifyKind kind;
        if (!notifyKindFromWord(word, &kind))
            return false;
        result |= int(kind);
    }
    *mask = result;
    return true;
}

QString notifyKindCaption(NotifyKind kind)
{
    switch (kind) {
    case NotifyKind::Down:
        return QStringLiteral("Device down");
    case NotifyKind::Up:
        return QStringLiteral("Device up again");
    case NotifyKind::Unreachable:
        return QStringLiteral("Unreachable (root cause)");
    case NotifyKind::Flapping:
        return QStringLiteral("Flapping");
    case NotifyKind::MaintenanceBegun:
        return QStringLiteral("Maintenance begun");
    case NotifyKind::MaintenanceEnded:
        return QStringLiteral("Maintenance ended");
    }
    return {};
}

QString NotifyEvent::summary() const
{
    const QString who = address.isEmpty() ? device : QStringLiteral("%1 (%2)").arg(device, address);
    QString text;
    switch (kind) {
    case NotifyKind::Down:
        text = QStringLiteral("%1 is %2").arg(who, status.isEmpty() ? QStringLiteral("Dead") : status);
        break;
    case NotifyKind::Up:
        text = QStringLiteral("%1 answers again").arg(who);
        break;
    case NotifyKind::Unreachable:
        text = cause.isEmpty() ? QStringLiteral("%1 is unreachable").arg(who)
                               : QStringLiteral("%1 is unreachable behind %2").arg(who, cause);
        break;
    case NotifyKind::Flapping:
        text = QStringLiteral("%1 is flapping").arg(who);
        break;
    case NotifyKind::MaintenanceBegun:
        text = QStringLiteral("maintenance of %1 has begun").arg(who);
        break;
    case NotifyKind::MaintenanceEnded:
        text = QStringLiteral("maintenance of %1 has ended").arg(who);
        break;
    }
    if (unreachableBehind > 0)
        text += QStringLiteral(", %1 unreachable behind it").arg(unreachableBehind);
    if (!message.isEmpty())
        text += QStringLiteral(": ") + message;
    return text;
}

QJsonObject NotifyEvent::toJson() const
{
    return {{QStringLiteral("kind"), notifyKindWord(kind)},
            {QStringLiteral("device"), device},
            {QStringLiteral("address"), address},
            {QStringLiteral("status"), status},
            {QStringLiteral("message"), message},
            {QStringLiteral("time"), time.toString(Qt::ISODateWithMs)},
            {QStringLiteral("cause"), cause},
            {QStringLiteral("behind"), unreachableBehind}};
}

NotifyEvent NotifyEvent::fromJson(const QJsonObject &object)
{
    NotifyEvent event;
    notifyKindFromWord(object.value(QStringLiteral("kind")).toString(), &event.kind);
    event.device = object.value(QStringLiteral("device")).toString();
    event.address = object.value(QStringLiteral("address")).toString();
    event.status = object.value(QStringLiteral("status")).toString();
    event.message = object.value(QStringLiteral("message")).toString();
    event.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    event.cause = object.value(QStringLiteral("cause")).toString();
    event.unreachableBehind = object.value(QStringLiteral("behind")).toInt();
    return event;
}

} // namespace monitor
