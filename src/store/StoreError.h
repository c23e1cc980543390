#pragma once

#include <QString>

namespace store {

// A failure of the store: a number and a text, in the numbering that the program's handlers know.
struct StoreError
{
    int number = 0;
    QString text;
    QString column = {}; // the column whose value was refused, when the refusal names one
    explicit operator bool() const { return number != 0; }
};

// The numbers the store reports.
namespace Err {
constexpr int UpdateWithoutEdit = 3020;  // "Update or CancelUpdate without AddNew or Edit."
constexpr int NoCurrentRecord = 3021;    // "No current record."
constexpr int DuplicateValue = 3022;     // a unique index or key refused the row
constexpr int FileNotFound = 3024;       // "Could not find file '...'."
constexpr int ItemNotFound = 3265;       // "Item not found in this collection." (unknown column)
constexpr int TableNotFound = 3078;      // "The Microsoft Jet database engine cannot find the input table..."
constexpr int InvalidBookmark = 3159;    // "Not a valid bookmark."
constexpr int FieldTooSmall = 3163;      // a text longer than its column
constexpr int RecordDeleted = 3167;      // "Record is deleted."
constexpr int UnrecognizedFormat = 3343; // the file is not an inventory
constexpr int ObjectClosed = 3420;       // "Object invalid or no longer set."
constexpr int TypeConversion = 3421;     // "Data type conversion error."
constexpr int StatementRejected = 3131;  // the statement could not be run
constexpr int EngineError = 3049;        // any other failure of the engine
constexpr int InvalidArgument = 3001;    // "Invalid argument."
constexpr int InvalidOperation = 3219;   // "Invalid operation."
constexpr int Locked = 3218; // another program holds the file: "Could not update; currently locked."
} // namespace Err

StoreError makeError(int number, const QString &detail = {});

} // namespace store
