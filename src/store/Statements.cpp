#include "Statements.h"

#include "Schema.h"

namespace store {

namespace {

QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

QString columnList(const QStringList &columns)
{
    if (columns.isEmpty())
        return QStringLiteral("*");
    QStringList list;
    for (const QString &column : columns)
        list << quoted(column);
    return list.join(QStringLiteral(", "));
}

QString whereAndOrder(const Statement &s)
{
    QString text;
    if (!s.filter.isEmpty())
        text += QStringLiteral(" WHERE ") + s.filter;
    // Ties (and statements without an order) fall back to the order the rows were added in.
    if (!s.order.isEmpty())
        text += QStringLiteral(" ORDER BY ") + quoted(s.order) + QStringLiteral(", rowid");
    else
        text += QStringLiteral(" ORDER BY rowid");
    return text;
}

Statement devicesLike(const QString &column, const QString &pattern, bool ordered)
{
    Statement s;
    s.table = QStringLiteral("Domain1");
    s.filter = column + QStringLiteral(" LIKE ?");
    s.values = {pattern};
    if (ordered)
        s.order = QStringLiteral("DeviceName");
    return s;
}

} // namespace

QString Statement::sql() const
{
    return QStringLiteral("SELECT ") + columnList(columns) + QStringLiteral(" FROM ") + quoted(table) +
           whereAndOrder(*this);
}

QString Statement::keySql() const
{
    return QStringLiteral("SELECT rowid FROM ") + quoted(table) + whereAndOrder(*this);
}

QString Statement::rowSql() const
{
    return QStringLiteral("SELECT rowid, ") + columnList(columns) + QStringLiteral(" FROM ") + quoted(table) +
           whereAndOrder(*this);
}

QString Statement::name() const
{
    if (columns.isEmpty() && filter.isEmpty() && order.isEmpty())
        return table;
    return sql();
}

namespace Statements {

Statement table(const QString &name)
{
    Statement s;
    // Only the inventory's own tables can be named; anything else stays as typed and fails to open.
    for (const QString &known : tableNames()) {
        if (known.compare(name, Qt::CaseInsensitive) == 0) {
            s.table = known;
            return s;
        }
    }
    s.table = name;
    return s;
}

Statement allDevices()
{
    return table(QStringLiteral("Domain1"));
}

Statement allDomains()
{
    return table(QStringLiteral("DomainInfo"));
}

Statement monitorDevices()
{
    return devicesLike(QStringLiteral("DeviceName"), QStringLiteral("*"), false);
}

Statement monitorDevicesOrdered()
{
    return devicesLike(QStringLiteral("DeviceName"), QStringLiteral("*"), true);
}

Statement devicesNamed(const QString &typedPattern)
{
    return devicesLike(QStringLiteral("DeviceName"), typedPattern, true);
}

Statement loginInfoDevice(const QString &deviceName)
{
    return devicesLike(QStringLiteral("DeviceName"), deviceName, false);
}

Statement deviceAtAddress(const QString &address)
{
    return devicesLike(QStringLiteral("DeviceIP"), address, false);
}

Statement domainsNamed(const QString &pattern)
{
    Statement s;
    s.table = QStringLiteral("DomainInfo");
    s.filter = QStringLiteral("DomainName LIKE ?");
    s.values = {pattern};
    s.order = QStringLiteral("DomainName");
    return s;
}

Statement treeDevicesOfType(qint64 pubId)
{
    Statement s;
    s.table = QStringLiteral("Domain1");
    s.columns = QStringList{QStringLiteral("DeviceName"), QStringLiteral("DeviceIP")};
    s.filter = QStringLiteral("PubID = ?");
    s.values = {pubId};
    return s;
}

Statement listDevicesOfType(qint64 pubId)
{
    Statement s = treeDevicesOfType(pubId);
    s.columns << QStringLiteral("Status");
    return s;
}

Statement treeDevicesWithoutType()
{
    Statement s = treeDevicesOfType(0);
    s.filter = QStringLiteral("PubID IS NULL OR PubID NOT IN (SELECT PubID FROM Devices)");
    s.values.clear();
    return s;
}

Statement listDevicesWithoutType()
{
    Statement s = treeDevicesWithoutType();
    s.columns << QStringLiteral("Status");
    return s;
}

Statement domainDetail(const QString &domainName)
{
    Statement s;
    s.table = QStringLiteral("DomainInfo");
    s.columns =
        QStringList{QStringLiteral("DomainName"),  QStringLiteral("LogDays"),   QStringLiteral("LogPath"),
                    QStringLiteral("LogOption"),   QStringLiteral("ComPort"),   QStringLiteral("Interval"),
                    QStringLiteral("PingTO"),      QStringLiteral("PagerName"), QStringLiteral("PagerOption"),
                    QStringLiteral("PagerNumber"), QStringLiteral("DomainDB")};
    s.filter = QStringLiteral("DomainName = ?");
    s.values = {domainName};
    return s;
}

Statement typeDetail(qint64 pubId)
{
    Statement s;
    s.table = QStringLiteral("Devices");
    s.columns = QStringList{QStringLiteral("DeviceName"), QStringLiteral("Comments")};
    s.filter = QStringLiteral("PubID = ?");
    s.values = {pubId};
    return s;
}

Criteria findDeviceIP(const QString &address)
{
    return Criteria{QStringLiteral("DeviceIP"), address};
}

Statement messageAtAddress(const QString &address)
{
    Statement s;
    s.table = QStringLiteral("Domain1");
    s.columns = QStringList{QStringLiteral("Message")};
    s.filter = QStringLiteral("DeviceIP = ?");
    s.values = {address};
    return s;
}

Criteria findDeviceID(qint64 id)
{
    return Criteria{QStringLiteral("DeviceID"), id};
}

Statement deviceWithID(qint64 id)
{
    Statement s;
    s.table = QStringLiteral("Domain1");
    s.filter = QStringLiteral("DeviceID = ?");
    s.values = {id};
    return s;
}

Statement mapDevices()
{
    Statement s;
    s.table = QStringLiteral("Domain1");
    s.columns =
        QStringList{QStringLiteral("DeviceID"), QStringLiteral("DeviceName"), QStringLiteral("DeviceIP"),
                    QStringLiteral("PubID"),    QStringLiteral("DeviceType"), QStringLiteral("Status")};
    return s;
}

} // namespace Statements
} // namespace store
