#include "HistoryApi.h"

#include "DeviceBoard.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

using store::HistoryStore;

namespace probe {

namespace {

QJsonValue isoTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QJsonValue milliseconds(qint32 ms)
{
    return ms >= 0 ? QJsonValue(ms) : QJsonValue();
}

QString stateName(HistoryStore::State state)
{
    return HistoryStore::stateWord(state).toLower();
}

QJsonObject figuresObject(const HistoryStore::Figures &f)
{
    return {
        {QStringLiteral("start"), isoTime(f.start)},
        {QStringLiteral("end"), isoTime(f.end)},
        {QStringLiteral("probes"), f.count},
        {QStringLiteral("lost"), f.lost},
        {QStringLiteral("slow"), f.slow},
        {QStringLiteral("min_ms"), milliseconds(f.minMs)},
        {QStringLiteral("median_ms"), milliseconds(f.medianMs)},
        {QStringLiteral("max_ms"), milliseconds(f.maxMs)},
    };
}

ApiAnswer failed(int status, const QString &message)
{
    return {status, apiError(message)};
}

struct Found
{
    qint64 id = 0;
    QString name;
    QString address;
};

// The device a query names: first the board's (by number, then by name or address), then one that only
// the history still knows.
std::optional<Found> findDevice(const QString &given, const HistoryStore *store, const DeviceBoard &board)
{
    bool numeric = false;
    const qint64 id = given.toLongLong(&numeric);
    for (const DeviceBoard::Device &device : board.devices())
        if (numeric && device.id == id)
            return Found{device.id, device.name, device.address};
    for (const DeviceBoard::Device &device : board.devices())
        if (device.address == given || device.name.compare(given, Qt::CaseInsensitive) == 0)
            return Found{device.id, device.name, device.address};
    if (!store)
        return std::nullopt;
    std::optional<HistoryStore::Device> known = numeric ? store->device(id) : std::nullopt;
    if (!known)
        known = store->findDevice(given);
    if (!known)
        return std::nullopt;
    return Found{known->id, known->name, known->address};
}

} // namespace

std::optional<qint64> parseApiTime(const QString &text)
{
    static const QRegularExpression seconds(QStringLiteral("^\\d{1,12}(\\.\\d{1,3})?$"));
    if (seconds.match(text).hasMatch())
        return qint64(text.toDouble() * 1000.0 + 0.5);
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid() || text.size() < 10)
        return std::nullopt;
    if (time.timeSpec() == Qt::LocalTime)
        time.setTimeSpec(Qt::UTC); // a time without an offset is read as UTC, whatever the probe's zone
    return time.toMSecsSinceEpoch();
}

QByteArray apiError(const QString &message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), message}}).toJson(QJsonDocument::Compact);
}

ApiAnswer historyAnswer(const HistoryStore *store, const DeviceBoard &board, const QUrlQuery &query,
                        qint64 now)
{
    static const QSet<QString> known = {QStringLiteral("device"), QStringLiteral("since"),
                                        QStringLiteral("until"), QStringLiteral("resolution"),
                                        QStringLiteral("step")};
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (!known.contains(key))
            return failed(400, QStringLiteral("unknown parameter \"%1\"").arg(key));
    }
    const auto value = [&query](const char *key) {
        return query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
    };
    const auto has = [&query](const char *key) { return query.hasQueryItem(QString::fromLatin1(key)); };

    const QString deviceText = value("device");
    if (deviceText.isEmpty())
        return failed(400, QStringLiteral("give the device: device=ID, name or address"));

    // Without an end the range takes in this very millisecond too: the end itself is left out.
    qint64 until = now + 1;
    if (has("until")) {
        const std::optional<qint64> time = parseApiTime(value("until"));
        if (!time)
            return failed(400,
                          QStringLiteral("until is not a time: give ISO 8601 or seconds since the epoch"));
        until = *time;
    }
    qint64 since = until - HistoryStore::Day;
    if (has("since")) {
        const std::optional<qint64> time = parseApiTime(value("since"));
        if (!time)
            return failed(400,
                          QStringLiteral("since is not a time: give ISO 8601 or seconds since the epoch"));
        since = *time;
    }
    if (since >= until)
        return failed(400, QStringLiteral("since must come before until"));

    QString resolution = QStringLiteral("minute");
    qint64 step = HistoryStore::Minute;
    if (has("resolution") && has("step"))
        return failed(400, QStringLiteral("give resolution or step, not both"));
    if (has("resolution")) {
        resolution = value("resolution");
        if (resolution == QLatin1String("minute"))
            step = HistoryStore::Minute;
        else if (resolution == QLatin1String("hour"))
            step = HistoryStore::Hour;
        else if (resolution == QLatin1String("raw"))
            step = 0;
        else
            return failed(400, QStringLiteral("resolution must be raw, minute or hour"));
    } else if (has("step")) {
        bool ok = false;
        const qint64 seconds = value("step").toLongLong(&ok);
        if (!ok || seconds <= 0 || seconds > 400 * 86400)
            return failed(400, QStringLiteral("step must be a whole number of seconds, 1 or more"));
        step = seconds * HistoryStore::Second;
        resolution.clear();
    }
    if (step > 0 && (until - since) / step >= MostHistoryBuckets)
        return failed(400, QStringLiteral("the range holds more than %1 buckets: give a longer step or a "
                                          "shorter range")
                               .arg(MostHistoryBuckets));

    const std::optional<Found> device = findDevice(deviceText, store, board);
    if (!device)
        return failed(404, QStringLiteral("no device \"%1\" on this probe").arg(deviceText));

    QJsonObject answer{
        {QStringLiteral("device"), QJsonObject{{QStringLiteral("id"), device->id},
                                               {QStringLiteral("name"), device->name},
                                               {QStringLiteral("address"), device->address}}},
        {QStringLiteral("since"), isoTime(since)},
        {QStringLiteral("until"), isoTime(until)},
    };
    if (!resolution.isEmpty())
        answer.insert(QStringLiteral("resolution"), resolution);
    if (step > 0)
        answer.insert(QStringLiteral("step_seconds"), step / HistoryStore::Second);

    QJsonArray rows;
    QJsonArray changes;
    QJsonArray outages;
    HistoryStore::Figures summary;
    if (store) {
        if (step == 0) {
            for (const HistoryStore::Probe &p : store->probes(device->id, since, until))
                rows.append(QJsonObject{
                    {QStringLiteral("time"), isoTime(p.time)},
                    {QStringLiteral("rtt_ms"), milliseconds(p.roundTripMs)},
                    {QStringLiteral("state"), stateName(HistoryStore::stateOf(p.outcome))},
                });
        } else {
            for (const HistoryStore::Figures &f : store->buckets(device->id, since, until, step, now))
                rows.append(figuresObject(f));
        }
        for (const HistoryStore::Change &c : store->changes(device->id, since, until))
            changes.append(QJsonObject{{QStringLiteral("time"), isoTime(c.time)},
                                       {QStringLiteral("state"), stateName(c.state)}});
        for (const HistoryStore::Outage &o : store->outages(device->id, since, until))
            outages.append(QJsonObject{{QStringLiteral("start"), isoTime(o.start)},
                                       {QStringLiteral("end"), isoTime(o.end)},
                                       {QStringLiteral("ongoing"), o.ongoing}});
        summary = store->summary(device->id, since, until, now);
    }
    answer.insert(step == 0 ? QStringLiteral("probes") : QStringLiteral("buckets"), rows);
    answer.insert(QStringLiteral("changes"), changes);
    answer.insert(QStringLiteral("outages"), outages);
    answer.insert(
        QStringLiteral("summary"),
        QJsonObject{
            {QStringLiteral("probes"), summary.count},
            {QStringLiteral("lost"), summary.lost},
            {QStringLiteral("availability"),
             summary.count ? QJsonValue(double(summary.answered()) / double(summary.count)) : QJsonValue()},
            {QStringLiteral("min_ms"), milliseconds(summary.minMs)},
            {QStringLiteral("median_ms"), milliseconds(summary.medianMs)},
            {QStringLiteral("max_ms"), milliseconds(summary.maxMs)},
        });
    return {200, QJsonDocument(answer).toJson(QJsonDocument::Compact)};
}

} // namespace probe
