#pragma once

#include <QList>
#include <QString>

// One application server: host name or address, and port.
struct ServerAddress {
    QString host;
    int port = 0;

    // "host:port", an IPv6 address in brackets, as messages and the Host header name it.
    QString text() const {
        const QString name = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        return name + QLatin1Char(':') + QString::number(port);
    }

    bool operator==(const ServerAddress&) const = default;
};

using ServerList = QList<ServerAddress>;
