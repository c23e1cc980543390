#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

// The probe history: its own SQLite file beside the inventory (quorvex-history.dat), never a table of
// quorvex.dat. It grows without end, so it is kept in three tiers, each thinned on a timer:
//   probe   every probe result, for 48 hours;
//   minute  per-minute figures (count, lost, slow, min, median, max round trip), for 30 days;
//   hour    the same figures per hour, for 400 days;
// and beside them every change of a device's state (Alive, Dying, Dead) to the millisecond, for 400
// days, from which outages and the state strip are drawn exactly at any range. A year of minutes for a
// thousand devices would take some 15 GB; these tiers keep the same year in well under 2 GB while every
// chart still has a few hundred points or more, and the outage list stays exact.
//
// Times are milliseconds since the epoch (UTC) throughout.
class HistoryStore
{
public:
    enum class State
    {
        Alive = 0,
        Dying = 1,
        Dead = 2
    };
    // The monitor's outcomes, as stored: no reply, error reply, good below 10 ms, 10 to 100 ms, slower.
    enum Outcome
    {
        NoReply = 0,
        ErrorReply = 1,
        GoodFast = 2,
        GoodMiddle = 3,
        GoodSlow = 4
    };
    static State stateOf(int outcome);
    static QString stateWord(State state);

    struct Probe
    {
        qint64 device = 0;
        qint64 time = 0;
        qint32 roundTripMs = -1; // -1: lost
        int outcome = NoReply;
    };
    struct Device
    {
        qint64 id = 0;
        QString name;
        QString address;
        qint64 lastSeen = 0;
    };
    // Figures of one stretch of time. min/median/max are -1 when no probe of the stretch was answered.
    struct Figures
    {
        qint64 start = 0;
        qint64 end = 0;
        qint64 count = 0;
        qint64 lost = 0;
        qint64 slow = 0;
        qint32 minMs = -1;
        qint32 medianMs = -1;
        qint32 maxMs = -1;
        qint64 answered() const { return count - lost; }
    };
    struct Change
    {
        qint64 time = 0;
        State state = State::Alive;
    };
    struct Outage
    {
        qint64 start = 0;
        qint64 end = 0;       // the first answer after it; the range's end while it lasts
        bool ongoing = false; // no answer yet
        qint64 duration() const { return end - start; }
    };
    enum class Tier
    {
        Probe,
        Minute,
        Hour
    };

    static constexpr qint64 Second = 1000;
    static constexpr qint64 Minute = 60 * Second;
    static constexpr qint64 Hour = 60 * Minute;
    static constexpr qint64 Day = 24 * Hour;
    static constexpr qint64 ProbeKeep = 2 * Day;
    static constexpr qint64 MinuteKeep = 30 * Day;
    static constexpr qint64 HourKeep = 400 * Day;

    static const QString FileName; // "quorvex-history.dat"
    // The history file that belongs to an inventory file: the same folder, FileName.
    static QString besideInventory(const QString &inventoryFile);

    // Opens the file; `create` makes a missing one (never the folder). Null with `error` set (in plain
    // words) when it cannot be opened or is no history file.
    static std::unique_ptr<HistoryStore> open(const QString &fileName, bool create, QString *error = nullptr);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    QString fileName() const { return m_fileName; }
    // True while the file opened is still the one at its name (it has not been deleted or replaced).
    bool stillOnDisk() const;
    // The last failure in plain words.
    QString lastError() const { return m_lastError; }
    // The SQLite result code of the last failure (SQLITE_FULL, SQLITE_CORRUPT, ...).
    int lastErrorCode() const { return m_lastCode; }

    // Writes results and the devices' names and addresses in one transaction; notes each change of state.
    bool write(const std::vector<Probe> &probes, const std::vector<Device> &devices);
    // Sums the raw probes of complete hours before `now` (one hour per call, at most `hours`) into the
    // minute and hour tiers; returns how many hours it summed, or -1 on failure.
    int rollUp(qint64 now, int hours = 1);
    // Deletes what has passed its tier's keeping time (raw probes only once summed).
    bool thin(qint64 now);

    // The same work in slices, each its own short transaction, for a caller that gives the event loop a
    // turn between them. A slice that ends part way leaves nothing wrong behind: the summed rows are
    // written again alike, and the summed time moves on only with the last device of the hour.
    struct RollUpPass
    {
        qint64 hour = 0; // the hour being summed
        std::vector<Device> devices;
        size_t next = 0;
        bool done() const { return next >= devices.size(); }
    };
    // The next hour due at `now` (hours without probes passed over); none when nothing is due. `ok`
    // turns false on failure.
    std::optional<RollUpPass> beginRollUp(qint64 now, bool *ok);
    // Sums devices of the pass until `budgetMs` have passed (at least one; all when negative).
    bool continueRollUp(RollUpPass &pass, qint64 budgetMs);
    struct ThinPass
    {
        qint64 probeCut = 0;
        qint64 minuteCut = 0;
        qint64 hourCut = 0;
        qint64 changeCut = 0;
        std::vector<Device> devices;
        size_t next = 0;
        bool finished = false;
        bool done() const { return finished; }
    };
    ThinPass beginThin(qint64 now) const;
    bool continueThin(ThinPass &pass, qint64 budgetMs);
    // Writes ready-made tier rows (the benchmark's synthetic year, imports): rows of `tier` Minute or Hour.
    bool writeFigures(Tier tier, qint64 device, const std::vector<Figures> &rows);
    bool writeChanges(qint64 device, const std::vector<Change> &changes);
    bool setRolledUpTo(qint64 time);
    // Raw probes before this time have been summed into the tiers.
    qint64 rolledUpTo() const;

    std::vector<Device> devices() const;
    std::optional<Device> device(qint64 id) const;
    // The device last seen at this address, or with this name (case ignored).
    std::optional<Device> findDevice(const QString &nameOrAddress) const;

    std::vector<Probe> probes(qint64 device, qint64 from, qint64 to) const;
    std::vector<Figures> tierRows(Tier tier, qint64 device, qint64 from, qint64 to) const;
    // The tier a chart of [from, to) in buckets of `bucket` ms is drawn from, seen at `now`.
    static Tier tierFor(qint64 from, qint64 bucket, qint64 now);
    // Figures per bucket of `bucket` ms from `from` on; buckets without probes are left out.
    std::vector<Figures> buckets(qint64 device, qint64 from, qint64 to, qint64 bucket, qint64 now) const;
    // Probes and answered probes of [from, to) among the raw probes (the last 48 hours).
    std::pair<qint64, qint64> probeCounts(qint64 device, qint64 from, qint64 to) const;
    // Figures over the whole range, from the coarsest rows that cover it (counts, min and max exact).
    Figures summary(qint64 device, qint64 from, qint64 to, qint64 now) const;
    // The state at `from` (the last change before it, if any) and every change up to `to`.
    std::vector<Change> changes(qint64 device, qint64 from, qint64 to) const;
    // Outages overlapping [from, to), each from the first failed probe to the first answer after it.
    std::vector<Outage> outages(qint64 device, qint64 from, qint64 to) const;

    // The rows a chart of this range is drawn from, as CSV text (a header line, then one line each).
    QString csv(qint64 device, qint64 from, qint64 to, qint64 bucket, qint64 now) const;

    // Problems of the file in plain words (SQLite's integrity check included); empty when sound.
    QStringList check() const;

    sqlite3 *handle() const { return m_db; }

private:
    HistoryStore() = default;
    bool exec(const char *sql);
    sqlite3_stmt *prepare(const char *sql) const;
    bool fail(const char *what);
    std::optional<State> lastState(qint64 device);
    std::vector<Figures> tierRowsFrom(const char *table, qint64 unit, qint64 device, qint64 from,
                                      qint64 to) const;

    QString m_fileName;
    quint64 m_inode = 0;
    sqlite3 *m_db = nullptr;
    mutable QHash<const char *, sqlite3_stmt *> m_statements;
    QHash<qint64, State> m_lastState;
    QHash<qint64, qint64> m_lastTime; // each device's newest probe written by this connection
    QString m_lastError;
    int m_lastCode = 0;
};

// Figures of a run of probes; the median of an even count of answers is the lower middle one.
HistoryStore::Figures figuresOf(const HistoryStore::Probe *begin, const HistoryStore::Probe *end);
// Figures of a run of tier rows taken together: counts add up, min and max are the extremes, and the
// median is the median of the rows' medians, each weighted by its answered probes.
HistoryStore::Figures mergeFigures(const HistoryStore::Figures *begin, const HistoryStore::Figures *end);

} // namespace store
