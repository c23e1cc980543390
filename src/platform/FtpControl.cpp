#include "FtpControl.h"

#include "InventoryFiles.h"

#include <algorithm>
#include <qcorotimer.h>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>

namespace platform {

const QString FtpControl::AnonymousUser = QStringLiteral("anonymous");
const QString FtpControl::AnonymousPassword = QStringLiteral("quorvex@localhost");

namespace {

// The longest a turn of a request's wait lasts when nothing happens; the time-out is checked between.
constexpr std::chrono::milliseconds Tick{250};
constexpr qint64 ChunkSize = 64 * 1024;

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
    if (url == m_url)
        return; // the same server again keeps the login that was set after it
    m_url = url;
    const ftp::Address address = ftp::parseAddress(url);
    m_userName = address.user;
    m_password = address.password;
}

namespace {

// The arguments of an operation: words separated by blanks; a word in double quotes may hold blanks,
// and a doubled quote inside it stands for one.
QStringList splitArguments(const QString &text)
{
    QStringList words;
    qsizetype n = 0;
    while (n < text.size()) {
        if (text[n] == QLatin1Char(' ')) {
            ++n;
            continue;
        }
        QString word;
        if (text[n] == QLatin1Char('"')) {
            for (++n; n < text.size(); ++n) {
                if (text[n] == QLatin1Char('"')) {
                    if (n + 1 < text.size() && text[n + 1] == QLatin1Char('"')) {
                        word += QLatin1Char('"');
                        ++n;
                        continue;
                    }
                    ++n;
                    break;
                }
                word += text[n];
            }
        } else {
            for (; n < text.size() && text[n] != QLatin1Char(' '); ++n)
                word += text[n];
        }
        words << word;
    }
    return words;
}

} // namespace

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
    QStringList arguments;
    if (verb == QLatin1String("CD"))
        arguments << argument; // a folder name may hold blanks of its own
    else if (verb == QLatin1String("GET") || verb == QLatin1String("PUT"))
        arguments = splitArguments(argument);
    const bool transfer = verb == QLatin1String("GET") || verb == QLatin1String("PUT");
    const bool known =
        ((verb == QLatin1String("PWD") || verb == QLatin1String("LS") || verb == QLatin1String("DIR")) &&
         argument.isEmpty()) ||
        (verb == QLatin1String("CD") && !argument.trimmed().isEmpty()) ||
        (transfer && arguments.size() == 2 && !arguments[0].isEmpty() && !arguments[1].isEmpty());
    if (!known)
        return {InvalidOperation, QStringLiteral("Invalid operation: ") + text};
    return start(verb, arguments, m_url);
}

FtpCallError FtpControl::OpenURL(const QString &url)
{
    if (m_executing)
        return {StillExecutingError, QStringLiteral("Still executing last request")};
    const ftp::Address address = ftp::parseAddress(url);
    const QString path = ftp::remotePathOf(address.path);
    if (!address.valid || path.isEmpty() || path == QLatin1String("/"))
        return {BadUrl, QStringLiteral("URL is malformed")};
    return start(QStringLiteral("VIEW"), {path},
                 url.trimmed().left(url.trimmed().size() - address.path.size()));
}

FtpCallError FtpControl::start(const QString &verb, const QStringList &arguments, const QString &server)
{
    if (!ftp::parseAddress(server).valid)
        return {BadUrl, QStringLiteral("URL is malformed")};
    m_requestServer = server;
    m_executing = true;
    m_data.clear();
    m_dataRead = 0;
    m_dataCut = false;
    const quint64 generation = ++m_generation;
    // A file transfer streams to or from a file and shows its progress; anything else is held in
    // memory and has the server's answer within a bounded time.
    const bool fileTransfer = verb == QLatin1String("GET") || verb == QLatin1String("PUT");
    m_requestDeadline =
        fileTransfer ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(m_requestLimit);
    m_exchangeDeadline = QDeadlineTimer(QDeadlineTimer::Forever);
    if (verb == QLatin1String("GET"))
        download(generation, arguments[0], arguments[1]);
    else if (verb == QLatin1String("PUT"))
        upload(generation, arguments[0], arguments[1]);
    else if (verb == QLatin1String("VIEW"))
        view(generation, arguments[0]);
    else
        runRequest(generation, verb, arguments.value(0));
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
    m_binary = false;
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
        // While data flows, the server is heard by its data: a control connection that chatters while
        // the data stands still does not keep a transfer alive.
        const bool dataFlows = m_dataSocket && m_dataSocket->state() == QAbstractSocket::ConnectedState;
        for (QTcpSocket *socket : {m_control.data(), m_dataSocket.data()}) {
            if (!socket)
                continue;
            if (socket != m_control || !dataFlows) {
                connect(socket, &QIODevice::readyRead, &timer, heard);
                connect(socket, &QIODevice::bytesWritten, &timer, heard);
            } else {
                connect(socket, &QIODevice::readyRead, &timer, changed);
            }
            connect(socket, &QAbstractSocket::connected, &timer, heard);
            connect(socket, &QAbstractSocket::hostFound, &timer, changed);
            connect(socket, &QAbstractSocket::stateChanged, &timer, changed);
            connect(socket, &QAbstractSocket::errorOccurred, &timer, changed);
        }
        const auto left = std::min(
            {m_timeout - std::chrono::milliseconds(m_quiet.elapsed()),
             std::chrono::ceil<std::chrono::milliseconds>(m_requestDeadline.remainingTimeAsDuration()),
             std::chrono::ceil<std::chrono::milliseconds>(m_exchangeDeadline.remainingTimeAsDuration())});
        timer.start(std::clamp(left, std::chrono::milliseconds(0), Tick));
        co_await timer;
    }
    if (!self || !isCurrent(generation))
        co_return false;
    if (std::chrono::milliseconds(m_quiet.elapsed()) >= m_timeout || m_requestDeadline.hasExpired() ||
        m_exchangeDeadline.hasExpired()) {
        fail(generation, TimedOut, QStringLiteral("Request timed out"), true);
        co_return false;
    }
    co_return true;
}

void FtpControl::readOn()
{
    // A socket whose read buffer has filled reads no more until it is asked for more than it holds;
    // lines taken one at a time never do that, so a part line left at the end would wait for ever.
    if (m_control && !m_control->canReadLine())
        m_control->peek(m_control->bytesAvailable() + 1);
}

bool FtpControl::replyTooLong() const
{
    return m_replies.tooLong() ||
           (m_control && !m_control->canReadLine() && m_control->bytesAvailable() >= ftp::MaxReplySize);
}

std::optional<ftp::Reply> FtpControl::failTooLong(quint64 generation)
{
    fail(generation, InvalidResponse,
         QStringLiteral("The server's reply is longer than %1 KB").arg(ftp::MaxReplySize / 1024), true);
    return std::nullopt;
}

FtpControl::ExchangeDeadline::ExchangeDeadline(FtpControl *control)
    : m_control(control), m_before(control->m_exchangeDeadline)
{
    control->m_exchangeDeadline = std::min(m_before, QDeadlineTimer(control->m_timeout));
}

FtpControl::ExchangeDeadline::~ExchangeDeadline()
{
    if (m_control)
        m_control->m_exchangeDeadline = m_before;
}

std::optional<ftp::Reply> FtpControl::takeReplyLine()
{
    QByteArray line = m_control->readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return m_replies.addLine(ftp::decodeName(line));
}

QCoro::Task<std::optional<ftp::Reply>> FtpControl::readReply(quint64 generation)
{
    bool receiving = false;
    for (;;) {
        while (m_control && m_control->canReadLine() && !m_replies.tooLong()) {
            if (!receiving) {
                receiving = true;
                setState(ReceivingResponse);
                if (!isCurrent(generation))
                    co_return std::nullopt;
            }
            if (auto reply = takeReplyLine()) {
                if (reply->code == 421) { // the server is closing the connection
                    fail(generation, reply->code, reply->text, true);
                    co_return std::nullopt;
                }
                co_return reply;
            }
        }
        if (replyTooLong())
            co_return failTooLong(generation);
        readOn();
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
    const ExchangeDeadline deadline(this);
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
    const Login wanted{ftp::parseAddress(m_requestServer), m_userName.isEmpty() ? AnonymousUser : m_userName,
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
    // Replies are short: what a reply may hold is all that is read ahead, so that a server that
    // floods the control connection fills no memory.
    socket->setReadBufferSize(ftp::MaxReplySize);
    m_quiet.restart();
    // The connection and the greeting are one exchange: a server that keeps saying "wait" is not
    // waited for without end.
    std::optional<ExchangeDeadline> greeting;
    greeting.emplace(this);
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
    greeting.reset();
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
    m_binary = isPositive(reply->code);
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
    // A bounded read buffer: a fast server waits for us instead of filling memory.
    data->setReadBufferSize(transfer.readAhead);
    data->connectToHost(m_control->peerAddress(), *port);

    setState(Requesting);
    if (!isCurrent(generation) || !m_control)
        co_return std::nullopt;
    m_quiet.restart();
    m_control->write(transfer.command.toUtf8() + "\r\n");
    setState(RequestSent);
    // The server opens the data connection, and ends the request once the data has ended, within the
    // time-out; while the data flows, the transfer lasts as long as the data keeps coming.
    std::optional<ExchangeDeadline> waiting;
    waiting.emplace(this);

    std::optional<ftp::Reply> final;
    bool receiving = false;
    bool closing = false; // an upload has sent everything and closed its side
    qint64 moved = 0;
    for (;;) {
        if (!isCurrent(generation) || !m_control || m_dataSocket != data)
            co_return std::nullopt;
        while (!final && m_control->canReadLine() && !m_replies.tooLong()) {
            if (!receiving) {
                receiving = true;
                setState(ReceivingResponse);
                if (!isCurrent(generation))
                    co_return std::nullopt;
            }
            const std::optional<ftp::Reply> reply = takeReplyLine();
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
        if (!final && replyTooLong())
            co_return failTooLong(generation);
        readOn();
        if (m_dataSocket != data)
            co_return std::nullopt;
        if (transfer.source && !closing && data->state() == QAbstractSocket::ConnectedState) {
            // Keep a bounded amount queued, so that memory does not grow with the file.
            while (data->bytesToWrite() < 4 * ChunkSize && !transfer.source->atEnd()) {
                const QByteArray chunk = transfer.source->read(ChunkSize);
                if (chunk.isEmpty())
                    break;
                data->write(chunk);
                moved += chunk.size();
                emit transferProgress(moved, transfer.total);
            }
            if (!isCurrent(generation) || m_dataSocket != data)
                co_return std::nullopt;
            if (transfer.source->atEnd() && data->bytesToWrite() == 0) {
                closing = true;
                data->disconnectFromHost();
                continue;
            }
        }
        if (data->bytesAvailable() > 0) {
            const QByteArray bytes = data->readAll();
            if (!transfer.receive || !transfer.receive(bytes)) {
                fail(generation, LocalFileError, QStringLiteral("The local file could not be written"), true);
                co_return std::nullopt;
            }
            moved += bytes.size();
            if (transfer.progress)
                emit transferProgress(moved, transfer.total);
            if (!isCurrent(generation))
                co_return std::nullopt;
            continue;
        }
        if (data->state() == QAbstractSocket::UnconnectedState) {
            if (!closing && data->error() != QAbstractSocket::RemoteHostClosedError) {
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
        const bool dataFlows = data->state() == QAbstractSocket::ConnectedState && !closing;
        if (dataFlows)
            waiting.reset();
        else if (!waiting)
            waiting.emplace(this);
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
        // The names are taken as the listing comes, up to the listing limits; the rest is let go.
        std::optional<ftp::ListingReader> listing;
        const auto collect = [&listing](const QByteArray &bytes) {
            listing->add(bytes);
            return true;
        };
        Listing form = m_listing;
        listing.emplace(form == Listing::Mlsd ? ftp::ListingReader::Mlsd : ftp::ListingReader::List,
                        m_listingEntries, m_listingBytes);
        DataTransfer listRequest{form == Listing::Mlsd ? QStringLiteral("MLSD") : QStringLiteral("LIST"),
                                 collect};
        // Each piece is parsed as it comes: small pieces keep the event loop turning.
        listRequest.readAhead = 2 * ChunkSize;
        std::optional<ftp::Reply> reply = co_await transfer(generation, listRequest);
        if (reply && reply->code >= 500 && form == Listing::Mlsd) {
            noteReply(*reply);
            m_listing = form = Listing::List;
            listing.emplace(ftp::ListingReader::List, m_listingEntries, m_listingBytes);
            listRequest.command = QStringLiteral("LIST");
            reply = co_await transfer(generation, listRequest);
        }
        if (reply && reply->code >= 500 && form == Listing::List) {
            noteReply(*reply);
            listing.emplace(ftp::ListingReader::Nlst, m_listingEntries, m_listingBytes);
            listRequest.command = QStringLiteral("NLST");
            reply = co_await transfer(generation, listRequest);
        }
        if (!reply)
            co_return;
        if (!isPositive(reply->code)) {
            refuse(generation, *reply);
            co_return;
        }
        listing->finish();
        QString text;
        for (const QString &name : listing->names())
            text += name + QStringLiteral("\r\n");
        m_data = text;
        m_dataCut = listing->cut();
        complete(generation, *reply);
    }
}

} // namespace platform

namespace platform {

QCoro::Task<> FtpControl::download(quint64 generation, QString remote, QString local)
{
    if (!co_await ensureLoggedIn(generation))
        co_return;
    // The size, where the server tells it, for the progress figures.
    const QString sizeLine = QStringLiteral("SIZE ") + remote;
    const std::optional<ftp::Reply> size = co_await command(generation, sizeLine);
    if (!size)
        co_return;
    noteReply(*size);
    bool known = false;
    const qint64 total = size->code == 213 ? size->text.trimmed().toLongLong(&known) : -1;
    known = known && total >= 0;
    // The open inventory is never replaced by a download, nor written through a link to it.
    if (const QString why = InventoryFiles::refusal(local); !why.isEmpty()) {
        fail(generation, LocalFileError, QStringLiteral("The local file could not be written: ") + why,
             false);
        co_return;
    }
    // The file is written beside the old one and replaces it only when the whole file has come.
    QSaveFile file(local);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(generation, LocalFileError,
             QStringLiteral("The local file could not be written: ") + file.errorString(), false);
        co_return;
    }
    qint64 came = 0;
    DataTransfer request{QStringLiteral("RETR ") + remote,
                         [&file, &came](const QByteArray &bytes) {
                             came += bytes.size();
                             return file.write(bytes) == bytes.size();
                         },
                         nullptr, known ? total : -1, true};
    const std::optional<ftp::Reply> reply = co_await transfer(generation, request);
    if (!reply)
        co_return;
    if (!isPositive(reply->code)) {
        refuse(generation, *reply);
        co_return;
    }
    // In binary mode the file comes byte for byte: where it is not the size the server announced, the
    // data connection ended early (or the file changed meanwhile), whatever the server's last reply
    // says. The old file stays.
    if (m_binary && known && came != total) {
        noteReply(*reply);
        fail(generation, IncompleteTransfer,
             QStringLiteral("The download is incomplete: %1 of the %2 bytes the server announced came; "
                            "the local file is left as it was")
                 .arg(came)
                 .arg(total),
             false);
        co_return;
    }
    if (!file.commit()) {
        fail(generation, LocalFileError,
             QStringLiteral("The local file could not be written: ") + file.errorString(), false);
        co_return;
    }
    complete(generation, *reply);
}

QCoro::Task<> FtpControl::upload(quint64 generation, QString local, QString remote)
{
    // Reading the open inventory here would drop its locks: the window sends a copy instead.
    if (const QString why = InventoryFiles::refusal(local); !why.isEmpty()) {
        fail(generation, LocalFileError, QStringLiteral("The local file could not be read: ") + why, false);
        co_return;
    }
    QFile file(local);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(generation, LocalFileError,
             QStringLiteral("The local file could not be read: ") + file.errorString(), false);
        co_return;
    }
    if (!co_await ensureLoggedIn(generation))
        co_return;
    DataTransfer request{QStringLiteral("STOR ") + remote, {}, &file, file.size(), true};
    const std::optional<ftp::Reply> reply = co_await transfer(generation, request);
    if (!reply)
        co_return;
    if (!isPositive(reply->code)) {
        refuse(generation, *reply);
        co_return;
    }
    complete(generation, *reply);
}

QCoro::Task<> FtpControl::view(quint64 generation, QString remote)
{
    if (!co_await ensureLoggedIn(generation))
        co_return;
    QByteArray text;
    bool cut = false;
    DataTransfer request{QStringLiteral("RETR ") + remote,
                         [&text, &cut](const QByteArray &bytes) {
                             // Past the limit the rest of the file is read and let go.
                             const qint64 room = std::max<qint64>(ViewLimit - text.size(), 0);
                             text += bytes.left(room);
                             cut = cut || bytes.size() > room;
                             return true;
                         },
                         nullptr, -1};
    const std::optional<ftp::Reply> reply = co_await transfer(generation, request);
    if (!reply)
        co_return;
    if (!isPositive(reply->code)) {
        refuse(generation, *reply);
        co_return;
    }
    m_data = ftp::decodeName(text);
    m_dataCut = cut;
    complete(generation, *reply);
}

} // namespace platform
