#pragma once

#include <initializer_list>
#include <memory>
#include <QByteArray>
#include <QString>
#include <utility>
#include <vector>

namespace probe {

class DeviceBoard;

// A label value as the Prometheus text format wants it: backslash, double quote and line feed escaped.
QByteArray escapeLabelValue(const QString &value);
// `name="value",…` for the given labels, values escaped.
QByteArray labelSet(std::initializer_list<std::pair<const char *, QString>> labels);

// The board in the Prometheus text exposition format (version 0.0.4).
QByteArray metricsText(const DeviceBoard &board);

// The exposition text of a board, kept between requests: the text is made in pieces (each family's lines
// for a run of devices), and a piece is made again only when one of its devices changed. The gzip form is
// made of the pieces compressed one by one, each ending on a byte, so that only changed pieces are
// compressed again; both forms are kept whole until the board changes.
class MetricsCache
{
public:
    MetricsCache();
    ~MetricsCache();
    MetricsCache(const MetricsCache &) = delete;
    MetricsCache &operator=(const MetricsCache &) = delete;

    QByteArray text(const DeviceBoard &board);
    // The same text as a gzip file (RFC 1952).
    QByteArray gzipped(const DeviceBoard &board);
    // Makes and compresses the pieces whose devices changed, so that the next gzipped() has little
    // left to do.
    void prepare(const DeviceBoard &board);

    // Devices per piece.
    static constexpr size_t ChunkDevices = 128;

private:
    struct Segment
    {
        QByteArray text;
        QByteArray deflated; // raw deflate, flushed to a byte boundary, no final block
        quint32 crc = 0;
        bool deflatedValid = false;
    };
    static constexpr int FamilyCount = 5;
    struct Chunk
    {
        Segment families[FamilyCount];
        quint64 madeAt = 0;
    };
    struct Deflater;

    void refresh(const DeviceBoard &board);
    void deflate(Segment &segment);
    template <typename F> void forEachSegment(F &&f);

    std::unique_ptr<Deflater> m_deflater;
    std::vector<Chunk> m_chunks;
    Segment m_headers[FamilyCount];
    Segment m_tail;
    quint64 m_loads = ~quint64(0);
    quint64 m_revision = ~quint64(0);
    QByteArray m_text;
    quint64 m_textRevision = ~quint64(0);
    QByteArray m_gzip;
    quint64 m_gzipRevision = ~quint64(0);
};

// Whether an Accept-Encoding header lets the answer be sent gzipped (gzip, x-gzip or *, not with q=0).
bool acceptsGzip(const QByteArray &acceptEncoding);
inline constexpr char MetricsContentType[] = "text/plain; version=0.0.4; charset=utf-8";

// The board as the JSON of /api/v1/status.
QByteArray statusJson(const DeviceBoard &board);

} // namespace probe
