#include "FakeEchoService.h"

namespace testsupport {

FakeEchoService::FakeEchoService()
{
    platform::setEchoServiceForTest(this);
}

FakeEchoService::~FakeEchoService()
{
    platform::setEchoServiceForTest(nullptr);
}

platform::EchoReply FakeEchoService::sendEcho(quint32 address, int timeToLive, const QByteArray &payload,
                                              int timeoutMs)
{
    m_requests.append({address, timeToLive, payload, timeoutMs});
    if (m_script.empty())
        return {0, platform::IpStatus::RequestTimedOut, 0};
    const platform::EchoReply reply = m_script.front();
    m_script.pop_front();
    return reply;
}

} // namespace testsupport
