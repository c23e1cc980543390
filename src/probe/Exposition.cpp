#include "Exposition.h"

#include "DeviceBoard.h"

#include <algorithm>
#include <optional>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <zlib.h>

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

// The families written per device, in the order of the text.
const char *const DeviceFamilies[][3] = {
    {"quorvex_device_up", "gauge", "Whether the device answered its last probe (1) or not (0)."},
    {"quorvex_device_rtt_seconds", "gauge", "Round-trip time of the device's last answer."},
    {"quorvex_device_state", "gauge", "The device's state: 1 for the current one."},
    {"quorvex_device_probes_total", "counter", "Probes sent to the device since the probe started."},
    {"quorvex_device_lost_total", "counter", "Probes of the device that got no good reply."},
};

// One device's lines of one family.
void deviceLines(QByteArray &out, int family, const DeviceBoard::Device &device)
{
    const char *name = DeviceFamilies[family][0];
    switch (family) {
    case 0:
        if (probed(device))
            sample(out, name, device.labels, answering(device) ? "1" : "0");
        break;
    case 1:
        if (probed(device) && device.roundTripMs >= 0)
            sample(out, name, device.labels, QByteArray::number(device.roundTripMs / 1000.0, 'g', 6));
        break;
    case 2:
        for (size_t s = 0; s < std::size(DeviceBoard::AllStates); ++s)
            sample(out, name, device.stateLabels[s], device.state == DeviceBoard::AllStates[s] ? "1" : "0");
        break;
    case 3:
        sample(out, name, device.labels, QByteArray::number(device.probes));
        break;
    case 4:
        sample(out, name, device.labels, QByteArray::number(device.lost));
        break;
    }
}

QByteArray tail(const DeviceBoard &board)
{
    QByteArray out;
    family(out, "quorvex_pass_duration_seconds", "gauge", "Duration of the last full pass over the devices.");
    if (board.lastPassMs() >= 0)
        sample(out, "quorvex_pass_duration_seconds", {},
               QByteArray::number(board.lastPassMs() / 1000.0, 'g', 6));
    family(out, "quorvex_devices", "gauge", "Devices queued for testing.");
    sample(out, "quorvex_devices", {}, QByteArray::number(board.queuedCount()));
    return out;
}

} // namespace

QByteArray metricsText(const DeviceBoard &board)
{
    MetricsCache cache;
    return cache.text(board);
}

struct MetricsCache::Deflater
{
    z_stream stream{};
    bool ready = false;
    Deflater()
    {
        // Raw deflate (no zlib or gzip wrapper of its own): the gzip wrapper is written around the pieces.
        ready = deflateInit2(&stream, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    ~Deflater()
    {
        if (ready)
            deflateEnd(&stream);
    }
};

MetricsCache::MetricsCache() : m_deflater(std::make_unique<Deflater>()) {}

MetricsCache::~MetricsCache() = default;

void MetricsCache::refresh(const DeviceBoard &board)
{
    if (board.loadCount() == m_loads && board.revision() == m_revision)
        return;
    const auto &devices = board.devices();
    if (board.loadCount() != m_loads) {
        m_loads = board.loadCount();
        m_chunks.assign((devices.size() + ChunkDevices - 1) / ChunkDevices, Chunk{});
        for (Chunk &chunk : m_chunks)
            chunk.madeAt = ~quint64(0);
        for (int f = 0; f < FamilyCount; ++f) {
            if (!m_headers[f].text.isEmpty())
                continue;
            family(m_headers[f].text, DeviceFamilies[f][0], DeviceFamilies[f][1], DeviceFamilies[f][2]);
            m_headers[f].crc =
                quint32(crc32(0, reinterpret_cast<const Bytef *>(m_headers[f].text.constData()),
                              uInt(m_headers[f].text.size())));
        }
    }
    for (size_t c = 0; c < m_chunks.size(); ++c) {
        Chunk &chunk = m_chunks[c];
        const size_t first = c * ChunkDevices;
        const size_t last = std::min(devices.size(), first + ChunkDevices);
        bool stale = chunk.madeAt == ~quint64(0);
        for (size_t i = first; i < last && !stale; ++i)
            stale = devices[i].changedAt > chunk.madeAt;
        if (!stale)
            continue;
        for (int f = 0; f < FamilyCount; ++f) {
            Segment &segment = chunk.families[f];
            segment.text.clear();
            segment.text.reserve(qsizetype(last - first) * (f == 2 ? 400 : 100));
            for (size_t i = first; i < last; ++i)
                deviceLines(segment.text, f, devices[i]);
            segment.crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(segment.text.constData()),
                                        uInt(segment.text.size())));
            segment.deflatedValid = false;
        }
        chunk.madeAt = board.revision();
    }
    m_tail.text = tail(board);
    m_tail.crc =
        quint32(crc32(0, reinterpret_cast<const Bytef *>(m_tail.text.constData()), uInt(m_tail.text.size())));
    m_tail.deflatedValid = false;
    m_revision = board.revision();
}

template <typename F> void MetricsCache::forEachSegment(F &&f)
{
    for (int family = 0; family < FamilyCount; ++family) {
        f(m_headers[family]);
        for (Chunk &chunk : m_chunks)
            f(chunk.families[family]);
    }
    f(m_tail);
}

QByteArray MetricsCache::text(const DeviceBoard &board)
{
    refresh(board);
    if (m_textRevision == m_revision && !m_text.isEmpty())
        return m_text;
    qsizetype size = 0;
    forEachSegment([&size](const Segment &segment) { size += segment.text.size(); });
    m_text.clear();
    m_text.reserve(size);
    forEachSegment([this](const Segment &segment) { m_text += segment.text; });
    m_textRevision = m_revision;
    return m_text;
}

void MetricsCache::deflate(Segment &segment)
{
    if (segment.deflatedValid)
        return;
    segment.deflated.clear();
    segment.deflatedValid = true;
    if (segment.text.isEmpty() || !m_deflater->ready)
        return;
    z_stream &z = m_deflater->stream;
    deflateReset(&z);
    segment.deflated.resize(qsizetype(deflateBound(&z, uLong(segment.text.size()))) + 16);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(segment.text.constData()));
    z.avail_in = uInt(segment.text.size());
    z.next_out = reinterpret_cast<Bytef *>(segment.deflated.data());
    z.avail_out = uInt(segment.deflated.size());
    // A sync flush ends the piece on a byte boundary without a final block, so pieces can follow each other.
    ::deflate(&z, Z_SYNC_FLUSH);
    segment.deflated.resize(segment.deflated.size() - qsizetype(z.avail_out));
}

void MetricsCache::prepare(const DeviceBoard &board)
{
    refresh(board);
    forEachSegment([this](Segment &segment) { deflate(segment); });
}

QByteArray MetricsCache::gzipped(const DeviceBoard &board)
{
    refresh(board);
    if (m_gzipRevision == m_revision && !m_gzip.isEmpty())
        return m_gzip;
    qsizetype size = 0;
    uLong crc = crc32(0, nullptr, 0);
    quint32 length = 0;
    forEachSegment([&](Segment &segment) {
        deflate(segment);
        size += segment.deflated.size();
        crc = crc32_combine(crc, segment.crc, z_off_t(segment.text.size()));
        length += quint32(segment.text.size());
    });
    m_gzip.clear();
    m_gzip.reserve(size + 32);
    // Header: magic, deflate, no flags, no time, no extra flags, unknown system.
    m_gzip.append("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    forEachSegment([this](const Segment &segment) { m_gzip += segment.deflated; });
    // The final block: empty, with fixed codes.
    m_gzip.append("\x03\x00", 2);
    for (const quint32 value : {quint32(crc), length})
        for (int shift = 0; shift < 32; shift += 8)
            m_gzip.append(char((value >> shift) & 0xff));
    m_gzipRevision = m_revision;
    return m_gzip;
}

bool acceptsGzip(const QByteArray &acceptEncoding)
{
    std::optional<bool> gzip;
    bool any = false;
    for (const QByteArray &entry : acceptEncoding.split(',')) {
        const QList<QByteArray> parts = entry.split(';');
        const QByteArray coding = parts.value(0).trimmed().toLower();
        bool allowed = true;
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QByteArray parameter = parts.at(i).trimmed().toLower();
            if (parameter.startsWith("q="))
                allowed = parameter.mid(2).toDouble() > 0;
        }
        if (coding == "gzip" || coding == "x-gzip")
            gzip = gzip.value_or(false) || allowed;
        else if (coding == "*")
            any = allowed;
    }
    return gzip.value_or(any);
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
