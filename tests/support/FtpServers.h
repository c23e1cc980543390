#pragma once

#include <functional>
#include <memory>
#include <QByteArray>
#include <QHash>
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
// bytes, whether it knows EPSV and the listing commands, the files it serves and the sizes it
// announces for them, or nothing at all (it accepts connections and never answers). A test may
// script the greeting, any command's answer and the data of a listing or a file itself. It records
// the commands it received.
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
    QHash<QString, QByteArray> files;      // served by RETR and SIZE, by the name the client asks for
    QHash<QString, qint64> announcedSizes; // what SIZE says where not the file's size (below 0: 550)
    QStringList received;                  // every command line, in order (PASS lines too)

    // Scripts of the test's own. `greet` replaces the greeting; `answer` answers a command line itself
    // when it returns true; `streamListing` and `streamFile` are handed the data connection of a
    // listing or a RETR in place of `listing` and `files` (and send the final reply on `control`).
    using Stream = std::function<void(QTcpSocket *control, QTcpSocket *data)>;
    std::function<void(QTcpSocket *control)> greet;
    std::function<bool(QTcpSocket *control, const QByteArray &line)> answer;
    Stream streamListing;
    Stream streamFile;

    // Writes what `next` gives, as fast as the peer reads and no faster, until it gives nothing.
    static void stream(QTcpSocket *socket, std::function<QByteArray()> next);

private:
    void onConnection();
    void onLine(QTcpSocket *socket, const QByteArray &line);
    void sendListing(QTcpSocket *socket);
    // Sends the bytes over the next data connection, then the final reply.
    // A `stream` is handed the data connection instead.
    void sendData(QTcpSocket *socket, const char *opening, std::function<void(QTcpSocket *data)> send,
                  const Stream &stream = {});

    QTcpServer m_server;
    QTcpServer m_dataServer;
    QList<QTcpSocket *> m_held;
};

} // namespace testsupport
