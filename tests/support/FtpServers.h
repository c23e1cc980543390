#pragma once

#include <memory>
#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>

class QTcpSocket;

namespace testsupport {

// A TCP port on 127.0.0.1 that nothing listens on at the moment of asking.
quint16 freeLoopbackPort();

// A real FTP server on 127.0.0.1, started for a test and stopped with this object.
//  - Pyftpdlib: anonymous login (read only) and the user "alice" with the password "s3cret" (may
//    write), both in `root`; lists with MLSD.
//  - Vsftpd: anonymous login in `root` (which must not be writable by the ftp user); lists with LIST
//    only. Anonymous uploads go to folders of `root` that the ftp user may write.
class FtpServer
{
public:
    enum Kind
    {
        Pyftpdlib,
        Vsftpd
    };
    static const QString User;
    static const QString Password;

    FtpServer(Kind kind, const QString &root);
    ~FtpServer();
    // Starts the server and waits until it accepts connections; false (and `error`) when it did not.
    bool start(QString *error);
    quint16 port() const { return m_port; }
    // The server as typed into the setup window.
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    Kind m_kind;
    QString m_root;
    quint16 m_port = 0;
    QTemporaryDir m_work;
    QProcess m_process;
};

// An FTP server of the test's own on 127.0.0.1 that says what the test wants it to say: the listing
// bytes, whether it knows EPSV and the listing commands, or nothing at all (it accepts connections
// and never answers). It records the commands it received.
class ScriptedFtpServer : public QObject
{
    Q_OBJECT

public:
    explicit ScriptedFtpServer(QObject *parent = nullptr);
    bool listen();
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.serverPort()); }

    bool silent = false;    // accept and never answer
    bool knowsEpsv = true;  // otherwise EPSV gets 500 and the client must use PASV
    bool knowsMlsd = false; // FEAT names MLST and MLSD is answered
    bool knowsList = true;  // otherwise LIST gets 502 and the client must use NLST
    QByteArray listing;     // the bytes sent for MLSD, LIST or NLST
    QString directory = QStringLiteral("/");
    QStringList received; // every command line, in order (PASS lines too)

private:
    void onConnection();
    void onLine(QTcpSocket *socket, const QByteArray &line);
    void sendListing(QTcpSocket *socket);

    QTcpServer m_server;
    QTcpServer m_dataServer;
    QList<QTcpSocket *> m_held;
};

} // namespace testsupport
