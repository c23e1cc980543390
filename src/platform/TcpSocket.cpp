#include "TcpSocket.h"

#include "Dialogs.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QWidget>

namespace platform {

TcpSocket::TcpSocket(QWidget *messageParent, QObject *parent)
    : QObject(parent), m_messageParent(messageParent)
{
}

TcpSocket::~TcpSocket()
{
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

QString TcpSocket::failedText(const QString &host, quint16 port, const QString &reason)
{
    return QStringLiteral("Could not connect to %1 on port %2: %3").arg(host).arg(port).arg(reason);
}

QString TcpSocket::closedText(const QString &host)
{
    return QStringLiteral("The connection to %1 was closed by the remote host.").arg(host);
}

QString TcpSocket::busyText()
{
    return QStringLiteral("A connection is already open or being made. Disconnect first.");
}

void TcpSocket::connectToHost()
{
    if (m_state == State::Connecting || m_state == State::Connected) {
        report(busyText());
        return;
    }
    dropSocket();
    ++m_generation;
    m_reported = false;
    m_socket = new QTcpSocket(this);
    // Take no more than this from the kernel ahead of the reader: a server that sends faster than the
    // window shows is held back by TCP itself instead of filling memory.
    m_socket->setReadBufferSize(ReadBufferSize);
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_state = State::Connected;
        // Typed keys go out one byte at a time; do not let the kernel hold them back.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        emit connected();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { emit dataArrival(m_socket->bytesAvailable()); });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { onError(); });
    connect(m_socket, &QTcpSocket::disconnected, this, [this] { onDisconnected(); });
    if (m_localPort != 0)
        m_socket->bind(QHostAddress::Any, m_localPort);
    m_state = State::Connecting;
    m_socket->connectToHost(m_remoteHost, m_remotePort);
}

void TcpSocket::close()
{
    dropSocket();
    ++m_generation;
    m_reported = false;
    m_state = State::Closed;
}

bool TcpSocket::sendData(const QByteArray &bytes)
{
    if (m_state != State::Connected || !m_socket)
        return false;
    if (m_socket->write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the kernel now, so that each send stands on its own and keeps its order
    // with what the window does next.
    m_socket->flush();
    return true;
}

QByteArray TcpSocket::getData()
{
    return m_socket ? m_socket->readAll() : QByteArray();
}

qint64 TcpSocket::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}

void TcpSocket::closeWithMessage(const QString &text)
{
    dropSocket();
    m_state = State::Error;
    report(text);
}

void TcpSocket::onError()
{
    const QAbstractSocket::SocketError error = m_socket->error();
    if (m_state == State::Connecting) {
        m_state = State::Error;
        report(failedText(m_remoteHost, m_remotePort, m_socket->errorString()));
    } else if (m_state == State::Connected) {
        m_state = State::Error;
        report(error == QAbstractSocket::RemoteHostClosedError
                   ? closedText(m_remoteHost)
                   : QStringLiteral("The connection to %1 was lost: %2")
                         .arg(m_remoteHost, m_socket->errorString()));
    }
}

void TcpSocket::onDisconnected()
{
    if (m_state == State::Connected) {
        m_state = State::Error;
        report(closedText(m_remoteHost));
    }
}

void TcpSocket::report(const QString &text)
{
    if (m_reported)
        return;
    m_reported = m_state == State::Error; // the busy notice does not use up the attempt's one message
    emit errorOccurred(text);
    const int generation = m_generation;
    QTimer::singleShot(0, this, [this, generation, text] {
        if (generation != m_generation)
            return;
        QWidget *parent = m_messageParent;
        const QString title = parent ? parent->windowTitle() : QStringLiteral("Connection");
        Dialogs::message(parent, title, text, QMessageBox::Warning);
    });
}

void TcpSocket::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}

} // namespace platform
