#include "SerialPort.h"

#include <QFileInfo>
#include <QSerialPort>

namespace platform {

namespace {

std::function<QString(int)> &testRule()
{
    static std::function<QString(int)> rule;
    return rule;
}

QSerialPort::Parity toQt(SerialPort::Parity parity)
{
    switch (parity) {
    case SerialPort::Parity::Even:
        return QSerialPort::EvenParity;
    case SerialPort::Parity::Odd:
        return QSerialPort::OddParity;
    case SerialPort::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

} // namespace

SerialPort::SerialPort(QObject *parent) : QObject(parent), m_port(new QSerialPort(this))
{
    connect(m_port, &QSerialPort::readyRead, this, &SerialPort::readyRead);
}

SerialPort::~SerialPort() = default;

QString SerialPort::devicePath(int number)
{
    if (number < 1)
        return {};
    if (testRule())
        return testRule()(number);
    const QString alias = QStringLiteral("/dev/quorvex-com%1").arg(number);
    if (QFileInfo::exists(alias))
        return alias;
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

void SerialPort::setPortNumber(int number)
{
    m_number = number;
}

void SerialPort::setLineSettings(const LineSettings &settings)
{
    m_settings = settings;
}

bool SerialPort::open(QString *error)
{
    if (m_port->isOpen())
        return true;
    const QString path = devicePath(m_number);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No device for port %1").arg(m_number);
        return false;
    }
    m_port->setPortName(path);
    const bool ok =
        m_port->open(QIODevice::ReadWrite) && m_port->setBaudRate(m_settings.baudRate) &&
        m_port->setParity(toQt(m_settings.parity)) &&
        m_port->setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits)) &&
        m_port->setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop) &&
        m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, m_port->errorString());
        m_port->close();
        return false;
    }
    return true;
}

bool SerialPort::isOpen() const
{
    return m_port->isOpen();
}

void SerialPort::discardInput()
{
    if (!m_port->isOpen())
        return;
    m_port->clear(QSerialPort::Input);
    m_port->readAll();
}

bool SerialPort::write(const QByteArray &bytes)
{
    if (!m_port->isOpen() || m_port->write(bytes) != bytes.size())
        return false;
    // Hand the bytes to the driver now: the port may be closed right after the last command.
    m_port->flush();
    return true;
}

qint64 SerialPort::bytesWaiting() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

QByteArray SerialPort::readAll()
{
    return m_port->isOpen() ? m_port->readAll() : QByteArray();
}

void SerialPort::close()
{
    if (!m_port->isOpen())
        return;
    m_port->flush();
    m_port->close();
}

void SerialPort::setDevicePathRuleForTest(std::function<QString(int)> rule)
{
    testRule() = std::move(rule);
}

} // namespace platform
