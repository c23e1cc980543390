#pragma once

#include <functional>
#include <QByteArray>
#include <QObject>
#include <QString>

class QSerialPort;

namespace platform {

// The modem's serial port, over Qt Serial Port. Bytes are characters 0-255 (Latin-1).
//
// Port numbers name devices by one rule (devicePath): port n is /dev/quorvex-com<n> when that path
// exists, and /dev/ttyS<n-1> otherwise (COM1 = /dev/ttyS0, COM2 = /dev/ttyS1, ...). The first form is
// for USB modems and other devices with unsteady names: make it a symlink, by hand
// (ln -s /dev/ttyUSB0 /dev/quorvex-com5) or with a udev rule (SYMLINK+="quorvex-com5"). Port numbers
// below 1 name no device.
class SerialPort final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SerialPort)

public:
    enum class Parity
    {
        None,
        Even,
        Odd
    };
    struct LineSettings
    {
        qint32 baudRate = 300;
        Parity parity = Parity::None;
        int dataBits = 8;
        int stopBits = 1;
    };

    explicit SerialPort(QObject *parent = nullptr);
    ~SerialPort() override;

    // The device path of port `number`, by the rule above (or the test rule).
    static QString devicePath(int number);

    // Select the port; takes effect at the next open.
    void setPortNumber(int number);
    int portNumber() const { return m_number; }
    void setLineSettings(const LineSettings &settings);

    // Opens the selected port with the line settings; false (and `error` set) when it cannot be used.
    bool open(QString *error = nullptr);
    bool isOpen() const;
    // Drops the bytes waiting in the input buffer (the driver's and our own).
    void discardInput();
    // Queues the bytes and hands as many as the driver takes at once; false when the port refuses them.
    bool write(const QByteArray &bytes);
    qint64 bytesWaiting() const;
    QByteArray readAll();
    void close();

    // --- test hooks ---
    // Tests map port numbers to a pseudo-terminal's slave path; nullptr restores the rule above.
    static void setDevicePathRuleForTest(std::function<QString(int)> rule);

signals:
    // New bytes are waiting.
    void readyRead();

private:
    QSerialPort *m_port;
    int m_number = 0;
    LineSettings m_settings;
};

} // namespace platform
