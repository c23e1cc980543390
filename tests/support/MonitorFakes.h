#pragma once

#include "monitor/FailureAlarms.h"
#include "platform/EchoService.h"

#include <functional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace testsupport {

// An echo service that plays a script of replies per address and records every request. It is the
// program's echo service while it lives.
class ScriptedEchoService final : public platform::EchoService
{
public:
    ScriptedEchoService();
    ~ScriptedEchoService() override;
    Q_DISABLE_COPY_MOVE(ScriptedEchoService)

    static platform::EchoReply good(int roundTripMs) { return {1, 0, roundTripMs}; }
    static platform::EchoReply noReply(quint32 status = platform::IpStatus::RequestTimedOut)
    {
        return {0, status, 0};
    }
    static platform::EchoReply errorReply(quint32 status = platform::IpStatus::DestHostUnreachable)
    {
        return {1, status, 0};
    }

    // The replies for `address`, one per request; the last one repeats.
    void script(const QString &address, const QList<platform::EchoReply> &replies);
    // Addresses without a script get this.
    platform::EchoReply fallback = good(1);
    // Dotted addresses in request order.
    QStringList probed;
    int timeToLive = -1;

    platform::EchoReply sendEcho(quint32 address, int timeToLive, const QByteArray &payload,
                                 int timeoutMs) override;

    static QString dotted(quint32 address);

private:
    QHash<QString, QList<platform::EchoReply>> m_script;
};

// Records the alarms of the test cycle in order: "pager", "notice <name>", "log <text>".
class RecordingAlarms final : public monitor::FailureAlarms
{
public:
    QStringList events;
    // Runs right after each event is recorded (a test looks at the panel at that moment).
    std::function<void(const QString &event)> onEvent;
    // The pager trigger stands for a dialling of this length when above 0.
    int pagerMs = 0;
    int pagerCompleted = 0;
    // What each page reports: false stands for a dialling that failed.
    bool pagerSucceeds = true;
    // The failed device's address handed to each page.
    QStringList pagedAddresses;

    QCoro::Task<bool> pagerTrigger(QString failedAddress) override;
    void showErrorNotice(const QString &deviceName) override;
    void writeErrorLog(const QString &lastFailureText) override;

private:
    void record(const QString &event);
};

// One row of Domain1 for a fixture inventory; an invalid QVariant stores Null.
struct DeviceRow
{
    QVariant name;
    QVariant address;
    QVariant queue;
    QVariant status = {};
    QVariant message = {};
};

// Creates `file` (default quorvex.dat in the current folder) as an empty inventory and adds the rows in
// order through the store. Fails the current test on any store error.
bool makeInventory(const QList<DeviceRow> &rows, const QString &file = QStringLiteral("quorvex.dat"));

// Reads one column of every Domain1 row, in insertion order, with a cursor of its own.
QVariantList deviceColumn(const QString &column, const QString &file = QStringLiteral("quorvex.dat"));

} // namespace testsupport
