#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A real SMTP server (Debian's python3-aiosmtpd) on 127.0.0.1, started for a test and stopped with this
// object. It keeps every message it accepts, with its envelope and the login used.
class SmtpServer
{
public:
    struct Options
    {
        enum Security
        {
            Plain,
            StartTls, // offers and requires STARTTLS
            Tls       // TLS from the first byte
        } security = StartTls;
        QString mechanism = QStringLiteral("LOGIN"); // the one AUTH mechanism offered; empty: no AUTH
        QString user = QStringLiteral("alice");
        QString password = QStringLiteral("pa55-Wörd!");
        bool refuse = false; // answers every recipient with 550
        quint16 port = 0;    // 0: a free one
    };
    explicit SmtpServer(const Options &options);
    ~SmtpServer();
    bool start(QString *error);
    void stop();
    quint16 port() const { return m_options.port; }

    struct Message
    {
        QJsonObject envelope; // from, to, mechanism, login, tls
        QByteArray content;   // the message as received
    };
    // The messages received so far, in order.
    QList<Message> messages() const;

private:
    Options m_options;
    QTemporaryDir m_work;
    QProcess m_process;
};

// A real HTTP server (python3 http.server) on 127.0.0.1 that keeps every request: method, path, headers
// and body. It answers with `status`.
class HttpServer
{
public:
    explicit HttpServer(int status = 200, quint16 port = 0);
    ~HttpServer();
    bool start(QString *error);
    quint16 port() const { return m_port; }
    QString url(const QString &path = QStringLiteral("/hook")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Each request: {"method", "path", "headers": {...}, "body"}.
    QList<QJsonObject> requests() const;

private:
    int m_status;
    quint16 m_port;
    QTemporaryDir m_work;
    QProcess m_process;
};

// A self-signed certificate for 127.0.0.1 made with openssl in `folder`: cert.pem and key.pem.
bool makeSelfSignedCertificate(const QString &folder, QString *error);

} // namespace testsupport
