#include "MonitorFakes.h"

#include "store/Recordset.h"
#include "store/Schema.h"
#include "store/Statements.h"

#include <qcoro/qcorotimer.h>
#include <QTimer>

namespace testsupport {

ScriptedEchoService::ScriptedEchoService()
{
    platform::setEchoServiceForTest(this);
}

ScriptedEchoService::~ScriptedEchoService()
{
    platform::setEchoServiceForTest(nullptr);
}

void ScriptedEchoService::script(const QString &address, const QList<platform::EchoReply> &replies)
{
    m_script.insert(address, replies);
}

QString ScriptedEchoService::dotted(quint32 address)
{
    // The bytes of the address in memory order are the dotted parts in order.
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address & 0xFF)
        .arg((address >> 8) & 0xFF)
        .arg((address >> 16) & 0xFF)
        .arg((address >> 24) & 0xFF);
}

platform::EchoReply ScriptedEchoService::sendEcho(quint32 address, int ttl, const QByteArray &, int)
{
    const QString text = dotted(address);
    probed << text;
    timeToLive = ttl;
    auto it = m_script.find(text);
    if (it == m_script.end() || it->isEmpty())
        return fallback;
    return it->size() > 1 ? it->takeFirst() : it->first();
}

QCoro::Task<bool> RecordingAlarms::pagerTrigger(QString failedAddress)
{
    pagedAddresses.append(failedAddress);
    record(QStringLiteral("pager"));
    if (pagerMs > 0) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(pagerMs);
        co_await timer;
    }
    ++pagerCompleted;
    co_return pagerSucceeds;
}

void RecordingAlarms::showErrorNotice(const QString &deviceName)
{
    record(QStringLiteral("notice ") + deviceName);
}

void RecordingAlarms::writeErrorLog(const QString &lastFailureText)
{
    record(QStringLiteral("log ") + lastFailureText);
}

void RecordingAlarms::record(const QString &event)
{
    events << event;
    if (onEvent)
        onEvent(event);
}

bool makeInventory(const QList<DeviceRow> &rows, const QString &file)
{
    store::StoreError error;
    if (!store::createSchema(file, &error, true)) {
        qWarning("createSchema: %s", qPrintable(error.text));
        return false;
    }
    auto rs = store::Recordset::open(file, store::Statements::table(QStringLiteral("Domain1")), &error);
    if (!rs) {
        qWarning("open: %s", qPrintable(error.text));
        return false;
    }
    for (const DeviceRow &row : rows) {
        bool ok = rs->AddNew() && rs->setField(QStringLiteral("DeviceName"), row.name) &&
                  rs->setField(QStringLiteral("DeviceIP"), row.address) &&
                  rs->setField(QStringLiteral("InTestQue"), row.queue);
        if (ok && row.status.isValid())
            ok = rs->setField(QStringLiteral("Status"), row.status);
        if (ok && row.message.isValid())
            ok = rs->setField(QStringLiteral("Message"), row.message);
        if (!ok || !rs->Update()) {
            qWarning("add row: %s", qPrintable(rs->lastError().text));
            return false;
        }
    }
    return true;
}

QVariantList deviceColumn(const QString &column, const QString &file)
{
    QVariantList values;
    auto rs = store::Recordset::open(file, store::Statements::table(QStringLiteral("Domain1")));
    if (!rs)
        return values;
    for (rs->MoveFirst(); !rs->EOF(); rs->MoveNext())
        values << rs->Fields(column);
    return values;
}

} // namespace testsupport
