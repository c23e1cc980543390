#include "FakeModem.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

namespace testsupport {

FakeModem::FakeModem()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0)
        return;
    if (::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(::ptsname(m_master));
    // Raw from the start so that nothing is echoed or translated before the program sets its own modes.
    const int slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
    if (slave >= 0) {
        termios tio{};
        if (::tcgetattr(slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(slave, TCSANOW, &tio);
        }
        ::close(slave);
    }
    m_poll.setInterval(5);
    connect(&m_poll, &QTimer::timeout, this, &FakeModem::poll);
    m_poll.start();
}

FakeModem::~FakeModem()
{
    if (m_master >= 0)
        ::close(m_master);
}

bool FakeModem::portOpen() const
{
    if (m_master < 0)
        return false;
    // The master reports a hang-up while no one holds the slave side open.
    pollfd fd{m_master, POLLIN, 0};
    if (::poll(&fd, 1, 0) < 0)
        return false;
    return !(fd.revents & POLLHUP);
}

void FakeModem::send(const QByteArray &bytes)
{
    if (m_master >= 0 && !bytes.isEmpty()) {
        const ssize_t written = ::write(m_master, bytes.constData(), size_t(bytes.size()));
        Q_UNUSED(written);
    }
}

void FakeModem::answerDialWith(const QList<QByteArray> &chunks, int gapMs)
{
    m_answer = chunks;
    m_gapMs = gapMs;
}

QByteArray FakeModem::received()
{
    drain();
    return m_received;
}

void FakeModem::drain()
{
    if (m_master < 0)
        return;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break; // EAGAIN: nothing waiting; EIO: the port is closed
        m_received.append(buffer, n);
    }
}

void FakeModem::poll()
{
    drain();
    // Answer each complete dial command once.
    int complete = 0;
    qsizetype from = 0;
    while ((from = m_received.indexOf("ATDT", from)) >= 0) {
        const qsizetype end = m_received.indexOf(";\r", from);
        if (end < 0)
            break;
        ++complete;
        from = end;
    }
    while (m_dialsAnswered < complete) {
        ++m_dialsAnswered;
        sendChunks(m_answer);
    }
}

void FakeModem::sendChunks(QList<QByteArray> chunks)
{
    if (chunks.isEmpty())
        return;
    send(chunks.takeFirst());
    if (!chunks.isEmpty())
        QTimer::singleShot(m_gapMs, this, [this, chunks] { sendChunks(chunks); });
}

} // namespace testsupport
