#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// TLS ended on loopback in front of a plain server on this machine, as the
// deployment ends it: haproxy started by scripts/tls-front.sh with the given
// certificate and key, on a free port. start() returns once it accepts
// connections; the destructor stops it.
class TlsFront {
public:
    TlsFront(quint16 backendPort, QString certificateFile, QString keyFile);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Throws std::runtime_error with haproxy's output when it does not come up.
    void start();
    quint16 port() const { return m_port; }

private:
    quint16 m_backendPort;
    QString m_certificateFile;
    QString m_keyFile;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};
