#pragma once

#include <QString>
#include <QStringList>
#include <vector>

class QIODevice;

// The hosts of an nmap scan saved as XML (nmap -oX).
namespace store::nmap {

struct Host
{
    int line = 0;          // where its <host> element begins
    bool up = false;       // <status state="up">
    QString ipv4;          // the IPv4 address, when nmap gives one
    QString otherAddress;  // an IPv6 address of a host without an IPv4 one
    QString name;          // the first host name
    QString vendor;        // the vendor nmap names for the MAC address
    QStringList openPorts; // "22/tcp ssh", in the file's order
};

struct Scan
{
    std::vector<Host> hosts;
    QString error; // why the file is not an nmap scan; empty when it is
};

// Reads a whole scan. A file whose root element is not <nmaprun>, or that is not well-formed XML, gives
// an error and no hosts.
Scan read(QIODevice *device);

} // namespace store::nmap
