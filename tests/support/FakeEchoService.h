#pragma once

#include "platform/EchoService.h"

#include <deque>
#include <QByteArray>
#include <QList>

namespace testsupport {

// An echo service that plays a script of replies (a request with the script used up gets no reply,
// status 11010) and records every request. Installs itself for its lifetime.
class FakeEchoService final : public platform::EchoService
{
public:
    struct Request
    {
        quint32 address;
        int timeToLive;
        QByteArray payload;
        int timeoutMs;
    };

    FakeEchoService();
    ~FakeEchoService() override;
    FakeEchoService(const FakeEchoService &) = delete;
    FakeEchoService &operator=(const FakeEchoService &) = delete;

    void queue(const platform::EchoReply &reply) { m_script.push_back(reply); }
    const QList<Request> &requests() const { return m_requests; }

    platform::EchoReply sendEcho(quint32 address, int timeToLive, const QByteArray &payload,
                                 int timeoutMs) override;

private:
    std::deque<platform::EchoReply> m_script;
    QList<Request> m_requests;
};

} // namespace testsupport
