#include "NmapXml.h"

#include <QXmlStreamReader>

namespace store::nmap {

namespace {

void readPort(QXmlStreamReader &xml, Host *host)
{
    const QString number = xml.attributes().value(QLatin1String("portid")).toString();
    const QString protocol = xml.attributes().value(QLatin1String("protocol")).toString();
    bool open = false;
    QString service;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("state"))
            open = xml.attributes().value(QLatin1String("state")) == QLatin1String("open");
        else if (xml.name() == QLatin1String("service"))
            service = xml.attributes().value(QLatin1String("name")).toString();
        xml.skipCurrentElement();
    }
    if (!open)
        return;
    QString port = number + QLatin1Char('/') + protocol;
    if (!service.isEmpty())
        port += QLatin1Char(' ') + service;
    host->openPorts << port;
}

Host readHost(QXmlStreamReader &xml)
{
    Host host;
    host.line = int(xml.lineNumber());
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        const QXmlStreamAttributes attributes = xml.attributes();
        if (name == QLatin1String("status")) {
            host.up = attributes.value(QLatin1String("state")) == QLatin1String("up");
            xml.skipCurrentElement();
        } else if (name == QLatin1String("address")) {
            const auto type = attributes.value(QLatin1String("addrtype"));
            const QString address = attributes.value(QLatin1String("addr")).toString();
            if (type == QLatin1String("ipv4") && host.ipv4.isEmpty())
                host.ipv4 = address;
            else if (type == QLatin1String("ipv6") && host.otherAddress.isEmpty())
                host.otherAddress = address;
            else if (type == QLatin1String("mac") && host.vendor.isEmpty())
                host.vendor = attributes.value(QLatin1String("vendor")).toString();
            xml.skipCurrentElement();
        } else if (name == QLatin1String("hostnames")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("hostname") && host.name.isEmpty())
                    host.name = xml.attributes().value(QLatin1String("name")).toString();
                xml.skipCurrentElement();
            }
        } else if (name == QLatin1String("ports")) {
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("port"))
                    readPort(xml, &host);
                else
                    xml.skipCurrentElement();
            }
        } else {
            xml.skipCurrentElement();
        }
    }
    return host;
}

} // namespace

Scan read(QIODevice *device)
{
    Scan scan;
    if (device->atEnd()) {
        scan.error = QStringLiteral("the file is empty");
        return scan;
    }
    QXmlStreamReader xml(device);
    if (!xml.readNextStartElement()) {
        scan.error =
            xml.hasError()
                ? QStringLiteral("it is not XML (%1, line %2)").arg(xml.errorString()).arg(xml.lineNumber())
                : QStringLiteral("it holds no XML element");
        return scan;
    }
    if (xml.name() != QLatin1String("nmaprun")) {
        scan.error = QStringLiteral("it is XML, but its root element is <%1>, not nmap's <nmaprun>")
                         .arg(xml.name().toString());
        return scan;
    }
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("host"))
            scan.hosts.push_back(readHost(xml));
        else
            xml.skipCurrentElement();
    }
    if (xml.hasError()) {
        scan.hosts.clear();
        scan.error =
            QStringLiteral("the XML is damaged (%1, line %2)").arg(xml.errorString()).arg(xml.lineNumber());
    }
    return scan;
}

} // namespace store::nmap
