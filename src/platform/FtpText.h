#pragma once

#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

// The texts of the FTP protocol that the FTP control reads: server addresses as a person types them,
// reply lines, and directory listings in the forms servers send them.
namespace platform::ftp {

// A server as typed: "host", "host:port", "[v6]", "[v6]:port", a bare IPv6 address, or an
// "ftp://[user[:password]@]host[:port][/path]" address. A bare name uses port 21.
struct Address
{
    bool valid = false;
    QString host; // without brackets, ready for a socket
    quint16 port = 21;
    QString user;     // from an ftp:// address only
    QString password; // from an ftp:// address only
    QString path;     // what follows the host part, from its "/" on; empty if none
};
Address parseAddress(const QString &text);

// The server as it may be shown and logged: an "ftp://user:password@host" address without its
// password ("ftp://user@host"); any other text as it is.
QString addressWithoutPassword(const QString &text);

// The remote path that an address's path names: "//pub/a.txt" (a separator followed by an absolute
// folder) and "/pub/a.txt" both name /pub/a.txt.
QString remotePathOf(const QString &addressPath);

// One reply of the server, all of its lines read.
struct Reply
{
    int code = 0;
    QString text; // the text after the code; lines of a multi-line reply joined by CR LF
};

// The longest reply (all of its lines) and so the longest reply line that a client reads: replies
// are a few lines of text, and a server that sends more is not heard further.
constexpr qsizetype MaxReplySize = 64 * 1024;

// Collects reply lines (without their line ends) until a reply is complete.
class ReplyReader
{
public:
    // Feeds one line; returns the reply when this line completed one.
    std::optional<Reply> addLine(const QString &line);
    // The reply being collected has grown past MaxReplySize characters.
    bool tooLong() const { return m_size > MaxReplySize; }

private:
    int m_code = 0;
    QStringList m_lines;
    qsizetype m_size = 0;
};

// The folder that a 257 reply names ("/pub" from `"/pub" is the current directory`), quotes undoubled.
std::optional<QString> pathOf257(const QString &text);
// The data port of a 229 reply ("... (|||port|)").
std::optional<quint16> portOf229(const QString &text);
// The data port of a 227 reply ("... (h1,h2,h3,h4,p1,p2)"); the address in it is not used.
std::optional<quint16> portOf227(const QString &text);

// A name as the server sent it: UTF-8 where the bytes are valid UTF-8, otherwise Latin-1.
QString decodeName(const QByteArray &bytes);

// The names of a listing, folders marked with a trailing "/", the folder itself and its parent left
// out, in the order the server sent them.
QStringList namesFromMlsd(const QByteArray &listing);
QStringList namesFromList(const QByteArray &listing); // Unix "ls -l" and DOS-style lines
QStringList namesFromNlst(const QByteArray &listing);

// Reads a listing piece by piece as it comes and keeps its names, up to a number of entries and of
// bytes: past either limit the rest is let go and the listing counts as cut. A line longer than
// MaxLine bytes names no entry; it is let go and the listing counts as cut too.
class ListingReader
{
public:
    enum Form
    {
        Mlsd,
        List, // Unix "ls -l" and DOS-style lines
        Nlst
    };
    static constexpr qsizetype MaxEntries = 100000;
    static constexpr qint64 MaxBytes = 16 * 1024 * 1024;
    static constexpr qsizetype MaxLine = 64 * 1024;

    explicit ListingReader(Form form, qsizetype maxEntries = MaxEntries, qint64 maxBytes = MaxBytes);
    void add(const QByteArray &bytes);
    // The listing has ended: the text after the last line end is a line too.
    void finish();
    const QStringList &names() const { return m_names; }
    bool cut() const { return m_cut; }

private:
    void addLine(QByteArray line);

    Form m_form;
    qsizetype m_maxEntries;
    qint64 m_maxBytes;
    qint64 m_bytes = 0;
    QByteArray m_partial;    // the line begun and not yet ended
    bool m_longLine = false; // the line begun is too long and is being let go
    bool m_cut = false;
    bool m_full = false; // a limit is reached: nothing more is kept
    QStringList m_names;
};

} // namespace platform::ftp
