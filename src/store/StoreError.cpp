#include "StoreError.h"

namespace store {

namespace {

QString standardText(int number)
{
    switch (number) {
    case Err::UpdateWithoutEdit:
        return QStringLiteral("Update or CancelUpdate without AddNew or Edit.");
    case Err::NoCurrentRecord:
        return QStringLiteral("No current record.");
    case Err::DuplicateValue:
        return QStringLiteral("The changes you requested to the table were not successful because they would "
                              "create duplicate values in the index, primary key, or relationship.");
    case Err::FileNotFound:
        return QStringLiteral("Could not find file.");
    case Err::ItemNotFound:
        return QStringLiteral("Item not found in this collection.");
    case Err::TableNotFound:
        return QStringLiteral("Could not find the input table or query.");
    case Err::InvalidBookmark:
        return QStringLiteral("Not a valid bookmark.");
    case Err::FieldTooSmall:
        return QStringLiteral("The field is too small to accept the amount of data you attempted to add.");
    case Err::RecordDeleted:
        return QStringLiteral("Record is deleted.");
    case Err::UnrecognizedFormat:
        return QStringLiteral("Unrecognized database format.");
    case Err::ObjectClosed:
        return QStringLiteral("Object invalid or no longer set.");
    case Err::TypeConversion:
        return QStringLiteral("Data type conversion error.");
    case Err::InvalidArgument:
        return QStringLiteral("Invalid argument.");
    case Err::InvalidOperation:
        return QStringLiteral("Invalid operation.");
    case Err::Locked:
        return QStringLiteral("Could not update; currently locked.");
    case Err::StatementRejected:
        return QStringLiteral("The statement could not be run.");
    default:
        return QStringLiteral("The inventory store failed.");
    }
}

} // namespace

StoreError makeError(int number, const QString &detail)
{
    StoreError error;
    error.number = number;
    if (number == Err::FileNotFound)
        error.text = QStringLiteral("Could not find file '%1'.").arg(detail);
    else if (number == Err::UnrecognizedFormat && !detail.isEmpty())
        error.text = QStringLiteral("Unrecognized database format '%1'.").arg(detail);
    else if (detail.isEmpty())
        error.text = standardText(number);
    else
        error.text = standardText(number) + QStringLiteral(" (") + detail + QLatin1Char(')');
    return error;
}

} // namespace store
