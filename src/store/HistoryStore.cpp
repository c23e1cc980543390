#include "HistoryStore.h"

#include <algorithm>
#include <limits>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/stat.h>

namespace store {

const QString HistoryStore::FileName = QStringLiteral("quorvex-history.dat");

namespace {

constexpr int SchemaVersion = 1;

// Minute rows are keyed by minute number, hour rows by hour number: small keys keep the tiers small.
const char *const Schema = R"(
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS device(id INTEGER PRIMARY KEY, name TEXT, address TEXT, lastSeen INTEGER);
CREATE TABLE IF NOT EXISTS probe(device INTEGER NOT NULL, t INTEGER NOT NULL, rtt INTEGER,
  outcome INTEGER NOT NULL, PRIMARY KEY(device, t)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS minute(device INTEGER NOT NULL, t INTEGER NOT NULL, n INTEGER NOT NULL,
  lost INTEGER NOT NULL, slow INTEGER NOT NULL, rmin INTEGER, rmed INTEGER, rmax INTEGER,
  PRIMARY KEY(device, t)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hour(device INTEGER NOT NULL, t INTEGER NOT NULL, n INTEGER NOT NULL,
  lost INTEGER NOT NULL, slow INTEGER NOT NULL, rmin INTEGER, rmed INTEGER, rmax INTEGER,
  PRIMARY KEY(device, t)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS change(device INTEGER NOT NULL, t INTEGER NOT NULL, state INTEGER NOT NULL,
  PRIMARY KEY(device, t)) WITHOUT ROWID;
)";

quint64 inodeOf(const QString &fileName)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return 0;
    return quint64(info.st_ino);
}

qint64 floorTo(qint64 t, qint64 unit)
{
    return t >= 0 ? t / unit * unit : -((-t + unit - 1) / unit) * unit;
}

// Why a file could not be opened, in words a person can act on.
QString openProblem(const QString &fileName, bool create, const char *engineText)
{
    const QFileInfo file(fileName);
    const QFileInfo folder(file.absolutePath());
    if (!file.exists() && !create)
        return QStringLiteral("there is no history file %1").arg(file.absoluteFilePath());
    if (!folder.exists())
        return QStringLiteral("the folder %1 does not exist").arg(folder.absoluteFilePath());
    if (!file.exists() && !folder.isWritable())
        return QStringLiteral("the folder %1 cannot be written to").arg(folder.absoluteFilePath());
    if (file.exists() && !file.isWritable() && create)
        return QStringLiteral("the file %1 cannot be written to").arg(file.absoluteFilePath());
    return QStringLiteral("%1 could not be opened (%2)")
        .arg(file.absoluteFilePath(), QString::fromUtf8(engineText ? engineText : "unknown error"));
}

class Stepper
{
public:
    explicit Stepper(sqlite3_stmt *st) : m_st(st) {}
    ~Stepper()
    {
        if (m_st)
            sqlite3_reset(m_st);
    }
    Stepper(const Stepper &) = delete;
    Stepper &operator=(const Stepper &) = delete;

private:
    sqlite3_stmt *m_st;
};

HistoryStore::Figures rowFigures(sqlite3_stmt *st, qint64 unit)
{
    HistoryStore::Figures f;
    f.start = sqlite3_column_int64(st, 0) * unit;
    f.end = f.start + unit;
    f.count = sqlite3_column_int64(st, 1);
    f.lost = sqlite3_column_int64(st, 2);
    f.slow = sqlite3_column_int64(st, 3);
    const auto optional = [st](int column) {
        return sqlite3_column_type(st, column) == SQLITE_NULL ? -1 : sqlite3_column_int(st, column);
    };
    f.minMs = optional(4);
    f.medianMs = optional(5);
    f.maxMs = optional(6);
    return f;
}

} // namespace

HistoryStore::Figures figuresOf(const HistoryStore::Probe *begin, const HistoryStore::Probe *end)
{
    HistoryStore::Figures f;
    std::vector<qint32> answered;
    answered.reserve(size_t(end - begin));
    for (const HistoryStore::Probe *p = begin; p != end; ++p) {
        ++f.count;
        if (p->roundTripMs < 0) {
            ++f.lost;
            continue;
        }
        if (p->outcome == HistoryStore::GoodSlow)
            ++f.slow;
        answered.push_back(p->roundTripMs);
    }
    if (!answered.empty()) {
        const auto middle = answered.begin() + qsizetype(answered.size() - 1) / 2;
        std::nth_element(answered.begin(), middle, answered.end());
        f.medianMs = *middle;
        f.minMs = *std::min_element(answered.begin(), answered.end());
        f.maxMs = *std::max_element(answered.begin(), answered.end());
    }
    return f;
}

HistoryStore::Figures mergeFigures(const HistoryStore::Figures *begin, const HistoryStore::Figures *end)
{
    HistoryStore::Figures f;
    if (begin == end)
        return f;
    f.start = begin->start;
    f.end = (end - 1)->end;
    std::vector<std::pair<qint32, qint64>> medians; // (median, answered)
    qint64 answered = 0;
    for (const HistoryStore::Figures *r = begin; r != end; ++r) {
        f.count += r->count;
        f.lost += r->lost;
        f.slow += r->slow;
        if (r->answered() <= 0 || r->medianMs < 0)
            continue;
        f.minMs = f.minMs < 0 ? r->minMs : std::min(f.minMs, r->minMs);
        f.maxMs = std::max(f.maxMs, r->maxMs);
        medians.emplace_back(r->medianMs, r->answered());
        answered += r->answered();
    }
    if (!medians.empty()) {
        std::sort(medians.begin(), medians.end());
        // The lower middle answer of all, counted through the weights.
        const qint64 wanted = (answered - 1) / 2;
        qint64 seen = 0;
        for (const auto &[median, weight] : medians) {
            seen += weight;
            if (seen > wanted) {
                f.medianMs = median;
                break;
            }
        }
    }
    return f;
}

HistoryStore::State HistoryStore::stateOf(int outcome)
{
    switch (outcome) {
    case NoReply:
    case ErrorReply:
        return State::Dead;
    case GoodSlow:
        return State::Dying;
    default:
        return State::Alive;
    }
}

QString HistoryStore::stateWord(State state)
{
    switch (state) {
    case State::Alive:
        return QStringLiteral("Alive");
    case State::Dying:
        return QStringLiteral("Dying");
    case State::Dead:
        return QStringLiteral("Dead");
    }
    return {};
}

QString HistoryStore::besideInventory(const QString &inventoryFile)
{
    return QFileInfo(inventoryFile).absoluteDir().filePath(FileName);
}

std::unique_ptr<HistoryStore> HistoryStore::open(const QString &fileName, bool create, QString *error)
{
    std::unique_ptr<HistoryStore> store(new HistoryStore);
    store->m_fileName = QFileInfo(fileName).absoluteFilePath();
    const int flags = create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READWRITE;
    const bool existed = QFileInfo::exists(fileName);
    if (!existed && !create) {
        if (error)
            *error = openProblem(fileName, create, nullptr);
        return nullptr;
    }
    const int rc = sqlite3_open_v2(QFile::encodeName(store->m_fileName).constData(), &store->m_db,
                                   flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = openProblem(fileName, create, store->m_db ? sqlite3_errmsg(store->m_db) : nullptr);
        return nullptr;
    }
    sqlite3_busy_timeout(store->m_db, 200);
    sqlite3_extended_result_codes(store->m_db, 0);
    // The file must be ours: a foreign database gets no tables of ours.
    sqlite3_stmt *st = nullptr;
    int version = -1;
    bool foreign = false;
    if (sqlite3_prepare_v2(store->m_db, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (version < 0) {
        if (error)
            *error = QStringLiteral("%1 is damaged or no database (%2)")
                         .arg(store->m_fileName, QString::fromUtf8(sqlite3_errmsg(store->m_db)));
        return nullptr;
    }
    if (version == 0 && sqlite3_prepare_v2(store->m_db, "SELECT count(*) FROM sqlite_master", -1, &st,
                                           nullptr) == SQLITE_OK) {
        foreign = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
        sqlite3_finalize(st);
    }
    if (foreign || version > SchemaVersion) {
        if (error)
            *error = QStringLiteral("%1 is not a Quorvex history file").arg(store->m_fileName);
        return nullptr;
    }
    // WAL: the recorder's commits never wait for a reader (the history window, quorvex-db), and the
    // commit of a batch does not sync the disk; a crash may lose the last seconds, never the file.
    // Each batch of a large network touches a page per device: the log is copied back (and the disk
    // synced) every 32 MB rather than every 4 MB.
    if (!store->exec("PRAGMA journal_mode=WAL") || !store->exec("PRAGMA synchronous=NORMAL") ||
        !store->exec("PRAGMA wal_autocheckpoint=8192") ||
        !store->exec("PRAGMA journal_size_limit=33554432") ||
        (version == 0 && (!store->exec(Schema) || !store->exec("PRAGMA user_version=1")))) {
        if (error)
            *error = openProblem(fileName, create, sqlite3_errmsg(store->m_db));
        return nullptr;
    }
    store->m_inode = inodeOf(store->m_fileName);
    return store;
}

HistoryStore::~HistoryStore()
{
    for (sqlite3_stmt *st : std::as_const(m_statements))
        sqlite3_finalize(st);
    if (m_db)
        sqlite3_close(m_db);
}

bool HistoryStore::stillOnDisk() const
{
    const quint64 inode = inodeOf(m_fileName);
    return inode != 0 && inode == m_inode;
}

bool HistoryStore::exec(const char *sql)
{
    char *message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc == SQLITE_OK)
        return true;
    return fail(sql);
}

bool HistoryStore::fail(const char *what)
{
    Q_UNUSED(what);
    m_lastCode = sqlite3_errcode(m_db);
    switch (m_lastCode) {
    case SQLITE_FULL:
        m_lastError = QStringLiteral("the disk holding %1 is full").arg(m_fileName);
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        m_lastError = QStringLiteral("%1 is damaged").arg(m_fileName);
        break;
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        m_lastError = QStringLiteral("%1 cannot be written to").arg(m_fileName);
        break;
    default:
        m_lastError = QStringLiteral("%1: %2").arg(m_fileName, QString::fromUtf8(sqlite3_errmsg(m_db)));
    }
    if (sqlite3_get_autocommit(m_db) == 0)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_lastState.clear();
    m_lastTime.clear();
    return false;
}

sqlite3_stmt *HistoryStore::prepare(const char *sql) const
{
    sqlite3_stmt *&st = m_statements[sql];
    if (!st && sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        st = nullptr;
        m_statements.remove(sql);
    }
    return st;
}

std::optional<HistoryStore::State> HistoryStore::lastState(qint64 device)
{
    if (const auto it = m_lastState.constFind(device); it != m_lastState.constEnd())
        return *it;
    sqlite3_stmt *st = prepare("SELECT state FROM change WHERE device=? ORDER BY t DESC LIMIT 1");
    if (!st)
        return std::nullopt;
    const Stepper reset(st);
    sqlite3_bind_int64(st, 1, device);
    if (sqlite3_step(st) != SQLITE_ROW)
        return std::nullopt;
    const State state = State(sqlite3_column_int(st, 0));
    m_lastState.insert(device, state);
    return state;
}

bool HistoryStore::write(const std::vector<Probe> &probes, const std::vector<Device> &devices)
{
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    sqlite3_stmt *dev = prepare("INSERT INTO device(id, name, address, lastSeen) VALUES(?,?,?,?) "
                                "ON CONFLICT(id) DO UPDATE SET name=excluded.name, address=excluded.address, "
                                "lastSeen=max(lastSeen, excluded.lastSeen)");
    sqlite3_stmt *ins = prepare("INSERT OR REPLACE INTO probe(device, t, rtt, outcome) VALUES(?,?,?,?)");
    sqlite3_stmt *chg = prepare("INSERT OR REPLACE INTO change(device, t, state) VALUES(?,?,?)");
    if (!dev || !ins || !chg)
        return fail("prepare");
    for (const Device &d : devices) {
        const QByteArray name = d.name.toUtf8();
        const QByteArray address = d.address.toUtf8();
        sqlite3_bind_int64(dev, 1, d.id);
        sqlite3_bind_text(dev, 2, name.constData(), int(name.size()), SQLITE_STATIC);
        sqlite3_bind_text(dev, 3, address.constData(), int(address.size()), SQLITE_STATIC);
        sqlite3_bind_int64(dev, 4, d.lastSeen);
        const int rc = sqlite3_step(dev);
        sqlite3_reset(dev);
        if (rc != SQLITE_DONE)
            return fail("device");
    }
    // The change cache is updated only once the transaction has committed.
    QHash<qint64, State> newStates;
    QHash<qint64, qint64> times;
    for (const Probe &given : probes) {
        // A device's probes are keyed by their millisecond: two that share one (answers faster than the
        // clock's step) are kept a millisecond apart instead of one replacing the other. A clock set
        // back by more than a moment is followed as it is.
        Probe p = given;
        const qint64 last =
            times.value(p.device, m_lastTime.value(p.device, std::numeric_limits<qint64>::min()));
        if (p.time <= last && last - p.time < Second)
            p.time = last + 1;
        times.insert(p.device, p.time);
        sqlite3_bind_int64(ins, 1, p.device);
        sqlite3_bind_int64(ins, 2, p.time);
        if (p.roundTripMs < 0)
            sqlite3_bind_null(ins, 3);
        else
            sqlite3_bind_int(ins, 3, p.roundTripMs);
        sqlite3_bind_int(ins, 4, p.outcome);
        int rc = sqlite3_step(ins);
        sqlite3_reset(ins);
        if (rc != SQLITE_DONE)
            return fail("probe");
        const State state = stateOf(p.outcome);
        std::optional<State> before;
        if (const auto it = newStates.constFind(p.device); it != newStates.constEnd())
            before = *it;
        else
            before = lastState(p.device);
        if (before == state)
            continue;
        newStates.insert(p.device, state);
        sqlite3_bind_int64(chg, 1, p.device);
        sqlite3_bind_int64(chg, 2, p.time);
        sqlite3_bind_int(chg, 3, int(state));
        rc = sqlite3_step(chg);
        sqlite3_reset(chg);
        if (rc != SQLITE_DONE)
            return fail("change");
    }
    if (!exec("COMMIT"))
        return false;
    m_lastState.insert(newStates);
    m_lastTime.insert(times);
    return true;
}

qint64 HistoryStore::rolledUpTo() const
{
    sqlite3_stmt *st = prepare("SELECT value FROM meta WHERE key='rolledUpTo'");
    if (!st)
        return 0;
    const Stepper reset(st);
    return sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
}

bool HistoryStore::setRolledUpTo(qint64 time)
{
    sqlite3_stmt *st = prepare("INSERT OR REPLACE INTO meta(key, value) VALUES('rolledUpTo', ?)");
    if (!st)
        return fail("meta");
    sqlite3_bind_int64(st, 1, time);
    const int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE || fail("meta");
}

bool HistoryStore::writeFigures(Tier tier, qint64 device, const std::vector<Figures> &rows)
{
    sqlite3_stmt *st =
        tier == Tier::Hour
            ? prepare(
                  "INSERT OR REPLACE INTO hour(device,t,n,lost,slow,rmin,rmed,rmax) VALUES(?,?,?,?,?,?,?,?)")
            : prepare("INSERT OR REPLACE INTO minute(device,t,n,lost,slow,rmin,rmed,rmax) "
                      "VALUES(?,?,?,?,?,?,?,?)");
    if (!st)
        return fail("figures");
    const qint64 unit = tier == Tier::Hour ? Hour : Minute;
    for (const Figures &f : rows) {
        sqlite3_bind_int64(st, 1, device);
        sqlite3_bind_int64(st, 2, floorTo(f.start, unit) / unit);
        sqlite3_bind_int64(st, 3, f.count);
        sqlite3_bind_int64(st, 4, f.lost);
        sqlite3_bind_int64(st, 5, f.slow);
        const qint32 values[] = {f.minMs, f.medianMs, f.maxMs};
        for (int i = 0; i < 3; ++i) {
            if (values[i] < 0)
                sqlite3_bind_null(st, 6 + i);
            else
                sqlite3_bind_int(st, 6 + i, values[i]);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return fail("figures");
    }
    return true;
}

bool HistoryStore::writeChanges(qint64 device, const std::vector<Change> &changes)
{
    sqlite3_stmt *st = prepare("INSERT OR REPLACE INTO change(device, t, state) VALUES(?,?,?)");
    if (!st)
        return fail("change");
    for (const Change &c : changes) {
        sqlite3_bind_int64(st, 1, device);
        sqlite3_bind_int64(st, 2, c.time);
        sqlite3_bind_int(st, 3, int(c.state));
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        if (rc != SQLITE_DONE)
            return fail("change");
    }
    m_lastState.remove(device);
    return true;
}

int HistoryStore::rollUp(qint64 now, int hours)
{
    int done = 0;
    while (done < hours) {
        bool ok = true;
        std::optional<RollUpPass> pass = beginRollUp(now, &ok);
        if (!ok)
            return -1;
        if (!pass)
            break;
        while (!pass->done())
            if (!continueRollUp(*pass, -1))
                return -1;
        ++done;
    }
    return done;
}

std::optional<HistoryStore::RollUpPass> HistoryStore::beginRollUp(qint64 now, bool *ok)
{
    *ok = true;
    // An hour is summed a minute after it ends: results reach the file within a second or so.
    const qint64 lastComplete = floorTo(now - Minute, Hour);
    qint64 from = rolledUpTo();
    std::vector<Device> all = devices();
    sqlite3_stmt *first = prepare("SELECT min(t) FROM probe WHERE device=? AND t>=?");
    if (!first) {
        *ok = fail("first");
        return std::nullopt;
    }
    // Hours without probes (the program was off) are passed over, not summed one by one.
    qint64 next = std::numeric_limits<qint64>::max();
    for (const Device &d : all) {
        const Stepper reset(first);
        sqlite3_bind_int64(first, 1, d.id);
        sqlite3_bind_int64(first, 2, from);
        if (sqlite3_step(first) == SQLITE_ROW && sqlite3_column_type(first, 0) != SQLITE_NULL)
            next = std::min(next, sqlite3_column_int64(first, 0));
    }
    const qint64 target = next == std::numeric_limits<qint64>::max() ? lastComplete : floorTo(next, Hour);
    if (target > from) {
        from = target;
        if (!setRolledUpTo(std::min(from, lastComplete))) {
            *ok = false;
            return std::nullopt;
        }
    }
    if (from + Hour > lastComplete || next == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return RollUpPass{from, std::move(all), 0};
}

bool HistoryStore::continueRollUp(RollUpPass &pass, qint64 budgetMs)
{
    if (pass.done())
        return true;
    // Another connection (or a caller that summed at once) got there first: nothing is left to do.
    if (rolledUpTo() != pass.hour) {
        pass.next = pass.devices.size();
        return true;
    }
    QElapsedTimer clock;
    clock.start();
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    do {
        const Device &d = pass.devices[pass.next++];
        const std::vector<Probe> rows = probes(d.id, pass.hour, pass.hour + Hour);
        if (rows.empty())
            continue;
        std::vector<Figures> minutes;
        auto begin = rows.begin();
        while (begin != rows.end()) {
            const qint64 minute = floorTo(begin->time, Minute);
            const auto end = std::find_if(begin, rows.end(),
                                          [minute](const Probe &p) { return p.time >= minute + Minute; });
            Figures f = figuresOf(&*begin, &*begin + (end - begin));
            f.start = minute;
            f.end = minute + Minute;
            minutes.push_back(f);
            begin = end;
        }
        Figures hour = figuresOf(rows.data(), rows.data() + rows.size());
        hour.start = pass.hour;
        if (!writeFigures(Tier::Minute, d.id, minutes) || !writeFigures(Tier::Hour, d.id, {hour}))
            return false;
    } while (!pass.done() && (budgetMs < 0 || clock.elapsed() < budgetMs));
    if (pass.done() && !setRolledUpTo(pass.hour + Hour))
        return false;
    return exec("COMMIT");
}

bool HistoryStore::thin(qint64 now)
{
    ThinPass pass = beginThin(now);
    while (!pass.done())
        if (!continueThin(pass, -1))
            return false;
    return true;
}

HistoryStore::ThinPass HistoryStore::beginThin(qint64 now) const
{
    ThinPass pass;
    pass.probeCut = std::min(now - ProbeKeep, rolledUpTo());
    pass.minuteCut = (now - MinuteKeep) / Minute;
    pass.hourCut = (now - HourKeep) / Hour;
    pass.changeCut = now - HourKeep;
    pass.devices = devices();
    return pass;
}

bool HistoryStore::continueThin(ThinPass &pass, qint64 budgetMs)
{
    if (pass.done())
        return true;
    QElapsedTimer clock;
    clock.start();
    if (!exec("BEGIN IMMEDIATE"))
        return false;
    sqlite3_stmt *delProbe = prepare("DELETE FROM probe WHERE device=? AND t<?");
    sqlite3_stmt *delMinute = prepare("DELETE FROM minute WHERE device=? AND t<?");
    sqlite3_stmt *delHour = prepare("DELETE FROM hour WHERE device=? AND t<?");
    // The last change before the cut stays: it tells the state the kept time begins with.
    sqlite3_stmt *delChange = prepare("DELETE FROM change WHERE device=?1 AND t<(SELECT max(t) FROM change "
                                      "WHERE device=?1 AND t<?2)");
    if (!delProbe || !delMinute || !delHour || !delChange)
        return fail("thin");
    const auto run = [](sqlite3_stmt *st, qint64 device, qint64 cut) {
        sqlite3_bind_int64(st, 1, device);
        sqlite3_bind_int64(st, 2, cut);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return rc == SQLITE_DONE;
    };
    while (pass.next < pass.devices.size()) {
        const qint64 id = pass.devices[pass.next++].id;
        if (!run(delProbe, id, pass.probeCut) || !run(delMinute, id, pass.minuteCut) ||
            !run(delHour, id, pass.hourCut) || !run(delChange, id, pass.changeCut))
            return fail("thin");
        if (budgetMs >= 0 && clock.elapsed() >= budgetMs)
            break;
    }
    if (pass.next >= pass.devices.size()) {
        // A device deleted from the inventory keeps its history until all of it has been thinned.
        sqlite3_stmt *delDevice = prepare("DELETE FROM device WHERE lastSeen<?");
        if (!delDevice)
            return fail("thin");
        sqlite3_bind_int64(delDevice, 1, pass.changeCut);
        const int rc = sqlite3_step(delDevice);
        sqlite3_reset(delDevice);
        if (rc != SQLITE_DONE)
            return fail("thin");
        pass.finished = true;
    }
    return exec("COMMIT");
}

std::vector<HistoryStore::Device> HistoryStore::devices() const
{
    std::vector<Device> result;
    sqlite3_stmt *st = prepare("SELECT id, name, address, lastSeen FROM device ORDER BY id");
    if (!st)
        return result;
    const Stepper reset(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        result.push_back({sqlite3_column_int64(st, 0),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 1))),
                          QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2))),
                          sqlite3_column_int64(st, 3)});
    }
    return result;
}

std::optional<HistoryStore::Device> HistoryStore::device(qint64 id) const
{
    for (const Device &d : devices())
        if (d.id == id)
            return d;
    return std::nullopt;
}

std::optional<HistoryStore::Device> HistoryStore::findDevice(const QString &nameOrAddress) const
{
    std::optional<Device> found;
    for (const Device &d : devices()) {
        if (d.address == nameOrAddress || d.name.compare(nameOrAddress, Qt::CaseInsensitive) == 0) {
            if (!found || d.lastSeen > found->lastSeen)
                found = d;
        }
    }
    return found;
}

std::vector<HistoryStore::Probe> HistoryStore::probes(qint64 device, qint64 from, qint64 to) const
{
    std::vector<Probe> result;
    sqlite3_stmt *st =
        prepare("SELECT t, rtt, outcome FROM probe WHERE device=? AND t>=? AND t<? ORDER BY t");
    if (!st)
        return result;
    const Stepper reset(st);
    sqlite3_bind_int64(st, 1, device);
    sqlite3_bind_int64(st, 2, from);
    sqlite3_bind_int64(st, 3, to);
    while (sqlite3_step(st) == SQLITE_ROW) {
        result.push_back({device, sqlite3_column_int64(st, 0),
                          sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int(st, 1),
                          sqlite3_column_int(st, 2)});
    }
    return result;
}

std::vector<HistoryStore::Figures> HistoryStore::tierRowsFrom(const char *sql, qint64 unit, qint64 device,
                                                              qint64 from, qint64 to) const
{
    std::vector<Figures> result;
    sqlite3_stmt *st = prepare(sql);
    if (!st)
        return result;
    const Stepper reset(st);
    sqlite3_bind_int64(st, 1, device);
    sqlite3_bind_int64(st, 2, floorTo(from, unit) / unit);
    // Rounded up without overflow: "to the end" is often the largest time there is.
    sqlite3_bind_int64(st, 3, to / unit + (to % unit != 0 ? 1 : 0));
    while (sqlite3_step(st) == SQLITE_ROW)
        result.push_back(rowFigures(st, unit));
    return result;
}

std::vector<HistoryStore::Figures> HistoryStore::tierRows(Tier tier, qint64 device, qint64 from,
                                                          qint64 to) const
{
    switch (tier) {
    case Tier::Minute:
        return tierRowsFrom(
            "SELECT t,n,lost,slow,rmin,rmed,rmax FROM minute WHERE device=? AND t>=? AND t<? ORDER BY t",
            Minute, device, from, to);
    case Tier::Hour:
        return tierRowsFrom(
            "SELECT t,n,lost,slow,rmin,rmed,rmax FROM hour WHERE device=? AND t>=? AND t<? ORDER BY t", Hour,
            device, from, to);
    case Tier::Probe:
        break;
    }
    std::vector<Figures> result;
    for (const Probe &p : probes(device, from, to)) {
        Figures f = figuresOf(&p, &p + 1);
        f.start = p.time;
        f.end = p.time;
        result.push_back(f);
    }
    return result;
}

HistoryStore::Tier HistoryStore::tierFor(qint64 from, qint64 bucket, qint64 now)
{
    if (from >= now - ProbeKeep)
        return Tier::Probe;
    if (bucket < Hour && from >= now - MinuteKeep)
        return Tier::Minute;
    return Tier::Hour;
}

std::vector<HistoryStore::Figures> HistoryStore::buckets(qint64 device, qint64 from, qint64 to, qint64 bucket,
                                                         qint64 now) const
{
    std::vector<Figures> result;
    if (to <= from || bucket <= 0)
        return result;
    const Tier tier = tierFor(from, bucket, now);
    // What has not been summed yet is read from the raw probes.
    const qint64 split = tier == Tier::Probe ? from : std::clamp(rolledUpTo(), from, to);
    std::vector<Figures> rows;
    if (split > from)
        rows = tierRows(tier, device, from, split);
    const std::vector<Probe> raw = split < to ? probes(device, split, to) : std::vector<Probe>{};
    auto rowIt = rows.begin();
    auto rawIt = raw.begin();
    for (qint64 start = from; start < to && (rowIt != rows.end() || rawIt != raw.end()); start += bucket) {
        const qint64 end = std::min(start + bucket, to);
        // Skip quickly over empty stretches.
        qint64 next = to;
        if (rowIt != rows.end())
            next = std::min(next, rowIt->start);
        if (rawIt != raw.end())
            next = std::min(next, rawIt->time);
        if (next >= end) {
            start = from + (next - from) / bucket * bucket - bucket;
            continue;
        }
        std::vector<Figures> parts;
        const auto rowEnd =
            std::find_if(rowIt, rows.end(), [end](const Figures &f) { return f.start >= end; });
        parts.insert(parts.end(), rowIt, rowEnd);
        rowIt = rowEnd;
        const auto rawEnd = std::find_if(rawIt, raw.end(), [end](const Probe &p) { return p.time >= end; });
        if (rawEnd != rawIt)
            parts.push_back(figuresOf(&*rawIt, &*rawIt + (rawEnd - rawIt)));
        rawIt = rawEnd;
        Figures f = mergeFigures(parts.data(), parts.data() + parts.size());
        f.start = start;
        f.end = end;
        if (f.count > 0)
            result.push_back(f);
    }
    return result;
}

std::pair<qint64, qint64> HistoryStore::probeCounts(qint64 device, qint64 from, qint64 to) const
{
    sqlite3_stmt *st = prepare("SELECT count(*), count(rtt) FROM probe WHERE device=? AND t>=? AND t<?");
    if (!st)
        return {0, 0};
    const Stepper reset(st);
    sqlite3_bind_int64(st, 1, device);
    sqlite3_bind_int64(st, 2, from);
    sqlite3_bind_int64(st, 3, to);
    if (sqlite3_step(st) != SQLITE_ROW)
        return {0, 0};
    return {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1)};
}

HistoryStore::Figures HistoryStore::summary(qint64 device, qint64 from, qint64 to, qint64 now) const
{
    Figures f;
    if (to > from) {
        // The fewest rows that cover the range: whole hours from the hour tier, the ragged ends from the
        // minute tier while it is kept, and what has not been summed yet from the raw probes. A month
        // is some 700 rows instead of 43,200 minutes.
        const Tier tier = tierFor(from, Minute, now);
        const qint64 split = tier == Tier::Probe ? from : std::clamp(rolledUpTo(), from, to);
        std::vector<Figures> parts;
        const auto add = [&parts](std::vector<Figures> rows) {
            parts.insert(parts.end(), rows.begin(), rows.end());
        };
        if (split > from && tier == Tier::Hour) {
            add(tierRows(Tier::Hour, device, from, split));
        } else if (split > from) {
            const qint64 firstHour = std::min(floorTo(from + Hour - 1, Hour), split);
            const qint64 lastHour = std::max(floorTo(split, Hour), firstHour);
            if (firstHour > from)
                add(tierRows(Tier::Minute, device, from, firstHour));
            if (lastHour > firstHour)
                add(tierRows(Tier::Hour, device, firstHour, lastHour));
            if (split > lastHour)
                add(tierRows(Tier::Minute, device, lastHour, split));
        }
        if (split < to) {
            const std::vector<Probe> raw = probes(device, split, to);
            if (!raw.empty())
                parts.push_back(figuresOf(raw.data(), raw.data() + raw.size()));
        }
        f = mergeFigures(parts.data(), parts.data() + parts.size());
    }
    f.start = from;
    f.end = to;
    return f;
}

std::vector<HistoryStore::Change> HistoryStore::changes(qint64 device, qint64 from, qint64 to) const
{
    std::vector<Change> result;
    sqlite3_stmt *before =
        prepare("SELECT t, state FROM change WHERE device=? AND t<? ORDER BY t DESC LIMIT 1");
    sqlite3_stmt *within = prepare("SELECT t, state FROM change WHERE device=? AND t>=? AND t<? ORDER BY t");
    if (!before || !within)
        return result;
    {
        const Stepper reset(before);
        sqlite3_bind_int64(before, 1, device);
        sqlite3_bind_int64(before, 2, from);
        if (sqlite3_step(before) == SQLITE_ROW)
            result.push_back({sqlite3_column_int64(before, 0), State(sqlite3_column_int(before, 1))});
    }
    const Stepper reset(within);
    sqlite3_bind_int64(within, 1, device);
    sqlite3_bind_int64(within, 2, from);
    sqlite3_bind_int64(within, 3, to);
    while (sqlite3_step(within) == SQLITE_ROW)
        result.push_back({sqlite3_column_int64(within, 0), State(sqlite3_column_int(within, 1))});
    return result;
}

std::vector<HistoryStore::Outage> HistoryStore::outages(qint64 device, qint64 from, qint64 to) const
{
    std::vector<Outage> result;
    bool dead = false;
    qint64 deadSince = 0;
    for (const Change &c : changes(device, from, to)) {
        if (c.state == State::Dead) {
            if (!dead)
                deadSince = c.time;
            dead = true;
        } else if (dead) {
            if (c.time > from)
                result.push_back({deadSince, c.time, false});
            dead = false;
        }
    }
    if (dead) {
        // Still dead at the range's end: does an answer come later?
        const std::vector<Change> after = changes(device, to, std::numeric_limits<qint64>::max());
        const auto back = std::find_if(after.begin(), after.end(), [to](const Change &c) {
            return c.time >= to && c.state != State::Dead;
        });
        if (back != after.end())
            result.push_back({deadSince, back->time, false});
        else
            result.push_back({deadSince, to, true});
    }
    return result;
}

QString HistoryStore::csv(qint64 device, qint64 from, qint64 to, qint64 bucket, qint64 now) const
{
    const auto time = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
    };
    const auto number = [](qint32 ms) { return ms < 0 ? QString() : QString::number(ms); };
    QString text;
    const Tier tier = tierFor(from, bucket, now);
    const qint64 split = tier == Tier::Probe ? from : std::clamp(rolledUpTo(), from, to);
    if (split > from) {
        text += QStringLiteral("start,end,count,lost,slow,min_ms,median_ms,max_ms\r\n");
        for (const Figures &f : tierRows(tier, device, from, split)) {
            text += time(f.start) + QLatin1Char(',') + time(f.end) + QLatin1Char(',') +
                    QString::number(f.count) + QLatin1Char(',') + QString::number(f.lost) + QLatin1Char(',') +
                    QString::number(f.slow) + QLatin1Char(',') + number(f.minMs) + QLatin1Char(',') +
                    number(f.medianMs) + QLatin1Char(',') + number(f.maxMs) + QStringLiteral("\r\n");
        }
    }
    if (split < to) {
        text += QStringLiteral("time,round_trip_ms,state\r\n");
        for (const Probe &p : probes(device, split, to))
            text += time(p.time) + QLatin1Char(',') + number(p.roundTripMs) + QLatin1Char(',') +
                    stateWord(stateOf(p.outcome)) + QStringLiteral("\r\n");
    }
    return text;
}

QStringList HistoryStore::check() const
{
    QStringList problems;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        problems << QStringLiteral("the integrity check could not run: ") +
                        QString::fromUtf8(sqlite3_errmsg(m_db));
        return problems;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (line != QLatin1String("ok"))
            problems << line;
    }
    const int rc = sqlite3_finalize(st);
    if (rc != SQLITE_OK)
        problems << QString::fromUtf8(sqlite3_errmsg(m_db));
    for (const char *table : {"meta", "device", "probe", "minute", "hour", "change"}) {
        const QByteArray sql = QByteArray("SELECT 1 FROM ") + table + " LIMIT 1";
        if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK)
            problems << QStringLiteral("the table %1 is missing").arg(QLatin1String(table));
        sqlite3_finalize(st);
    }
    return problems;
}

} // namespace store
