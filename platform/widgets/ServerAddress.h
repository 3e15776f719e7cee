#pragma once

#include <QList>
#include <QString>

// One application server: host name or address, port, and whether it is
// reached over TLS ("https://host:port" in the settings).
struct ServerAddress {
    QString host;
    int port = 0;
    bool tls = false;

    // "host:port", an IPv6 address in brackets, as messages and the Host header name it.
    QString text() const {
        const QString name = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        return name + QLatin1Char(':') + QString::number(port);
    }
    // The entry as the settings write it: "https://host:port" or "host:port".
    QString entry() const { return tls ? QStringLiteral("https://") + text() : text(); }

    // The host as a connection's Host property holds it (WebURL gives it so):
    // the name, after "https://" for a TLS server.
    QString hostField() const { return tls ? QStringLiteral("https://") + host : host; }
    static ServerAddress fromHostField(const QString& hostField, int port) {
        const QString scheme = QStringLiteral("https://");
        if (hostField.startsWith(scheme, Qt::CaseInsensitive))
            return {hostField.mid(scheme.size()), port, true};
        return {hostField, port, false};
    }

    // The same machine and port, whatever the scheme.
    bool samePlace(const ServerAddress& other) const { return host == other.host && port == other.port; }

    bool operator==(const ServerAddress&) const = default;
};

using ServerList = QList<ServerAddress>;
