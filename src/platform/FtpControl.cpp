#include "FtpControl.h"

#include <algorithm>
#include <qcorotimer.h>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTimer>

namespace platform {

const QString FtpControl::AnonymousUser = QStringLiteral("anonymous");
const QString FtpControl::AnonymousPassword = QStringLiteral("quorvex@localhost");

namespace {

// The longest a turn of a request's wait lasts when nothing happens; the time-out is checked between.
constexpr std::chrono::milliseconds Tick{250};

bool isPositive(int code)
{
    return code >= 100 && code < 400;
}

} // namespace

bool FtpControl::Login::operator==(const Login &other) const
{
    return address.host == other.address.host && address.port == other.address.port && user == other.user &&
           password == other.password;
}

FtpControl::FtpControl(QObject *parent) : QObject(parent)
{
    m_quiet.start();
}

FtpControl::~FtpControl()
{
    ++m_generation; // a suspended request sees that it is over
    dropConnection();
}

void FtpControl::setURL(const QString &url)
{
    m_url = url;
    const ftp::Address address = ftp::parseAddress(url);
    m_userName = address.user;
    m_password = address.password;
}

FtpCallError FtpControl::Execute(const QString &operation)
{
    const QString text = operation.trimmed();
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    const QString verb = (space < 0 ? text : text.left(space)).toUpper();
    const QString argument = space < 0 ? QString() : text.mid(space + 1);
    if (verb == QLatin1String("CANCEL")) {
        Cancel();
        return {};
    }
    if (verb == QLatin1String("CLOSE")) {
        close();
        return {};
    }
    if (m_executing)
        return {StillExecutingError, QStringLiteral("Still executing last request")};
    const bool known =
        ((verb == QLatin1String("PWD") || verb == QLatin1String("LS") || verb == QLatin1String("DIR")) &&
         argument.isEmpty()) ||
        (verb == QLatin1String("CD") && !argument.trimmed().isEmpty());
    if (!known)
        return {InvalidOperation, QStringLiteral("Invalid operation: ") + text};
    if (!ftp::parseAddress(m_url).valid)
        return {BadUrl, QStringLiteral("URL is malformed")};
    m_executing = true;
    m_data.clear();
    m_dataRead = 0;
    runRequest(++m_generation, verb, argument);
    return {};
}

void FtpControl::Cancel()
{
    if (!m_executing)
        return; // an idle connection stays, so that CLOSE can still say goodbye
    // Where a request stopped half-way the server's state is unknown: the connection goes with it.
    ++m_generation;
    dropConnection();
    m_executing = false;
    emit executingEnded();
}

void FtpControl::close()
{
    ++m_generation;
    dropDataConnection();
    if (m_control && m_control->state() == QAbstractSocket::ConnectedState) {
        setState(Disconnecting);
        QTcpSocket *socket = m_control;
        m_control = nullptr;
        socket->write("QUIT\r\n");
        // The goodbye is written before the socket closes; the socket goes when it has closed.
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(m_timeout, socket, &QObject::deleteLater);
        socket->disconnectFromHost();
        setState(Disconnected);
    }
    dropConnection();
    if (m_executing) {
        m_executing = false;
        emit executingEnded();
    }
}

QString FtpControl::GetChunk(int size)
{
    const QString chunk = m_data.mid(m_dataRead, std::max(size, 0));
    m_dataRead += chunk.size();
    return chunk;
}

void FtpControl::setState(int state)
{
    emit StateChanged(state);
}

void FtpControl::noteReply(const ftp::Reply &reply)
{
    m_responseCode = reply.code;
    m_responseInfo = reply.text;
    setState(ResponseReceived);
}

void FtpControl::fail(quint64 generation, int code, const QString &info, bool drop)
{
    if (!isCurrent(generation))
        return;
    if (drop)
        dropConnection();
    else
        dropDataConnection();
    m_data.clear();
    m_responseCode = code;
    m_responseInfo = info;
    // The error is reported while the request still counts as executing, so that a wait for it goes
    // on only once the report has been dealt with.
    setState(Error);
    if (isCurrent(generation) && m_executing) {
        m_executing = false;
        emit executingEnded();
    }
}

std::optional<ftp::Reply> FtpControl::refuse(quint64 generation, const ftp::Reply &reply)
{
    fail(generation, reply.code, reply.text, false);
    return std::nullopt;
}

void FtpControl::complete(quint64 generation, const ftp::Reply &reply)
{
    if (!isCurrent(generation))
        return;
    m_responseCode = reply.code;
    m_responseInfo = reply.text;
    m_dataRead = 0;
    setState(ResponseCompleted);
    if (isCurrent(generation) && m_executing) {
        m_executing = false;
        emit executingEnded();
    }
}

void FtpControl::dropDataConnection()
{
    if (m_dataSocket) {
        QTcpSocket *socket = m_dataSocket;
        m_dataSocket = nullptr;
        socket->abort();
        socket->deleteLater();
    }
}

void FtpControl::dropConnection()
{
    dropDataConnection();
    if (m_control) {
        QTcpSocket *socket = m_control;
        m_control = nullptr;
        socket->abort();
        socket->deleteLater();
    }
    m_loggedIn = false;
    m_replies = {};
}

QCoro::Task<bool> FtpControl::nextEvent(quint64 generation)
{
    QPointer<FtpControl> self(this);
    {
        // The timer belongs to this turn, so the turn ends even when the sockets or the control go.
        QTimer timer;
        timer.setSingleShot(true);
        const auto heard = [this, &timer] {
            m_quiet.restart();
            timer.start(0);
        };
        const auto changed = [&timer] { timer.start(0); };
        for (QTcpSocket *socket : {m_control.data(), m_dataSocket.data()}) {
            if (!socket)
                continue;
            connect(socket, &QIODevice::readyRead, &timer, heard);
            connect(socket, &QIODevice::bytesWritten, &timer, heard);
            connect(socket, &QAbstractSocket::connected, &timer, heard);
            connect(socket, &QAbstractSocket::hostFound, &timer, changed);
            connect(socket, &QAbstractSocket::stateChanged, &timer, changed);
            connect(socket, &QAbstractSocket::errorOccurred, &timer, changed);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            m_timeout - std::chrono::milliseconds(m_quiet.elapsed()));
        timer.start(std::clamp(left, std::chrono::milliseconds(0), Tick));
        co_await timer;
    }
    if (!self || !isCurrent(generation))
        co_return false;
    if (std::chrono::milliseconds(m_quiet.elapsed()) >= m_timeout) {
        fail(generation, TimedOut, QStringLiteral("Request timed out"), true);
        co_return false;
    }
    co_return true;
}

QCoro::Task<std::optional<ftp::Reply>> FtpControl::readReply(quint64 generation)
{
    bool receiving = false;
    for (;;) {
        while (m_control && m_control->canReadLine()) {
            if (!receiving) {
                receiving = true;
                setState(ReceivingResponse);
                if (!isCurrent(generation))
                    co_return std::nullopt;
            }
            QByteArray line = m_control->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            if (auto reply = m_replies.addLine(ftp::decodeName(line))) {
                if (reply->code == 421) { // the server is closing the connection
                    fail(generation, reply->code, reply->text, true);
                    co_return std::nullopt;
                }
                co_return reply;
            }
        }
        if (!m_control || m_control->state() != QAbstractSocket::ConnectedState) {
            fail(generation, ConnectionLost, QStringLiteral("The connection with the server was reset"),
                 true);
            co_return std::nullopt;
        }
        if (!co_await nextEvent(generation))
            co_return std::nullopt;
    }
}

QCoro::Task<std::optional<ftp::Reply>> FtpControl::command(quint64 generation, QString line)
{
    setState(Requesting);
    if (!isCurrent(generation) || !m_control)
        co_return std::nullopt;
    m_quiet.restart();
    m_control->write(line.toUtf8() + "\r\n");
    setState(RequestSent);
    if (!isCurrent(generation))
        co_return std::nullopt;
    co_return co_await readReply(generation);
}

QCoro::Task<bool> FtpControl::ensureLoggedIn(quint64 generation)
{
    const Login wanted{ftp::parseAddress(m_url), m_userName.isEmpty() ? AnonymousUser : m_userName,
                       m_userName.isEmpty() ? AnonymousPassword : m_password};
    if (m_control && m_control->state() == QAbstractSocket::ConnectedState && m_loggedIn && m_login == wanted)
        co_return true;
    // A connection made anew for the same login goes back to the folder the old one was in.
    const QString restore = m_login == wanted ? m_directory : QString();
    dropConnection();
    m_login = wanted;
    m_directory.clear();
    m_epsvRefused = false;
    m_listing = Listing::Unknown;

    auto *socket = new QTcpSocket(this);
    m_control = socket;
    m_quiet.restart();
    setState(ResolvingHost);
    if (!isCurrent(generation))
        co_return false;
    socket->connectToHost(wanted.address.host, wanted.address.port);
    bool resolvedShown = false;
    for (;;) {
        if (!isCurrent(generation) || m_control != socket)
            co_return false;
        const bool hostFound = socket->state() == QAbstractSocket::ConnectingState ||
                               socket->state() == QAbstractSocket::ConnectedState;
        if (hostFound && !resolvedShown) {
            resolvedShown = true;
            setState(HostResolved);
            setState(Connecting);
            continue;
        }
        if (socket->state() == QAbstractSocket::ConnectedState)
            break;
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            if (socket->error() == QAbstractSocket::HostNotFoundError)
                fail(generation, NameNotResolved,
                     QStringLiteral("The server name or address could not be resolved"), true);
            else
                fail(generation, CannotConnect,
                     QStringLiteral("A connection with the server could not be established: ") +
                         socket->errorString(),
                     true);
            co_return false;
        }
        if (!co_await nextEvent(generation))
            co_return false;
    }
    setState(Connected);

    std::optional<ftp::Reply> reply = co_await readReply(generation);
    while (reply && reply->code >= 100 && reply->code < 200) { // "ready in a moment"
        noteReply(*reply);
        reply = co_await readReply(generation);
    }
    if (!reply)
        co_return false;
    if (reply->code != 220) {
        fail(generation, reply->code, reply->text, true);
        co_return false;
    }
    noteReply(*reply);

    const QString userLine = QStringLiteral("USER ") + wanted.user;
    reply = co_await command(generation, userLine);
    if (!reply)
        co_return false;
    if (reply->code == 331) {
        noteReply(*reply);
        const QString passLine = QStringLiteral("PASS ") + wanted.password;
        reply = co_await command(generation, passLine);
        if (!reply)
            co_return false;
    }
    if (reply->code != 230 && reply->code != 202) {
        fail(generation, reply->code, reply->text, true);
        co_return false;
    }
    noteReply(*reply);

    // The features say whether the server lists folders in the machine-readable form.
    const QString featLine = QStringLiteral("FEAT");
    reply = co_await command(generation, featLine);
    if (!reply)
        co_return false;
    m_listing = reply->code == 211 && reply->text.contains(QLatin1String("MLST"), Qt::CaseInsensitive)
                    ? Listing::Mlsd
                    : Listing::List;
    noteReply(*reply);

    const QString typeLine = QStringLiteral("TYPE I");
    reply = co_await command(generation, typeLine);
    if (!reply)
        co_return false;
    noteReply(*reply);
    m_loggedIn = true;

    if (!restore.isEmpty()) {
        const QString cwdLine = QStringLiteral("CWD ") + restore;
        reply = co_await command(generation, cwdLine);
        if (!reply)
            co_return false;
        if (isPositive(reply->code))
            m_directory = restore;
        noteReply(*reply);
    }
    co_return isCurrent(generation);
}

QCoro::Task<std::optional<ftp::Reply>> FtpControl::transfer(quint64 generation, DataTransfer transfer)
{
    // A passive data connection: EPSV first, PASV where the server does not know it. The data connection
    // goes to the address of the control connection whatever address a PASV reply names.
    std::optional<quint16> port;
    if (!m_epsvRefused) {
        const QString epsvLine = QStringLiteral("EPSV");
        const std::optional<ftp::Reply> reply = co_await command(generation, epsvLine);
        if (!reply)
            co_return std::nullopt;
        noteReply(*reply);
        if (reply->code == 229)
            port = ftp::portOf229(reply->text);
        else if (reply->code >= 500)
            m_epsvRefused = true;
        else
            co_return reply;
    }
    if (!port) {
        const QString pasvLine = QStringLiteral("PASV");
        const std::optional<ftp::Reply> reply = co_await command(generation, pasvLine);
        if (!reply)
            co_return std::nullopt;
        if (reply->code != 227)
            co_return reply;
        noteReply(*reply);
        port = ftp::portOf227(reply->text);
        if (!port) {
            fail(generation, ConnectionLost, QStringLiteral("The server named no data port"), false);
            co_return std::nullopt;
        }
    }
    if (!isCurrent(generation) || !m_control)
        co_return std::nullopt;
    dropDataConnection();
    auto *data = new QTcpSocket(this);
    m_dataSocket = data;
    data->connectToHost(m_control->peerAddress(), *port);

    setState(Requesting);
    if (!isCurrent(generation) || !m_control)
        co_return std::nullopt;
    m_quiet.restart();
    m_control->write(transfer.command.toUtf8() + "\r\n");
    setState(RequestSent);

    std::optional<ftp::Reply> final;
    bool receiving = false;
    for (;;) {
        if (!isCurrent(generation) || !m_control || m_dataSocket != data)
            co_return std::nullopt;
        while (!final && m_control->canReadLine()) {
            if (!receiving) {
                receiving = true;
                setState(ReceivingResponse);
                if (!isCurrent(generation))
                    co_return std::nullopt;
            }
            QByteArray line = m_control->readLine();
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            const std::optional<ftp::Reply> reply = m_replies.addLine(ftp::decodeName(line));
            if (!reply)
                continue;
            if (reply->code < 200) {
                noteReply(*reply);
                if (!isCurrent(generation))
                    co_return std::nullopt;
                continue;
            }
            if (!isPositive(reply->code) || reply->code == 421) {
                dropDataConnection();
                co_return reply;
            }
            final = reply;
        }
        if (m_dataSocket != data)
            co_return std::nullopt;
        if (data->bytesAvailable() > 0) {
            if (!transfer.receive(data->readAll())) {
                fail(generation, InvalidParameter, QStringLiteral("The local file could not be written"),
                     true);
                co_return std::nullopt;
            }
            continue;
        }
        if (data->state() == QAbstractSocket::UnconnectedState) {
            if (data->error() != QAbstractSocket::RemoteHostClosedError) {
                fail(generation, CannotConnect,
                     QStringLiteral("The data connection failed: ") + data->errorString(), false);
                co_return std::nullopt;
            }
            if (final)
                co_return final;
        }
        if (m_control->state() != QAbstractSocket::ConnectedState && !m_control->canReadLine()) {
            fail(generation, ConnectionLost, QStringLiteral("The connection with the server was reset"),
                 true);
            co_return std::nullopt;
        }
        if (!co_await nextEvent(generation))
            co_return std::nullopt;
    }
}

QCoro::Task<> FtpControl::runRequest(quint64 generation, QString verb, QString argument)
{
    if (!co_await ensureLoggedIn(generation))
        co_return;
    if (verb == QLatin1String("PWD")) {
        const QString pwdLine = QStringLiteral("PWD");
        const std::optional<ftp::Reply> reply = co_await command(generation, pwdLine);
        if (!reply)
            co_return;
        const std::optional<QString> path = ftp::pathOf257(reply->text);
        if (reply->code != 257 || !path) {
            refuse(generation, *reply);
            co_return;
        }
        m_data = *path;
        m_directory = *path;
        complete(generation, *reply);
    } else if (verb == QLatin1String("CD")) {
        const bool up = argument.trimmed() == QLatin1String("..");
        const QString cdLine = up ? QStringLiteral("CDUP") : QStringLiteral("CWD ") + argument;
        const std::optional<ftp::Reply> reply = co_await command(generation, cdLine);
        if (!reply)
            co_return;
        if (!isPositive(reply->code)) {
            refuse(generation, *reply);
            co_return;
        }
        m_directory = !up && argument.startsWith(QLatin1Char('/')) ? argument : QString();
        complete(generation, *reply);
    } else { // LS
        QByteArray listing;
        const auto collect = [&listing](const QByteArray &bytes) {
            listing += bytes;
            return true;
        };
        Listing form = m_listing;
        DataTransfer listRequest{form == Listing::Mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST"),
                                 collect};
        std::optional<ftp::Reply> reply = co_await transfer(generation, listRequest);
        if (reply && reply->code >= 500 && form == Listing::Mlsd) {
            noteReply(*reply);
            m_listing = form = Listing::List;
            listing.clear();
            listRequest.command = QStringLiteral("LIST");
            reply = co_await transfer(generation, listRequest);
        }
        bool nameList = false;
        if (reply && reply->code >= 500 && form == Listing::List) {
            noteReply(*reply);
            nameList = true;
            listing.clear();
            listRequest.command = QStringLiteral("NLST");
            reply = co_await transfer(generation, listRequest);
        }
        if (!reply)
            co_return;
        if (!isPositive(reply->code)) {
            refuse(generation, *reply);
            co_return;
        }
        const QStringList names = nameList                ? ftp::namesFromNlst(listing)
                                  : form == Listing::Mlsd ? ftp::namesFromMlsd(listing)
                                                          : ftp::namesFromList(listing);
        QString text;
        for (const QString &name : names)
            text += name + QStringLiteral("\r\n");
        m_data = text;
        complete(generation, *reply);
    }
}

} // namespace platform
