#include "FtpServers.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QtTest>

namespace testsupport {

const QString FtpServer::User = QStringLiteral("alice");
const QString FtpServer::Password = QStringLiteral("s3cret");

namespace {

const char PyftpdlibScript[] = R"(import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
port, root, user, password = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
authorizer.add_user(user, password, root, perm="elradfmwMT")
log = logging.getLogger("pyftpdlib")
log.addHandler(logging.NullHandler())
log.setLevel(logging.WARNING)
FTPHandler.authorizer = authorizer
FTPHandler.banner = "pyftpdlib ready."
FTPServer(("127.0.0.1", port), FTPHandler).serve_forever()
)";

} // namespace

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

FtpServer::FtpServer(Kind kind, const QString &root) : m_kind(kind), m_root(root)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

FtpServer::~FtpServer()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool FtpServer::start(QString *error)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        m_port = freeLoopbackPort();
        if (m_kind == Pyftpdlib) {
            const QString script = m_work.filePath(QStringLiteral("server.py"));
            QFile file(script);
            if (!file.open(QIODevice::WriteOnly) || file.write(PyftpdlibScript) < 0)
                return false;
            file.close();
            m_process.start(QStringLiteral("/usr/bin/python3"),
                            {script, QString::number(m_port), m_root, User, Password});
        } else {
            // vsftpd chroots into an empty folder that the ftp user cannot write.
            const QString empty = m_work.filePath(QStringLiteral("empty"));
            QDir().mkpath(empty);
            QFile::setPermissions(empty, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                             QFile::ExeOther);
            const QString config = m_work.filePath(QStringLiteral("vsftpd.conf"));
            QFile file(config);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            const QStringList lines = {
                QStringLiteral("listen=YES"),
                QStringLiteral("listen_ipv6=NO"),
                QStringLiteral("listen_address=127.0.0.1"),
                QStringLiteral("listen_port=%1").arg(m_port),
                QStringLiteral("background=NO"),
                QStringLiteral("anonymous_enable=YES"),
                QStringLiteral("no_anon_password=YES"),
                QStringLiteral("anon_root=") + m_root,
                QStringLiteral("local_enable=NO"),
                QStringLiteral("write_enable=YES"),
                QStringLiteral("anon_upload_enable=YES"),
                QStringLiteral("anon_umask=022"),
                QStringLiteral("secure_chroot_dir=") + empty,
                QStringLiteral("seccomp_sandbox=NO"),
                QStringLiteral("pasv_enable=YES"),
                QStringLiteral("dirmessage_enable=NO"),
                QStringLiteral("xferlog_enable=NO"),
                QStringLiteral("syslog_enable=NO"),
                QStringLiteral("vsftpd_log_file=") + m_work.filePath(QStringLiteral("vsftpd.log")),
                QStringLiteral("ftpd_banner=vsftpd ready."),
                QStringLiteral("max_per_ip=0"),
                QStringLiteral("max_clients=0"),
            };
            file.write(lines.join(QLatin1Char('\n')).toLatin1() + '\n');
            file.close();
            m_process.start(QStringLiteral("/usr/sbin/vsftpd"), {config});
        }
        if (!m_process.waitForStarted(10000)) {
            *error = m_process.errorString();
            return false;
        }
        // Ready when it accepts a connection.
        for (int turn = 0; turn < 200 && m_process.state() == QProcess::Running; ++turn) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(1000) && probe.waitForReadyRead(5000))
                return true;
            QTest::qWait(50);
        }
        if (m_process.state() == QProcess::Running) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        *error = QStringLiteral("the server did not start on port %1").arg(m_port);
    }
    return false;
}

ScriptedFtpServer::ScriptedFtpServer(QObject *parent) : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &ScriptedFtpServer::onConnection);
}

bool ScriptedFtpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

void ScriptedFtpServer::onConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        m_held << socket;
        if (silent)
            continue;
        if (greet)
            greet(socket);
        else
            socket->write("220 scripted ready.\r\n");
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine())
                onLine(socket, socket->readLine().trimmed());
        });
    }
}

void ScriptedFtpServer::onLine(QTcpSocket *socket, const QByteArray &line)
{
    received << QString::fromUtf8(line);
    if (answer && answer(socket, line))
        return;
    const QByteArray verb = line.split(' ').constFirst().toUpper();
    const QString argument = QString::fromUtf8(line.mid(verb.size() + 1));
    const auto reply = [socket](const char *text) { socket->write(QByteArray(text) + "\r\n"); };
    if (verb == "USER") {
        reply("331 Send the password.");
    } else if (verb == "PASS") {
        reply("230 Logged in.");
    } else if (verb == "FEAT") {
        socket->write(knowsMlsd ? "211-Features:\r\n MLST type*;size*;\r\n EPSV\r\n211 End\r\n"
                                : "211-Features:\r\n EPSV\r\n211 End\r\n");
    } else if (verb == "TYPE") {
        reply("200 Binary.");
    } else if (verb == "PWD") {
        socket->write("257 \"" + directory.toUtf8() + "\" is the current directory.\r\n");
    } else if (verb == "CWD" || verb == "CDUP") {
        reply("250 Okay.");
    } else if (verb == "EPSV" || verb == "PASV") {
        if (verb == "EPSV" && !knowsEpsv) {
            reply("500 Unknown command.");
            return;
        }
        m_dataServer.close();
        m_dataServer.listen(QHostAddress::LocalHost, 0);
        const quint16 port = m_dataServer.serverPort();
        if (verb == "EPSV")
            socket->write("229 Entering Extended Passive Mode (|||" + QByteArray::number(port) + "|)\r\n");
        else // names an address other than the server's own: the client must use the server's
            socket->write("227 Entering Passive Mode (10,9,8,7," + QByteArray::number(port / 256) + ',' +
                          QByteArray::number(port % 256) + ").\r\n");
    } else if (verb == "MLSD" || verb == "LIST" || verb == "NLST") {
        if ((verb == "MLSD" && !knowsMlsd) || (verb == "LIST" && !knowsList)) {
            reply("502 Not implemented.");
            return;
        }
        sendListing(socket);
    } else if (verb == "SIZE" || verb == "RETR") {
        if (!files.contains(argument)) {
            reply("550 No such file.");
        } else if (verb == "SIZE") {
            const qint64 size = announcedSizes.value(argument, files.value(argument).size());
            if (size < 0)
                reply("550 Size not available.");
            else
                socket->write("213 " + QByteArray::number(size) + "\r\n");
        } else {
            const QByteArray bytes = files.value(argument);
            sendData(
                socket, "150 Here comes the file.", [bytes](QTcpSocket *data) { data->write(bytes); },
                streamFile);
        }
    } else if (verb == "QUIT") {
        reply("221 Goodbye.");
        socket->disconnectFromHost();
    } else {
        reply("502 Not implemented.");
    }
}

void ScriptedFtpServer::sendListing(QTcpSocket *socket)
{
    const QByteArray bytes = listing;
    sendData(
        socket, "150 Here comes the listing.", [bytes](QTcpSocket *data) { data->write(bytes); },
        streamListing);
}

void ScriptedFtpServer::stream(QTcpSocket *socket, std::function<QByteArray()> next)
{
    const auto more = [socket, next] {
        while (socket->bytesToWrite() < 256 * 1024) {
            const QByteArray bytes = next();
            if (bytes.isEmpty())
                return;
            socket->write(bytes);
        }
    };
    connect(socket, &QTcpSocket::bytesWritten, socket, more);
    more();
}

void ScriptedFtpServer::sendData(QTcpSocket *socket, const char *opening,
                                 std::function<void(QTcpSocket *data)> send, const Stream &stream)
{
    socket->write(QByteArray(opening) + "\r\n");
    const auto take = [this, socket, send, stream] {
        QTcpSocket *data = m_dataServer.nextPendingConnection();
        if (!data)
            return false;
        data->setParent(this);
        if (stream) {
            stream(socket, data);
            return true;
        }
        send(data);
        connect(data, &QTcpSocket::disconnected, data, &QObject::deleteLater);
        data->disconnectFromHost();
        socket->write("226 Transfer complete.\r\n");
        return true;
    };
    if (!take())
        connect(&m_dataServer, &QTcpServer::newConnection, socket, [this, take] {
            disconnect(&m_dataServer, &QTcpServer::newConnection, nullptr, nullptr);
            take();
        });
}

} // namespace testsupport
