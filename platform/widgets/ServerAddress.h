#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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

    // This machine: "localhost", an address of 127.0.0.0/8, or ::1.
    bool isLoopback() const {
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || host == QLatin1String("::1"))
            return true;
        const QStringList parts = host.split(QLatin1Char('.'));
        if (parts.size() != 4 || parts.first() != QLatin1String("127"))
            return false;
        for (const QString& part : parts) {
            bool number = false;
            const int value = part.toInt(&number);
            if (!number || value < 0 || value > 255)
                return false;
        }
        return true;
    }
    // A secret (the sign-in token) may go there: over TLS, or to this machine.
    bool keepsSecrets() const { return tls || isLoopback(); }

    // The same machine and port, whatever the scheme.
    bool samePlace(const ServerAddress& other) const { return host == other.host && port == other.port; }

    bool operator==(const ServerAddress&) const = default;
};

using ServerList = QList<ServerAddress>;
