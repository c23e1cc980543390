#include "Exposition.h"

#include "DeviceBoard.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace probe {

QByteArray escapeLabelValue(const QString &value)
{
    const QByteArray utf8 = value.toUtf8();
    QByteArray escaped;
    escaped.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '"':
            escaped += "\\\"";
            break;
        case '\n':
            escaped += "\\n";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

QByteArray labelSet(std::initializer_list<std::pair<const char *, QString>> labels)
{
    QByteArray set;
    for (const auto &[name, value] : labels) {
        if (!set.isEmpty())
            set += ',';
        set += name;
        set += "=\"";
        set += escapeLabelValue(value);
        set += '"';
    }
    return set;
}

namespace {

void family(QByteArray &out, const char *name, const char *type, const char *help)
{
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

void sample(QByteArray &out, const char *name, const QByteArray &labels, const QByteArray &value)
{
    out += name;
    if (!labels.isEmpty()) {
        out += '{';
        out += labels;
        out += '}';
    }
    out += ' ';
    out += value;
    out += '\n';
}

bool probed(const DeviceBoard::Device &device)
{
    return device.state != DeviceBoard::State::NotTested;
}

bool answering(const DeviceBoard::Device &device)
{
    return device.state == DeviceBoard::State::Alive || device.state == DeviceBoard::State::Dying;
}

} // namespace

QByteArray metricsText(const DeviceBoard &board)
{
    const auto &devices = board.devices();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(devices.size()) * 600 + 1024);

    family(out, "quorvex_device_up", "gauge", "Whether the device answered its last probe (1) or not (0).");
    for (const auto &device : devices)
        if (probed(device))
            sample(out, "quorvex_device_up", device.labels, answering(device) ? "1" : "0");

    family(out, "quorvex_device_rtt_seconds", "gauge", "Round-trip time of the device's last answer.");
    for (const auto &device : devices)
        if (probed(device) && device.roundTripMs >= 0)
            sample(out, "quorvex_device_rtt_seconds", device.labels,
                   QByteArray::number(device.roundTripMs / 1000.0, 'g', 6));

    family(out, "quorvex_device_state", "gauge", "The device's state: 1 for the current one.");
    for (const auto &device : devices)
        for (size_t s = 0; s < std::size(DeviceBoard::AllStates); ++s)
            sample(out, "quorvex_device_state", device.stateLabels[s],
                   device.state == DeviceBoard::AllStates[s] ? "1" : "0");

    family(out, "quorvex_device_probes_total", "counter",
           "Probes sent to the device since the probe started.");
    for (const auto &device : devices)
        sample(out, "quorvex_device_probes_total", device.labels, QByteArray::number(device.probes));

    family(out, "quorvex_device_lost_total", "counter", "Probes of the device that got no good reply.");
    for (const auto &device : devices)
        sample(out, "quorvex_device_lost_total", device.labels, QByteArray::number(device.lost));

    family(out, "quorvex_pass_duration_seconds", "gauge", "Duration of the last full pass over the devices.");
    if (board.lastPassMs() >= 0)
        sample(out, "quorvex_pass_duration_seconds", {},
               QByteArray::number(board.lastPassMs() / 1000.0, 'g', 6));

    family(out, "quorvex_devices", "gauge", "Devices queued for testing.");
    sample(out, "quorvex_devices", {}, QByteArray::number(board.queuedCount()));
    return out;
}

QByteArray statusJson(const DeviceBoard &board)
{
    QJsonArray devices;
    for (const auto &device : board.devices()) {
        QJsonObject entry{
            {QStringLiteral("id"), device.id},
            {QStringLiteral("name"), device.name},
            {QStringLiteral("address"), device.address},
            {QStringLiteral("type"), device.type},
            {QStringLiteral("queued"), device.queued},
            {QStringLiteral("state"), DeviceBoard::stateName(device.state)},
            {QStringLiteral("probes"), static_cast<qint64>(device.probes)},
            {QStringLiteral("lost"), static_cast<qint64>(device.lost)},
        };
        entry.insert(QStringLiteral("rtt_ms"),
                     device.roundTripMs >= 0 ? QJsonValue(device.roundTripMs) : QJsonValue());
        entry.insert(QStringLiteral("last_probe"),
                     device.lastProbe.isValid() ? QJsonValue(device.lastProbe.toUTC().toString(Qt::ISODate))
                                                : QJsonValue());
        // Answered probes of all those this probe has sent since it started.
        entry.insert(QStringLiteral("availability"),
                     device.probes ? QJsonValue(static_cast<double>(device.probes - device.lost) /
                                                static_cast<double>(device.probes))
                                   : QJsonValue());
        entry.insert(QStringLiteral("unreachable_behind"),
                     device.unreachableBehind ? QJsonValue(device.unreachableBehind) : QJsonValue());
        entry.insert(QStringLiteral("maintenance"), device.maintenance);
        entry.insert(QStringLiteral("flapping"), device.flapping);
        devices.append(entry);
    }
    QJsonObject status{
        {QStringLiteral("devices"), devices},
        {QStringLiteral("queued"), board.queuedCount()},
    };
    status.insert(QStringLiteral("pass_duration_seconds"),
                  board.lastPassMs() >= 0 ? QJsonValue(board.lastPassMs() / 1000.0) : QJsonValue());
    return QJsonDocument(status).toJson(QJsonDocument::Compact);
}

} // namespace probe
