#include "InventoryRows.h"

#include "store/Recordset.h"
#include "TestSupport.h"

namespace testsupport {

bool createInventory()
{
    QString output;
    const int code = runDbTool({QStringLiteral("init"), QStringLiteral("quorvex.dat")}, &output);
    if (code != 0)
        qWarning("quorvex-db init failed (%d): %s", code, qPrintable(output));
    return code == 0;
}

qint64 addInventoryRow(const QString &table, const QList<std::pair<QString, QVariant>> &values)
{
    store::StoreError error;
    auto set = store::Recordset::open(QStringLiteral("quorvex.dat"), store::Statements::table(table), &error);
    if (!set || !set->AddNew()) {
        qWarning("cannot add to %s: %s", qPrintable(table), qPrintable(error.text));
        return 0;
    }
    for (const auto &[column, value] : values)
        set->setField(column, value);
    if (!set->Update()) {
        qWarning("cannot save a row of %s: %s", qPrintable(table), qPrintable(set->lastError().text));
        return 0;
    }
    const qint64 key = set->LastModified();
    set->Close();
    return key;
}

QList<QVariantMap> inventoryRows(const QString &table, const QStringList &columns)
{
    QList<QVariantMap> rows;
    auto set = store::Recordset::open(QStringLiteral("quorvex.dat"), store::Statements::table(table));
    if (!set)
        return rows;
    for (set->MoveFirst(); !set->EOF(); set->MoveNext()) {
        QVariantMap row;
        for (const QString &column : columns)
            row.insert(column, set->Fields(column));
        rows << row;
    }
    set->Close();
    return rows;
}

} // namespace testsupport
