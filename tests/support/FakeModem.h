#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace testsupport {

// A modem stand-in on a pseudo-terminal: the program opens the slave side as its serial port (map a
// port number to slavePath() with platform::SerialPort::setDevicePathRuleForTest); the test reads what
// the program wrote and answers from the master side.
class FakeModem : public QObject
{
    Q_OBJECT

public:
    FakeModem();
    ~FakeModem() override;

    bool isReady() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Every byte the program has written to the port so far.
    QByteArray received();
    // Dial commands ("ATDT...;" CR) seen so far.
    int dialCount() { return received().count("ATDT"); }
    // True while the program holds the port open.
    bool portOpen() const;

    // Bytes to the program.
    void send(const QByteArray &bytes);
    // After each dial command, send these chunks in order, `gapMs` apart (none: stay silent).
    void answerDialWith(const QList<QByteArray> &chunks, int gapMs = 0);

private:
    void poll();
    void drain();
    void sendChunks(QList<QByteArray> chunks);

    int m_master = -1;
    QString m_slavePath;
    QByteArray m_received;
    int m_dialsAnswered = 0;
    QList<QByteArray> m_answer;
    int m_gapMs = 0;
    QTimer m_poll;
};

} // namespace testsupport
