#pragma once

#include <array>
#include <optional>
#include <qcoro/qcorotask.h>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

namespace platform {
class ScanSocket;
}
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The port scanner: hands ascending port numbers of one server to a pool of TCP sockets and logs every
// connection that succeeds and every block of data that an open port sends.
class frmPortScanner final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(frmPortScanner)

public:
    static constexpr int PoolSize = 81;
    // What one connection may add to the log, and what the log holds at most (its oldest lines go).
    static constexpr qsizetype ConnectionLogCap = 4096;
    static constexpr qsizetype LogCap = 1 << 20;

    // Opens the port scanner modeless, or brings the open one to the front; returns it.
    static frmPortScanner *showWindow(QWidget *parent = nullptr);
    // The open port scanner, if any.
    static frmPortScanner *instance();

    // True from Start until the scan has ended and closed its sockets.
    bool isScanning() const { return m_scanning; }
    // The socket pool, in pool order.
    const std::array<platform::ScanSocket *, PoolSize> &pool() const { return TCP; }

    QLabel *Image1;
    QLabel *Label1;
    QGroupBox *Frame1;
    QLineEdit *txtName;
    QGroupBox *Frame2;
    QLineEdit *txtRemotePort;
    QPushButton *cmdConnect;
    QPushButton *cmdCancel;
    QPushButton *Command2;
    QPushButton *Command1;
    QPlainTextEdit *txtOutput;
    // Below the log: what the scan is doing, how it ended, or why Start was refused.
    QLabel *lblStatus;

    // The status line's texts.
    static QString badFromPortText();
    static QString endedText(qint64 portsTried, qint64 milliseconds);
    static QString stoppedText(qint64 lastPort, qint64 portsTried, qint64 milliseconds);
    static QString unresolvedText(const QString &host);

signals:
    // A socket has become free, or the scan has been told to stop.
    void poolChanged();
    // A scan has ended (by itself or by Stop) and its sockets are closed.
    void scanEnded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    explicit frmPortScanner(QWidget *parent);

    void Form_Load();
    void Form_Paint();
    void Form_QueryUnload();
    void Form_Unload();
    QCoro::Task<> cmdConnect_Click();
    void cmdCancel_Click();
    void Command1_Click();
    void Command2_Click();
    void TCP_Connect(int index);
    void TCP_DataArrival(int index, qint64 bytesTotal);

    void addSocket(int index);
    void showPort(qint64 port);
    void flushShownPort();
    void appendOutput(const QString &text);
    bool unloaded() const { return m_unloaded; }

    std::array<platform::ScanSocket *, PoolSize> TCP{};
    std::array<qsizetype, PoolSize> m_logged{}; // bytes logged for each socket's current connection
    QTimer *m_portDisplay; // holds back From Port repaints to a few a second during a scan
    QElapsedTimer m_portShownAt;
    std::optional<qint64> m_portToShow;
    qint64 m_portsTried = 0;
    QElapsedTimer m_scanClock;
    bool Running = false;
    bool m_scanning = false;
    bool m_unloaded = false;

    static QPointer<frmPortScanner> s_open;
};
