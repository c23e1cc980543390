#include "NotifyServers.h"

#include "FtpServers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTcpSocket>
#include <QThread>

namespace testsupport {

namespace {

const char SmtpScript[] = R"PY(
import json, os, ssl, sys, threading, warnings
warnings.simplefilter("ignore")
from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

port, security, mechanism, user, password, refuse, folder = sys.argv[1:8]
port = int(port)
count = [0]
lock = threading.Lock()

class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if refuse == "1":
            return "550 5.7.1 Relaying denied for this test"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            count[0] += 1
            n = count[0]
        auth = getattr(session, "quorvex_auth", None) or [None, None]
        meta = {"from": envelope.mail_from, "to": envelope.rcpt_tos, "mechanism": auth[0],
                "login": auth[1], "tls": session.ssl is not None or security == "tls"}
        base = os.path.join(folder, "%04d" % n)
        with open(base + ".eml.part", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json.part", "w") as f:
            json.dump(meta, f)
        os.rename(base + ".eml.part", base + ".eml")
        os.rename(base + ".json.part", base + ".json")
        return "250 2.0.0 Accepted for delivery"

def authenticator(server, session, envelope, mech, data):
    ok = isinstance(data, LoginPassword) and data.login == user.encode() and data.password == password.encode()
    if ok:
        session.quorvex_auth = [mech, data.login.decode()]
    return AuthResult(success=ok, handled=False)

def context():
    c = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    c.load_cert_chain(os.path.join(folder, "..", "cert.pem"), os.path.join(folder, "..", "key.pem"))
    return c

kwargs = {}
if mechanism:
    kwargs["authenticator"] = authenticator
    # aiosmtpd counts only STARTTLS as TLS for AUTH.
    kwargs["auth_require_tls"] = security == "starttls"
    kwargs["auth_exclude_mechanism"] = [m for m in ("LOGIN", "PLAIN") if m != mechanism]
if security == "starttls":
    kwargs["tls_context"] = context()
    kwargs["require_starttls"] = True
elif security == "tls":
    kwargs["ssl_context"] = context()
controller = Controller(Handler(), hostname="127.0.0.1", port=port, **kwargs)
controller.start()
print("ready", flush=True)
threading.Event().wait()
)PY";

const char HttpScript[] = R"PY(
import http.server, json, os, sys, threading
port, status, folder = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
count = [0]
lock = threading.Lock()

class Handler(http.server.BaseHTTPRequestHandler):
    def record(self):
        length = int(self.headers.get("Content-Length", 0))
        body = self.rfile.read(length)
        with lock:
            count[0] += 1
            n = count[0]
        entry = {"method": self.command, "path": self.path, "headers": {k: v for k, v in self.headers.items()},
                 "body": body.decode("utf-8", "replace")}
        base = os.path.join(folder, "%04d" % n)
        with open(base + ".part", "w", encoding="utf-8") as f:
            json.dump(entry, f)
        os.rename(base + ".part", base + ".json")
        answer = b"ok" if status < 300 else b"token not accepted"
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(answer)))
        self.end_headers()
        self.wfile.write(answer)

    do_POST = do_PUT = do_GET = record

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print("ready", flush=True)
server.serve_forever()
)PY";

bool startScript(QProcess &process, const QString &folder, const char *script, const QStringList &arguments,
                 QString *error)
{
    const QString path = folder + QStringLiteral("/server.py");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(script) < 0) {
        *error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    file.close();
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("/usr/bin/python3"), QStringList{path} + arguments);
    if (!process.waitForStarted(10000)) {
        *error = QStringLiteral("python3 did not start");
        return false;
    }
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(15000)) {
            *error = QStringLiteral("the server did not start");
            return false;
        }
    }
    return process.readLine().trimmed() == "ready";
}

void stopScript(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QList<QByteArray> readFiles(const QString &folder, const QString &pattern)
{
    QList<QByteArray> contents;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            contents << file.readAll();
    }
    return contents;
}

} // namespace

bool makeSelfSignedCertificate(const QString &folder, QString *error)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                   QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), folder + QStringLiteral("/key.pem"), QStringLiteral("-out"),
                   folder + QStringLiteral("/cert.pem"), QStringLiteral("-days"), QStringLiteral("2"),
                   QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                   QStringLiteral("subjectAltName=IP:127.0.0.1")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) {
        *error = QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

SmtpServer::SmtpServer(const Options &options) : m_options(options)
{
    QDir(m_work.path()).mkpath(QStringLiteral("mail"));
}

SmtpServer::~SmtpServer()
{
    stop();
}

bool SmtpServer::start(QString *error)
{
    if (m_options.port == 0)
        m_options.port = freeLoopbackPort();
    if (m_options.security != Options::Plain && !QFile::exists(m_work.filePath(QStringLiteral("cert.pem"))) &&
        !makeSelfSignedCertificate(m_work.path(), error))
        return false;
    const QString security = m_options.security == Options::Plain      ? QStringLiteral("plain")
                             : m_options.security == Options::StartTls ? QStringLiteral("starttls")
                                                                       : QStringLiteral("tls");
    return startScript(m_process, m_work.path(), SmtpScript,
                       {QString::number(m_options.port), security, m_options.mechanism, m_options.user,
                        m_options.password, m_options.refuse ? QStringLiteral("1") : QStringLiteral("0"),
                        m_work.filePath(QStringLiteral("mail"))},
                       error);
}

void SmtpServer::stop()
{
    stopScript(m_process);
}

QList<SmtpServer::Message> SmtpServer::messages() const
{
    const QString folder = m_work.filePath(QStringLiteral("mail"));
    const QList<QByteArray> envelopes = readFiles(folder, QStringLiteral("*.json"));
    const QList<QByteArray> contents = readFiles(folder, QStringLiteral("*.eml"));
    QList<Message> list;
    for (qsizetype i = 0; i < std::min(envelopes.size(), contents.size()); ++i)
        list << Message{QJsonDocument::fromJson(envelopes[i]).object(), contents[i]};
    return list;
}

HttpServer::HttpServer(int status, quint16 port) : m_status(status), m_port(port) {}

HttpServer::~HttpServer()
{
    stopScript(m_process);
}

bool HttpServer::start(QString *error)
{
    if (m_port == 0)
        m_port = freeLoopbackPort();
    return startScript(m_process, m_work.path(), HttpScript,
                       {QString::number(m_port), QString::number(m_status), m_work.path()}, error);
}

QList<QJsonObject> HttpServer::requests() const
{
    QList<QJsonObject> list;
    for (const QByteArray &json : readFiles(m_work.path(), QStringLiteral("*.json")))
        list << QJsonDocument::fromJson(json).object();
    return list;
}

} // namespace testsupport
