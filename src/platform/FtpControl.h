#pragma once

#include "FtpText.h"

#include <chrono>
#include <functional>
#include <QByteArray>
#include <qcorotask.h>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpSocket;

namespace platform {

// An error raised by a call of the FTP control (as opposed to one the server reports, which arrives as
// the state Error). `number` 0 means the call succeeded.
struct FtpCallError
{
    int number = 0;
    QString description;
    explicit operator bool() const { return number != 0; }
};

// The FTP client control: one kept control connection to one server, driven by operation texts.
// Execute starts a request and returns at once; the request then runs on the event loop, reports its
// progress through StateChanged, and StillExecuting stays true until it has ended. The response data of
// a request (the folder of "PWD", the names of "LS") is read with GetChunk.
//
// Operations: "PWD", "LS", "CD path", "CD ..", "GET remote local", "PUT local remote", "CANCEL",
// "CLOSE". The connection is made, and the user logged in, by the first request after the server or
// the login changed; later requests reuse it.
class FtpControl final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FtpControl)

public:
    enum State
    {
        ResolvingHost = 1,
        HostResolved = 2,
        Connecting = 3,
        Connected = 4,
        Requesting = 5,
        RequestSent = 6,
        ReceivingResponse = 7,
        ResponseReceived = 8,
        Disconnecting = 9,
        Disconnected = 10,
        Error = 11,
        ResponseCompleted = 12,
    };

    // Error numbers of the control's own. The system codes 80, 87 and 12007 are the usual ones of an
    // FTP client for an existing file, an invalid parameter and a server name that cannot be resolved.
    static constexpr int LocalFileError = 75;
    static constexpr int BadUrl = 35752;
    static constexpr int InvalidOperation = 35754;
    static constexpr int TimedOut = 35761;
    static constexpr int StillExecutingError = 35764;
    static constexpr int FileExists = 80;
    static constexpr int InvalidParameter = 87;
    static constexpr int NameNotResolved = 12007;
    static constexpr int CannotConnect = 12029;
    static constexpr int ConnectionLost = 12030;
    static constexpr int InvalidResponse = 12152;    // a reply that cannot be read (too long)
    static constexpr int IncompleteTransfer = 35765; // a download that is not the announced size

    // The login that an empty user name stands for.
    static const QString AnonymousUser;
    static const QString AnonymousPassword;

    explicit FtpControl(QObject *parent = nullptr);
    ~FtpControl() override;

    // Setting a new URL takes the user and password it names and clears them otherwise, so that a login
    // with a password sets URL first, then Password and UserName. Setting the URL it already has
    // changes nothing, so that a folder change keeps the login.
    QString URL() const { return m_url; }
    void setURL(const QString &url);
    QString UserName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QString Password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }

    FtpCallError Execute(const QString &operation);
    bool StillExecuting() const { return m_executing; }
    // Ends the running request at once; its connection is dropped and made anew by the next request.
    void Cancel();
    // The next at most `size` characters of the response data; empty when it is exhausted.
    QString GetChunk(int size);
    // Starts reading the file that an address names ("server/path"; a doubled "/" after the server
    // names an absolute path) as text, through the connection of the current login where it is to the
    // same server. When the request has ended, the text is read with GetChunk; a file longer than
    // ViewLimit bytes gives its first ViewLimit bytes and dataCut() is true.
    FtpCallError OpenURL(const QString &url);
    static constexpr qint64 ViewLimit = 1024 * 1024;
    // The response data was cut: a viewed file longer than ViewLimit, or a listing longer than the
    // listing limits (its first entries are kept).
    bool dataCut() const { return m_dataCut; }
    int ResponseCode() const { return m_responseCode; }
    QString ResponseInfo() const { return m_responseInfo; }

    // A request that hears nothing from the server for this long ends with TimedOut, and so does one
    // whose reply to a command has not ended this long after the command was sent.
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    // A request other than a file transfer (a login, a folder, a listing, a view) ends with TimedOut
    // when it has run this long, however busy the server keeps it. A file transfer runs as long as
    // its data keeps coming; its progress is shown, and Cancel ends it.
    void setRequestLimit(std::chrono::milliseconds limit) { m_requestLimit = limit; }
    // A listing keeps at most this many entries and reads at most this many bytes; past either it is cut.
    void setListingLimits(qsizetype entries, qint64 bytes)
    {
        m_listingEntries = entries;
        m_listingBytes = bytes;
    }

signals:
    void StateChanged(int state);
    // The running request has ended (StillExecuting turned false).
    void executingEnded();
    // A file transfer has moved `done` bytes of `total` (-1 when the size is not known).
    void transferProgress(qint64 done, qint64 total);

private:
    struct Login
    {
        ftp::Address address;
        QString user;
        QString password;
        bool operator==(const Login &other) const;
    };
    enum class Listing
    {
        Unknown,
        Mlsd,
        List
    };
    // What a data transfer does with the bytes.
    struct DataTransfer
    {
        QString command;
        std::function<bool(const QByteArray &)> receive; // false: stop (a local write failed)
        QIODevice *source = nullptr;                     // what an upload sends
        qint64 total = -1;                               // for the progress figures
        bool progress = false;                           // a file transfer reports its progress
        // What is read ahead of the receiver, and so the most it is handed at a time.
        qint64 readAhead = 16 * 64 * 1024;
    };

    QCoro::Task<> runRequest(quint64 generation, QString verb, QString argument);
    QCoro::Task<bool> ensureLoggedIn(quint64 generation);
    QCoro::Task<> download(quint64 generation, QString remote, QString local);
    QCoro::Task<> upload(quint64 generation, QString local, QString remote);
    QCoro::Task<> view(quint64 generation, QString remote);
    FtpCallError start(const QString &verb, const QStringList &arguments, const QString &server);
    QCoro::Task<std::optional<ftp::Reply>> command(quint64 generation, QString line);
    QCoro::Task<std::optional<ftp::Reply>> readReply(quint64 generation);
    // Reads one line of the control connection; returns the reply it completed, if any.
    std::optional<ftp::Reply> takeReplyLine();
    QCoro::Task<std::optional<ftp::Reply>> transfer(quint64 generation, DataTransfer transfer);
    QCoro::Task<bool> nextEvent(quint64 generation);
    // The server has sent more than a reply may hold: a line without its end, or a reply without one.
    bool replyTooLong() const;
    void readOn();
    std::optional<ftp::Reply> failTooLong(quint64 generation);

    // Sets a deadline for one exchange with the server (a command and its reply, or the connection and
    // the greeting) and puts the one before back when it goes.
    class ExchangeDeadline
    {
    public:
        explicit ExchangeDeadline(FtpControl *control);
        ~ExchangeDeadline();
        Q_DISABLE_COPY_MOVE(ExchangeDeadline)

    private:
        QPointer<FtpControl> m_control;
        QDeadlineTimer m_before;
    };

    bool isCurrent(quint64 generation) const { return m_generation == generation; }
    void setState(int state);
    void noteReply(const ftp::Reply &reply);
    void fail(quint64 generation, int code, const QString &info, bool dropConnection);
    void complete(quint64 generation, const ftp::Reply &reply);
    void dropConnection();
    void close();
    void dropDataConnection();
    std::optional<ftp::Reply> refuse(quint64 generation, const ftp::Reply &reply);

    QString m_url;
    QString m_userName;
    QString m_password;
    bool m_executing = false;
    quint64 m_generation = 0;
    int m_responseCode = 0;
    QString m_responseInfo;
    QString m_data;
    qsizetype m_dataRead = 0;
    bool m_dataCut = false;
    QString m_requestServer; // the server of the running request: the URL, or the server of OpenURL
    std::chrono::milliseconds m_timeout{30000};
    std::chrono::milliseconds m_requestLimit{120000};
    QDeadlineTimer m_requestDeadline{QDeadlineTimer::Forever};
    QDeadlineTimer m_exchangeDeadline{QDeadlineTimer::Forever};
    qsizetype m_listingEntries = ftp::ListingReader::MaxEntries;
    qint64 m_listingBytes = ftp::ListingReader::MaxBytes;

    QPointer<QTcpSocket> m_control;
    QPointer<QTcpSocket> m_dataSocket;
    QByteArray m_controlBuffer;
    ftp::ReplyReader m_replies;
    Login m_login; // the login of the kept connection
    bool m_loggedIn = false;
    bool m_epsvRefused = false;
    Listing m_listing = Listing::Unknown;
    bool m_binary = false;
    QString m_directory;   // the folder the connection is in, restored after a reconnection
    QElapsedTimer m_quiet; // since the server was last heard
};

} // namespace platform
