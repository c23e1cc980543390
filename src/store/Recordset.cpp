#include "Recordset.h"

#include "Database.h"
#include "Schema.h"

#include <algorithm>
#include <cmath>
#include <QFileInfo>
#include <QHash>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace store {

namespace {

enum class ColumnKind
{
    Text,
    Integer,
    YesNo,
    Other
};

// Prepared statements live as long as the cursor's selection.
struct Stmt
{
    sqlite3_stmt *handle = nullptr;
    Stmt() = default;
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    ~Stmt() { sqlite3_finalize(handle); }
    void reset(sqlite3_stmt *h)
    {
        sqlite3_finalize(handle);
        handle = h;
    }
};

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

bool bindValue(sqlite3_stmt *statement, int index, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return sqlite3_bind_null(statement, index) == SQLITE_OK;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return sqlite3_bind_int(statement, index, value.toBool() ? 1 : 0) == SQLITE_OK;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return sqlite3_bind_int64(statement, index, value.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble()) == SQLITE_OK;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()), SQLITE_TRANSIENT) ==
               SQLITE_OK;
    }
    }
}

// Turns the engine's refusal of a row into the numbers the program's handlers know.
StoreError engineError(sqlite3 *db, const QString &table)
{
    const int code = sqlite3_extended_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (code == SQLITE_CONSTRAINT_CHECK) {
        const qsizetype colon = message.lastIndexOf(QLatin1Char(':'));
        const QString constraint = colon >= 0 ? message.mid(colon + 1).trimmed() : QString();
        const bool width = constraint.startsWith(QLatin1String("width_"));
        if (width || constraint.startsWith(QLatin1String("number_"))) {
            const QString column = constraint.mid(width ? 6 : 7);
            StoreError error = makeError(width ? Err::FieldTooSmall : Err::TypeConversion,
                                         QStringLiteral("field '%1.%2'").arg(table, column));
            error.column = column;
            return error;
        }
    }
    if ((code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED)
        return makeError(Err::Locked, message);
    if (code == SQLITE_CONSTRAINT_UNIQUE || code == SQLITE_CONSTRAINT_PRIMARYKEY)
        return makeError(Err::DuplicateValue);
    if (code == SQLITE_NOTADB)
        return makeError(Err::UnrecognizedFormat, QString::fromUtf8(sqlite3_db_filename(db, "main")));
    return makeError(Err::EngineError, message);
}

qsizetype indexOfName(const QStringList &names, const QString &name)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

struct Recordset::Impl
{
    std::shared_ptr<Database> db;
    Statement statement;
    QString table;       // as the file spells it
    QStringList columns; // the columns the cursor shows
    std::vector<ColumnKind> kinds;
    QHash<QString, int> columnIndex; // lower-case name -> index in columns
    QStringList tableColumns;        // every column of the table (for finds and new rows)

    std::vector<qint64> keys;
    mutable QHash<qint64, int> positions; // key -> position, for keys in no key order
    mutable bool positionsValid = false;  // whether `positions` and `keysAscending` hold for `keys`
    mutable bool keysAscending = false;
    int pos = 0;            // -1 BOF, keys.size() EOF
    bool noCurrent = false; // after Delete, until the next move
    int editMode = 0;       // 0 none, 1 Edit, 2 AddNew
    std::vector<QVariant> buffer;
    std::vector<bool> bufferSet;
    Bookmark lastModified = 0;
    bool noMatch = false;
    bool lockEdits = true;
    mutable StoreError error;
    Hooks hooks;
    bool inHook = false;

    // Rows are read with only the columns that callers have asked for so far (a walk that reads three
    // columns does not pay for thirty), or with the columns that the statement names. The statements
    // themselves are the connection's, shared by every cursor with the same texts.
    mutable QString rowSql;               // one row by key
    mutable QString rangeSql;             // the rows of a key range, by key
    mutable QString readSelect;           // the rowid and the read columns, without a condition
    mutable std::vector<int> readColumns; // column indexes the two statements return, after the rowid
    mutable std::vector<int> slotOf;      // column index -> place in readColumns, or -1
    QHash<QString, int> tableColumnIndex; // name, and lower-case name -> index in tableColumns (for finds)
    mutable std::vector<QString> findSql; // by index in tableColumns, once a find needs it

    // A window of rows read ahead, in the compact form the engine returns: the values are turned into
    // QVariants only when a caller asks for a column.
    struct Cell
    {
        int type = SQLITE_NULL;
        qint64 integer = 0;
        double real = 0;
        int offset = 0;
        int length = 0;
    };
    struct Window
    {
        int first = 0;
        int count = 0;
        std::vector<char> found;
        std::vector<Cell> cells;
        std::string bytes; // keeps its room from one read to the next
        qint64 changes = -1;
        int dataVersion = -1;
        int lastRead = -1;
        quint64 checkedMove = 0; // the move at which the other connections' version was last checked
    };
    mutable Window window;
    Window spare;      // a find reads its row here, then swaps it in
    quint64 moves = 1; // counts changes of the current row

    int count() const { return int(keys.size()); }
    bool hasCurrent() const { return !noCurrent && editMode != 2 && pos >= 0 && pos < count(); }

    void setError(const StoreError &e) const { error = e; }
    bool fail(int number, const QString &detail = {}) const
    {
        error = makeError(number, detail);
        return false;
    }
    bool ok() const
    {
        error = {};
        return true;
    }

    // Prepares the lookup of positions by key. A selection in key order (every statement without an order
    // of its own) is searched as it is; any other gets a map.
    void indexKeys() const
    {
        if (positionsValid)
            return;
        positions.clear();
        keysAscending = std::is_sorted(keys.begin(), keys.end());
        if (!keysAscending) {
            positions.reserve(qsizetype(keys.size()));
            for (int i = 0; i < count(); ++i)
                positions.insert(keys[size_t(i)], i);
        }
        positionsValid = true;
    }

    // Whether the selection is in key order (then positions follow the keys).
    bool inKeyOrder() const
    {
        indexKeys();
        return keysAscending;
    }

    // The position of a key in the selection, or -1.
    int positionOf(qint64 key) const
    {
        indexKeys();
        if (keysAscending) {
            const auto it = std::lower_bound(keys.begin(), keys.end(), key);
            return it != keys.end() && *it == key ? int(it - keys.begin()) : -1;
        }
        return positions.value(key, -1);
    }

    int columnOf(const QString &name) const
    {
        auto it = columnIndex.constFind(name);
        if (it != columnIndex.constEnd())
            return it.value();
        return columnIndex.value(name.toLower(), -1);
    }

    void stamp(qint64 *changes, int *version) const
    {
        sqlite3 *h = db->handle();
        *changes = sqlite3_total_changes64(h);
        *version = 0;
        sqlite3_file_control(h, "main", SQLITE_FCNTL_DATA_VERSION, version);
    }

    void invalidate() const { window.count = 0; }

    // Sets the columns that rows are read with; the window read with others is dropped.
    void setReadColumns(std::vector<int> read) const
    {
        readColumns = std::move(read);
        slotOf.assign(size_t(columns.size()), -1);
        for (int i = 0; i < int(readColumns.size()); ++i)
            slotOf[size_t(readColumns[size_t(i)])] = i;
        QString select = QStringLiteral("SELECT rowid");
        for (int c : readColumns)
            select += QStringLiteral(", ") + quoted(columns[c]);
        select += QStringLiteral(" FROM ") + quoted(table);
        rowSql = select + QStringLiteral(" WHERE rowid = ?");
        rangeSql = select + QStringLiteral(" WHERE rowid BETWEEN ? AND ? ORDER BY rowid");
        readSelect = select;
        std::fill(findSql.begin(), findSql.end(), QString());
        window.count = 0;
    }

    sqlite3_stmt *reader(const QString &sql) const
    {
        sqlite3_stmt *s = db->prepared(sql);
        if (!s)
            setError(engineError(db->handle(), table));
        return s;
    }

    // Reads one row into a window: the values of `width` columns that follow the rowid.
    static void readRow(sqlite3_stmt *s, int width, Window &window)
    {
        for (int c = 0; c < width; ++c) {
            Cell cell;
            cell.type = sqlite3_column_type(s, c + 1);
            switch (cell.type) {
            case SQLITE_INTEGER:
                cell.integer = sqlite3_column_int64(s, c + 1);
                break;
            case SQLITE_FLOAT:
                cell.real = sqlite3_column_double(s, c + 1);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const void *data = cell.type == SQLITE_TEXT
                                       ? static_cast<const void *>(sqlite3_column_text(s, c + 1))
                                       : sqlite3_column_blob(s, c + 1);
                cell.length = sqlite3_column_bytes(s, c + 1);
                cell.offset = int(window.bytes.size());
                window.bytes.append(static_cast<const char *>(data), size_t(cell.length));
                break;
            }
            default:
                break;
            }
            window.cells.push_back(cell);
        }
    }

    bool loadWindow(int position) const
    {
        // A walk reads ahead; a jump (a find, a bookmark) reads only the row it lands on.
        const bool jump = window.lastRead >= 0 ? std::abs(position - window.lastRead) > 1 : position != 0;
        const int size = jump ? 1 : 128;
        int first = position;
        // Reading backwards: keep the window behind the row.
        if (window.lastRead >= 0 && position == window.lastRead - 1)
            first = std::max(0, position - size + 1);
        const int last = std::min(count(), first + size);
        const int n = last - first;
        const int width = int(readColumns.size());
        window.first = first;
        window.count = 0;
        window.found.assign(size_t(n), 0);
        window.cells.clear();
        window.cells.reserve(size_t(n * width));
        window.bytes.clear();
        window.bytes.reserve(size_t(n) * size_t(width) * 16);
        stamp(&window.changes, &window.dataVersion);
        window.checkedMove = moves;

        auto blankRow = [&] { window.cells.resize(window.cells.size() + size_t(width)); };
        bool ascending = true;
        for (int i = first + 1; i < last; ++i) {
            if (keys[size_t(i)] <= keys[size_t(i - 1)]) {
                ascending = false;
                break;
            }
        }
        const qint64 lo = keys[size_t(first)];
        const qint64 hi = keys[size_t(last - 1)];
        // Keys close together: one range scan is cheaper than a lookup per row.
        const bool ranged = ascending && hi - lo < qint64(n) * 4;
        sqlite3_stmt *s = reader(ranged ? rangeSql : rowSql);
        if (!s)
            return false;
        if (ranged) {
            sqlite3_reset(s);
            sqlite3_bind_int64(s, 1, lo);
            sqlite3_bind_int64(s, 2, hi);
            int i = first;
            while (i < last && sqlite3_step(s) == SQLITE_ROW) {
                const qint64 key = sqlite3_column_int64(s, 0);
                while (i < last && keys[size_t(i)] < key) {
                    blankRow();
                    ++i;
                }
                if (i < last && keys[size_t(i)] == key) {
                    readRow(s, width, window);
                    window.found[size_t(i - first)] = 1;
                    ++i;
                }
            }
            while (i++ < last)
                blankRow();
            sqlite3_reset(s);
        } else {
            for (int i = first; i < last; ++i) {
                sqlite3_reset(s);
                sqlite3_bind_int64(s, 1, keys[size_t(i)]);
                if (sqlite3_step(s) == SQLITE_ROW) {
                    readRow(s, width, window);
                    window.found[size_t(i - first)] = 1;
                } else {
                    blankRow();
                }
            }
            sqlite3_reset(s);
        }
        window.count = n;
        return true;
    }

    // Whether the row at `position` is still in the file, and the cell of `column` in it (column -1:
    // only whether the row is there).
    bool rowFound(int position, int column, const Cell **cell) const
    {
        if (column >= 0 && slotOf[size_t(column)] < 0) {
            std::vector<int> read = readColumns;
            read.push_back(column);
            setReadColumns(std::move(read));
        }
        bool fresh = window.count > 0 && position >= window.first && position < window.first + window.count;
        // This connection's own writes (every cursor of the file shares it) are seen at every read; another
        // connection's commits, once per move.
        if (fresh)
            fresh = sqlite3_total_changes64(db->handle()) == window.changes;
        if (fresh && window.checkedMove != moves) {
            int version = 0;
            sqlite3_file_control(db->handle(), "main", SQLITE_FCNTL_DATA_VERSION, &version);
            fresh = version == window.dataVersion;
            window.checkedMove = moves;
        }
        if (!fresh && !loadWindow(position))
            return false;
        window.lastRead = position;
        const int index = position - window.first;
        if (!window.found[size_t(index)])
            return false;
        if (cell)
            *cell = &window.cells[size_t(index) * readColumns.size() + size_t(slotOf[size_t(column)])];
        return true;
    }

    QVariant cellValue(const Cell &cell, int column) const
    {
        switch (cell.type) {
        case SQLITE_INTEGER:
            if (kinds[size_t(column)] == ColumnKind::YesNo)
                return QVariant(cell.integer != 0);
            return QVariant(qlonglong(cell.integer));
        case SQLITE_FLOAT:
            return QVariant(cell.real);
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(window.bytes.data() + cell.offset, cell.length));
        case SQLITE_BLOB:
            return QVariant(QByteArray(window.bytes.data() + cell.offset, cell.length));
        default:
            return QVariant();
        }
    }

    // Converts a value set by a caller to what the column stores; a text that is not a number stays a
    // text so that the store refuses it when the row is saved.
    QVariant toColumn(int column, const QVariant &value) const
    {
        if (!value.isValid() || value.isNull())
            return QVariant();
        switch (kinds[size_t(column)]) {
        case ColumnKind::YesNo:
            if (value.typeId() == QMetaType::QString) {
                const QString text = value.toString().trimmed();
                if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ||
                    text.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0)
                    return QVariant(true);
                if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 ||
                    text.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0)
                    return QVariant(false);
                bool isNumber = false;
                const qlonglong number = text.toLongLong(&isNumber);
                return isNumber ? QVariant(number != 0) : value;
            }
            return QVariant(value.toBool());
        case ColumnKind::Integer:
            if (value.typeId() == QMetaType::QString) {
                const QString text = value.toString().trimmed();
                if (text.isEmpty())
                    return QVariant();
                bool isNumber = false;
                const qlonglong number = text.toLongLong(&isNumber);
                return isNumber ? QVariant(number) : value;
            }
            if (value.typeId() == QMetaType::Double) {
                const double d = value.toDouble();
                if (d == double(qlonglong(d)))
                    return QVariant(qlonglong(d));
            }
            return value;
        case ColumnKind::Text:
            if (value.typeId() == QMetaType::Bool)
                return QVariant(value.toBool() ? QStringLiteral("True") : QStringLiteral("False"));
            return QVariant(value.toString());
        case ColumnKind::Other:
            break;
        }
        return value;
    }

    bool callBefore(int action)
    {
        if (!hooks.beforeChange || inHook)
            return true;
        inHook = true;
        const bool go = hooks.beforeChange(action);
        inHook = false;
        return go;
    }

    void callAfter()
    {
        ++moves;
        if (!hooks.afterMove || inHook)
            return;
        inHook = true;
        hooks.afterMove();
        inHook = false;
    }
};

Recordset::Recordset() : d(std::make_unique<Impl>()) {}

Recordset::~Recordset() = default;

std::unique_ptr<Recordset> Recordset::open(const QString &fileName, const Statement &statement,
                                           StoreError *error)
{
    StoreError openError;
    auto db = Database::open(fileName, &openError);
    if (!db) {
        if (error)
            *error = openError;
        return nullptr;
    }
    return db->OpenRecordset(statement, error);
}

bool Recordset::open(const std::shared_ptr<Database> &database, const Statement &statement)
{
    if (!database)
        return d->fail(Err::ObjectClosed);
    if (isOpen() && !d->callBefore(Action::MoveFirst))
        return d->ok() && false;

    const QString table = database->tableName(statement.table);
    if (table.isEmpty())
        return d->fail(Err::TableNotFound, statement.table);
    const QStringList tableColumns = database->columns(table);
    QStringList columns;
    if (statement.columns.isEmpty()) {
        columns = tableColumns;
    } else {
        for (const QString &wanted : statement.columns) {
            const qsizetype at = indexOfName(tableColumns, wanted);
            if (at < 0)
                return d->fail(Err::ItemNotFound, wanted);
            columns << tableColumns[at];
        }
    }
    sqlite3 *h = database->handle();

    Statement canonical = statement;
    canonical.table = table;
    canonical.columns = columns;
    // A statement that names its columns is read with its keys: the first rows are ready at once.
    const bool readAhead = !statement.columns.isEmpty();
    sqlite3_stmt *raw = database->prepared(readAhead ? canonical.rowSql() : canonical.keySql());
    if (!raw) {
        const StoreError e = engineError(h, table);
        d->setError(e.number == Err::EngineError ? makeError(Err::StatementRejected, e.text) : e);
        return false;
    }
    sqlite3_reset(raw);
    sqlite3_clear_bindings(raw);
    if (sqlite3_bind_parameter_count(raw) != int(statement.values.size()))
        return d->fail(Err::StatementRejected, QStringLiteral("the statement takes %1 values, %2 given")
                                                   .arg(sqlite3_bind_parameter_count(raw))
                                                   .arg(statement.values.size()));
    for (int i = 0; i < int(statement.values.size()); ++i)
        bindValue(raw, i + 1, statement.values[i]);
    constexpr int MostRowsAhead = 4096;
    std::vector<qint64> keys;
    Impl::Window ahead;
    const int width = readAhead ? int(columns.size()) : 0;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        keys.push_back(sqlite3_column_int64(raw, 0));
        if (readAhead && ahead.count < MostRowsAhead) {
            Impl::readRow(raw, width, ahead);
            ahead.found.push_back(1);
            ++ahead.count;
        }
    }
    sqlite3_reset(raw);
    if (rc != SQLITE_DONE) {
        d->setError(engineError(h, table));
        return false;
    }

    // Everything is ready: take the new selection.
    Impl &x = *d;
    x.db = database;
    x.statement = statement;
    x.table = table;
    x.columns = columns;
    x.tableColumns = tableColumns;
    x.tableColumnIndex.clear();
    x.findSql.clear();
    x.kinds.clear();
    x.columnIndex.clear();
    for (int i = 0; i < int(columns.size()); ++i) {
        const QString type = database->columnType(table, columns[i]);
        ColumnKind kind = ColumnKind::Other;
        if (type.contains(QLatin1String("BOOL")))
            kind = ColumnKind::YesNo;
        else if (type.contains(QLatin1String("INT")))
            kind = ColumnKind::Integer;
        else if (type.contains(QLatin1String("TEXT")) || type.contains(QLatin1String("CHAR")))
            kind = ColumnKind::Text;
        x.kinds.push_back(kind);
        x.columnIndex.insert(columns[i], i);
        x.columnIndex.insert(columns[i].toLower(), i);
    }
    x.keys = std::move(keys);
    x.positionsValid = false;
    x.pos = 0;
    x.noCurrent = false;
    x.editMode = 0;
    x.noMatch = false;
    std::vector<int> read;
    for (int i = 0; i < width; ++i)
        read.push_back(i);
    x.setReadColumns(std::move(read));
    x.window = std::move(ahead);
    x.stamp(&x.window.changes, &x.window.dataVersion);
    x.window.checkedMove = x.moves + 1; // read at the move below, with the version just taken
    x.callAfter();
    x.ok();
    return true;
}

bool Recordset::isOpen() const
{
    return d->db != nullptr;
}

void Recordset::Close()
{
    if (!isOpen())
        return;
    d->callBefore(Action::Close);
    d->keys.clear();
    d->positionsValid = false;
    d->window = {};
    d->editMode = 0;
    d->db.reset();
    d->ok();
}

bool Recordset::Requery()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    const auto db = d->db;
    return open(db, d->statement);
}

bool Recordset::EOF() const
{
    return d->keys.empty() || (d->editMode != 2 && d->pos >= d->count());
}

bool Recordset::BOF() const
{
    return d->keys.empty() || (d->editMode != 2 && d->pos < 0);
}

// One step of the cursor: `target` names the position to go to (-1 before the first row, count()
// past the last) or -2 when the step fails. It is asked again after the data control's hook ran, since
// saving the bound fields may have changed the set.
bool Recordset::step(int action, const std::function<int()> &target)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (target() == -2)
        return d->fail(Err::NoCurrentRecord);
    if (!d->callBefore(action))
        return d->ok() && false;
    const int to = target();
    if (to == -2)
        return d->fail(Err::NoCurrentRecord);
    d->pos = std::clamp(to, -1, d->count());
    d->noCurrent = false;
    d->editMode = 0;
    d->callAfter();
    return d->ok();
}

bool Recordset::MoveFirst()
{
    return step(Action::MoveFirst, [this] { return d->keys.empty() ? -2 : 0; });
}

bool Recordset::MoveLast()
{
    return step(Action::MoveLast, [this] { return d->keys.empty() ? -2 : d->count() - 1; });
}

bool Recordset::MoveNext()
{
    return step(Action::MoveNext, [this] {
        if (d->keys.empty())
            return d->noCurrent ? 0 : -2; // the last row was just deleted: the set is at its end
        if (d->editMode == 2)
            return std::min(d->pos + 1, d->count());
        if (d->noCurrent)
            return d->pos; // the row after the deleted one moved into its place
        if (d->pos >= d->count())
            return -2;
        return d->pos + 1;
    });
}

bool Recordset::MovePrevious()
{
    return step(Action::MovePrevious, [this] {
        if (d->keys.empty())
            return d->noCurrent ? -1 : -2;
        if (d->editMode == 2)
            return std::min(d->pos, d->count()) - 1;
        if (d->noCurrent)
            return d->pos - 1;
        if (d->pos < 0)
            return -2;
        return d->pos - 1;
    });
}

bool Recordset::Move(int rows)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (!d->hasCurrent())
        return d->fail(Err::NoCurrentRecord);
    return Move(rows, d->keys[size_t(d->pos)]);
}

bool Recordset::Move(int rows, Bookmark start)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->positionOf(start) < 0)
        return d->fail(Err::InvalidBookmark);
    const int action = rows > 0 ? Action::MoveNext : rows < 0 ? Action::MovePrevious : Action::Bookmark;
    if (!d->callBefore(action))
        return d->ok() && false;
    const int at = d->positionOf(start);
    if (at < 0)
        return d->fail(Err::InvalidBookmark);
    const qint64 to = qint64(at) + rows;
    d->pos = int(std::clamp<qint64>(to, -1, d->count()));
    d->noCurrent = false;
    d->editMode = 0;
    d->callAfter();
    return d->ok();
}

int Recordset::RecordCount() const
{
    return d->count();
}

int Recordset::AbsolutePosition() const
{
    return d->hasCurrent() ? d->pos : -1;
}

bool Recordset::setAbsolutePosition(int position)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (position < 0 || position >= d->count())
        return d->fail(Err::InvalidArgument);
    if (d->hasCurrent())
        return Move(position - d->pos);
    const Bookmark target = d->keys[size_t(position)];
    return Move(0, target);
}

double Recordset::PercentPosition() const
{
    if (!d->hasCurrent())
        return 0;
    return double(d->pos + 1) * 100.0 / double(d->count());
}

bool Recordset::setPercentPosition(double percent)
{
    if (percent < 0 || percent > 100)
        return d->fail(Err::InvalidArgument);
    if (d->keys.empty())
        return d->fail(Err::NoCurrentRecord);
    int position = int(std::ceil(percent * d->count() / 100.0)) - 1;
    position = std::clamp(position, 0, d->count() - 1);
    return setAbsolutePosition(position);
}

Bookmark Recordset::bookmark() const
{
    return d->hasCurrent() ? d->keys[size_t(d->pos)] : 0;
}

bool Recordset::setBookmark(Bookmark bookmark)
{
    return Move(0, bookmark);
}

Bookmark Recordset::LastModified() const
{
    return d->lastModified;
}

bool Recordset::AddNew()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (!d->callBefore(Action::AddNew))
        return d->ok() && false;
    d->editMode = 2;
    d->buffer.assign(d->columns.size(), QVariant());
    d->bufferSet.assign(d->columns.size(), false);
    d->callAfter();
    return d->ok();
}

bool Recordset::Edit()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->editMode == 2)
        return d->fail(Err::InvalidOperation);
    if (!d->hasCurrent())
        return d->fail(Err::NoCurrentRecord);
    if (!d->rowFound(d->pos, -1, nullptr))
        return d->fail(Err::RecordDeleted);
    d->editMode = 1;
    d->buffer.assign(d->columns.size(), QVariant());
    d->bufferSet.assign(d->columns.size(), false);
    return d->ok();
}

bool Recordset::Update()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->editMode == 0)
        return d->fail(Err::UpdateWithoutEdit);
    if (!d->callBefore(Action::Update))
        return d->ok() && false;
    if (d->editMode == 0)
        return d->fail(Err::UpdateWithoutEdit);
    sqlite3 *h = d->db->handle();
    QStringList names;
    QVariantList values;
    for (qsizetype i = 0; i < d->columns.size(); ++i) {
        if (!d->bufferSet[size_t(i)])
            continue;
        const QString problem = valueProblem(d->table, d->columns[i], d->buffer[size_t(i)]);
        if (!problem.isEmpty()) {
            StoreError error = makeError(Err::TypeConversion, problem);
            error.column = d->columns[i];
            d->setError(error);
            return false;
        }
    }
    for (qsizetype i = 0; i < d->columns.size(); ++i) {
        if (d->bufferSet[size_t(i)]) {
            names << quoted(d->columns[i]);
            values << d->buffer[size_t(i)];
        }
    }
    QString sql;
    if (d->editMode == 1) {
        if (!d->hasCurrent())
            return d->fail(Err::NoCurrentRecord);
        const qint64 key = d->keys[size_t(d->pos)];
        if (names.isEmpty()) {
            if (!d->rowFound(d->pos, -1, nullptr))
                return d->fail(Err::RecordDeleted);
            d->editMode = 0;
            d->lastModified = key;
            return d->ok();
        }
        sql = QStringLiteral("UPDATE ") + quoted(d->table) + QStringLiteral(" SET ") +
              names.join(QStringLiteral(" = ?, ")) + QStringLiteral(" = ? WHERE rowid = ?");
        values << key;
    } else if (names.isEmpty()) {
        sql = QStringLiteral("INSERT INTO ") + quoted(d->table) + QStringLiteral(" DEFAULT VALUES");
    } else {
        sql = QStringLiteral("INSERT INTO ") + quoted(d->table) + QStringLiteral(" (") +
              names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
              QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK) {
        d->setError(engineError(h, d->table));
        sqlite3_finalize(raw);
        return false;
    }
    Stmt statement;
    statement.reset(raw);
    for (int i = 0; i < int(values.size()); ++i)
        bindValue(raw, i + 1, values[i]);
    if (sqlite3_step(raw) != SQLITE_DONE) {
        d->setError(engineError(h, d->table));
        return false;
    }
    d->db->noteWrite();
    if (d->editMode == 1) {
        if (sqlite3_changes(h) == 0)
            return d->fail(Err::RecordDeleted);
        d->lastModified = d->keys[size_t(d->pos)];
        d->editMode = 0;
        d->invalidate();
        return d->ok();
    }
    // A new row joins the end of this cursor's selection; the row current before AddNew is current again.
    const qint64 key = sqlite3_last_insert_rowid(h);
    const bool wasEOF = d->pos >= d->count();
    const bool staysAscending = d->keys.empty() || d->keys.back() < key;
    d->keys.push_back(key);
    // The lookup stays valid as it is: a larger key keeps the order, any other joins the map.
    if (d->positionsValid && d->keysAscending && !staysAscending)
        d->positionsValid = false;
    else if (d->positionsValid && !d->keysAscending)
        d->positions.insert(key, d->count() - 1);
    if (wasEOF)
        d->pos = d->count();
    d->lastModified = key;
    d->editMode = 0;
    d->invalidate();
    d->callAfter();
    return d->ok();
}

bool Recordset::CancelUpdate()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->editMode == 0)
        return d->fail(Err::UpdateWithoutEdit);
    const bool wasAdding = d->editMode == 2;
    d->editMode = 0;
    if (wasAdding)
        d->callAfter();
    return d->ok();
}

bool Recordset::Delete()
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->editMode == 2)
        return d->fail(Err::InvalidOperation);
    if (!d->hasCurrent())
        return d->fail(Err::NoCurrentRecord);
    if (!d->callBefore(Action::Delete))
        return d->ok() && false;
    if (!d->hasCurrent())
        return d->fail(Err::NoCurrentRecord);
    sqlite3 *h = d->db->handle();
    const qint64 key = d->keys[size_t(d->pos)];
    sqlite3_stmt *raw = nullptr;
    const QString sql =
        QStringLiteral("DELETE FROM ") + quoted(d->table) + QStringLiteral(" WHERE rowid = ?");
    if (sqlite3_prepare_v2(h, sql.toUtf8().constData(), -1, &raw, nullptr) != SQLITE_OK) {
        d->setError(engineError(h, d->table));
        sqlite3_finalize(raw);
        return false;
    }
    Stmt statement;
    statement.reset(raw);
    sqlite3_bind_int64(raw, 1, key);
    if (sqlite3_step(raw) != SQLITE_DONE) {
        d->setError(engineError(h, d->table));
        return false;
    }
    const bool gone = sqlite3_changes(h) > 0;
    d->db->noteWrite();
    d->keys.erase(d->keys.begin() + d->pos);
    d->positionsValid = false;
    d->noCurrent = true;
    d->editMode = 0;
    d->invalidate();
    return gone ? d->ok() : d->fail(Err::RecordDeleted);
}

int Recordset::EditMode() const
{
    return d->editMode;
}

QVariant Recordset::Fields(const QString &column) const
{
    if (!isOpen()) {
        d->fail(Err::ObjectClosed);
        return {};
    }
    const int index = d->columnOf(column);
    if (index < 0) {
        d->fail(Err::ItemNotFound, column);
        return {};
    }
    if (d->editMode != 0 && d->bufferSet[size_t(index)]) {
        d->ok();
        return d->buffer[size_t(index)];
    }
    if (d->editMode == 2) {
        d->ok();
        return {};
    }
    if (!d->hasCurrent()) {
        d->fail(Err::NoCurrentRecord);
        return {};
    }
    const Impl::Cell *cell = nullptr;
    d->ok();
    if (!d->rowFound(d->pos, index, &cell)) {
        if (!d->error)
            d->fail(Err::RecordDeleted);
        return {};
    }
    d->ok();
    return d->cellValue(*cell, index);
}

bool Recordset::setField(const QString &column, const QVariant &value)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->editMode == 0)
        return d->fail(Err::UpdateWithoutEdit);
    const int index = d->columnOf(column);
    if (index < 0)
        return d->fail(Err::ItemNotFound, column);
    d->buffer[size_t(index)] = d->toColumn(index, value);
    d->bufferSet[size_t(index)] = true;
    return d->ok();
}

QStringList Recordset::fieldNames() const
{
    return d->columns;
}

bool Recordset::hasField(const QString &column) const
{
    return d->columnOf(column) >= 0;
}

bool Recordset::FindFirst(const Criteria &criteria)
{
    return find(criteria, -1);
}

bool Recordset::FindNext(const Criteria &criteria)
{
    return find(criteria, d->hasCurrent() ? d->pos : -1);
}

bool Recordset::find(const Criteria &criteria, int after)
{
    if (!isOpen())
        return d->fail(Err::ObjectClosed);
    if (d->tableColumnIndex.isEmpty()) {
        for (int i = 0; i < int(d->tableColumns.size()); ++i) {
            d->tableColumnIndex.insert(d->tableColumns[i], i);
            d->tableColumnIndex.insert(d->tableColumns[i].toLower(), i);
        }
        d->findSql.assign(size_t(d->tableColumns.size()), QString());
    }
    int at = d->tableColumnIndex.value(criteria.column, -1);
    if (at < 0)
        at = d->tableColumnIndex.value(criteria.column.toLower(), -1);
    if (at < 0)
        return d->fail(Err::ItemNotFound, criteria.column);
    if (!d->callBefore(Action::Find))
        return d->ok() && false;
    sqlite3 *h = d->db->handle();
    // The engine answers from the column's index; the cursor only maps the keys to its own order. The
    // row found comes with the columns read so far, ready for the reads that usually follow a find.
    QString &sql = d->findSql[size_t(at)];
    if (sql.isEmpty())
        sql = d->readSelect + QStringLiteral(" WHERE ") + quoted(d->tableColumns[at]) +
              QStringLiteral(" = ? ORDER BY rowid");
    sqlite3_stmt *raw = d->reader(sql);
    if (!raw)
        return false;
    sqlite3_reset(raw);
    bindValue(raw, 1, criteria.value);
    const int width = int(d->readColumns.size());
    // In a selection in key order the first match after `after` is the answer; in any other, every
    // match is weighed.
    const bool keyOrder = d->inKeyOrder();
    Impl::Window &found = d->spare;
    int best = -1;
    int rc;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        const int position = d->positionOf(sqlite3_column_int64(raw, 0));
        if (position > after && (best < 0 || position < best)) {
            best = position;
            found.cells.clear();
            found.bytes.clear();
            Impl::readRow(raw, width, found);
            if (keyOrder) {
                rc = SQLITE_DONE;
                break;
            }
        }
    }
    const bool failed = rc != SQLITE_DONE;
    if (failed)
        d->setError(engineError(h, d->table));
    sqlite3_reset(raw);
    if (failed)
        return false;
    d->noMatch = best < 0;
    if (best >= 0) {
        d->pos = best;
        d->noCurrent = false;
        d->editMode = 0;
        found.first = best;
        found.count = 1;
        found.found.assign(1, 1);
        found.lastRead = best;
        d->stamp(&found.changes, &found.dataVersion);
        found.checkedMove = d->moves + 1; // read at the move below, with the version just taken
        std::swap(d->window, d->spare);   // the old window's room serves the next find
        d->callAfter();
    }
    return d->ok();
}

bool Recordset::NoMatch() const
{
    return d->noMatch;
}

QString Recordset::Name() const
{
    return d->statement.name();
}

QDateTime Recordset::DateCreated() const
{
    if (!isOpen())
        return {};
    const QFileInfo info(d->db->fileName());
    QDateTime born = info.birthTime();
    return born.isValid() ? born : info.metadataChangeTime();
}

QDateTime Recordset::LastUpdated() const
{
    if (!isOpen())
        return {};
    // With write-ahead logging the newest changes may still sit in the log beside the file.
    const QDateTime file = QFileInfo(d->db->fileName()).lastModified();
    const QFileInfo log(d->db->fileName() + QStringLiteral("-wal"));
    return log.exists() && log.lastModified() > file ? log.lastModified() : file;
}

bool Recordset::LockEdits() const
{
    return d->lockEdits;
}

void Recordset::setLockEdits(bool on)
{
    d->lockEdits = on;
}

Statement Recordset::statement() const
{
    return d->statement;
}

std::shared_ptr<Database> Recordset::database() const
{
    return d->db;
}

StoreError Recordset::lastError() const
{
    return d->error;
}

void Recordset::setHooks(Hooks hooks)
{
    d->hooks = std::move(hooks);
}

} // namespace store

namespace store {

std::optional<QVariantList> Database::firstRow(const Statement &statement, StoreError *error) const
{
    StoreError problem;
    std::optional<QVariantList> row;
    Statement canonical = statement;
    canonical.table = tableName(statement.table);
    if (canonical.table.isEmpty()) {
        problem = makeError(Err::TableNotFound, statement.table);
    } else if (sqlite3_stmt *raw = prepared(canonical.sql() + QStringLiteral(" LIMIT 1"))) {
        sqlite3_reset(raw);
        sqlite3_clear_bindings(raw);
        for (int i = 0; i < int(statement.values.size()); ++i)
            bindValue(raw, i + 1, statement.values[i]);
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_ROW) {
            QVariantList values;
            for (int c = 0; c < sqlite3_column_count(raw); ++c) {
                switch (sqlite3_column_type(raw, c)) {
                case SQLITE_INTEGER:
                    if (columnType(canonical.table, QString::fromUtf8(sqlite3_column_name(raw, c)))
                            .contains(QLatin1String("BOOL")))
                        values << QVariant(sqlite3_column_int64(raw, c) != 0);
                    else
                        values << QVariant(qlonglong(sqlite3_column_int64(raw, c)));
                    break;
                case SQLITE_FLOAT:
                    values << QVariant(sqlite3_column_double(raw, c));
                    break;
                case SQLITE_TEXT:
                    values << QVariant(
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, c)),
                                          sqlite3_column_bytes(raw, c)));
                    break;
                case SQLITE_BLOB:
                    values << QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(raw, c)),
                                                  sqlite3_column_bytes(raw, c)));
                    break;
                default:
                    values << QVariant();
                }
            }
            row = std::move(values);
        } else if (rc != SQLITE_DONE) {
            problem = engineError(m_db, canonical.table);
        }
        sqlite3_reset(raw);
    } else {
        problem = engineError(m_db, canonical.table);
    }
    if (error)
        *error = problem;
    return row;
}

} // namespace store
