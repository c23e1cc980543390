#pragma once

#include "Statements.h"
#include "StoreError.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

// The cursor's end-of-set test keeps its established name, EOF(); the C library's EOF macro would
// swallow it, so it is withdrawn here (use std::char_traits<char>::eof() where the C value is wanted).
#undef EOF

namespace store {

class Database;

// The actions of a change of the current row, as the data control's Validate event numbers them.
namespace Action {
constexpr int Cancel = 0;
constexpr int MoveFirst = 1;
constexpr int MovePrevious = 2;
constexpr int MoveNext = 3;
constexpr int MoveLast = 4;
constexpr int AddNew = 5;
constexpr int Update = 6;
constexpr int Delete = 7;
constexpr int Find = 8;
constexpr int Bookmark = 9;
constexpr int Close = 10;
} // namespace Action

// A bookmark is the key (rowid) of a row.
using Bookmark = qint64;

// A record cursor over one selection. It holds the keys of the selected rows and reads a row when it
// is needed, so it sees what other cursors save into its rows, and sees rows they add only after
// Requery. A cursor stepped past the last (first) row has no current row (EOF / BOF); a further step
// the same way fails with Err::NoCurrentRecord.
//
// Failures: the operation returns false (or an empty value) and lastError() tells the number and text;
// a successful operation clears lastError().
class Recordset
{
public:
    // A closed cursor: every operation fails with Err::ObjectClosed until open() succeeds.
    Recordset();
    ~Recordset();
    Recordset(const Recordset &) = delete;
    Recordset &operator=(const Recordset &) = delete;

    // Opens a cursor by code (an updatable dynamic set).
    static std::unique_ptr<Recordset> open(const QString &fileName, const Statement &statement,
                                           StoreError *error = nullptr);

    // (Re)opens this cursor on a file and a statement and makes the first row current. On failure the
    // cursor keeps what it held before.
    bool open(const std::shared_ptr<Database> &database, const Statement &statement);
    bool isOpen() const;
    void Close();

    // Runs the statement anew and makes the first row current.
    bool Requery();

    // --- position ---
    bool EOF() const;
    bool BOF() const;
    bool MoveFirst();
    bool MoveLast();
    bool MoveNext();
    bool MovePrevious();
    bool Move(int rows);                 // relative to the current row
    bool Move(int rows, Bookmark start); // relative to the row of `start`
    int RecordCount() const;
    int AbsolutePosition() const; // 0-based; -1 with no current row
    bool setAbsolutePosition(int position);
    double PercentPosition() const; // (position + 1) / count * 100; 0 with no current row
    bool setPercentPosition(double percent);
    Bookmark bookmark() const;           // the current row's key; 0 with none
    bool setBookmark(Bookmark bookmark); // `Bookmark = x`
    Bookmark LastModified() const;       // the row last added or saved by this cursor; 0 with none

    // --- rows ---
    bool AddNew();
    bool Edit();
    bool Update();
    bool CancelUpdate();
    bool Delete();        // leaves no current row until the next move
    int EditMode() const; // 0 none, 1 Edit, 2 AddNew

    // The current row's value of a column (Null: an invalid QVariant). Yes/no columns read as bool,
    // long integers as qlonglong, texts as QString. During Edit/AddNew, values set so far.
    QVariant Fields(const QString &column) const;
    QVariant Collect(const QString &column) const { return Fields(column); }
    // Sets a column of the row being edited or added (Edit or AddNew first).
    bool setField(const QString &column, const QVariant &value);
    QStringList fieldNames() const;
    bool hasField(const QString &column) const;

    // --- find ---
    bool FindFirst(const Criteria &criteria);
    bool FindNext(const Criteria &criteria);
    bool NoMatch() const;

    // --- description ---
    QString Name() const;
    QDateTime DateCreated() const;
    QDateTime LastUpdated() const;
    bool LockEdits() const;
    void setLockEdits(bool on);
    Statement statement() const;
    std::shared_ptr<Database> database() const;

    StoreError lastError() const;

    // --- hooks for the data control that owns this cursor ---
    // beforeChange(action) runs before the current row changes (moves, AddNew, Delete, Find, Bookmark,
    // Requery, Close) and before Update saves; returning false cancels the operation. afterMove() runs
    // after the current row changed. Neither runs while another hook is running.
    struct Hooks
    {
        std::function<bool(int action)> beforeChange;
        std::function<void()> afterMove;
    };
    void setHooks(Hooks hooks);

private:
    bool find(const Criteria &criteria, int after);
    bool step(int action, const std::function<int()> &target);
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace store
