#include "tests/support/TlsFront.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <stdexcept>

namespace {

// A port nothing listens on now; haproxy cannot report one it chose itself.
quint16 freePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("no free loopback port for the TLS front");
    return probe.serverPort();
}

bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

}  // namespace

TlsFront::TlsFront(quint16 backendPort, QString certificateFile, QString keyFile)
    : m_backendPort(backendPort), m_certificateFile(std::move(certificateFile)), m_keyFile(std::move(keyFile)) {}

TlsFront::~TlsFront() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

void TlsFront::start() {
    m_port = freePort();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral(TLS_FRONT_SCRIPT),
                    {m_dir.filePath(QStringLiteral("front")), QStringLiteral("127.0.0.1:%1").arg(m_port),
                     QStringLiteral("127.0.0.1:%1").arg(m_backendPort), m_certificateFile, m_keyFile});
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (m_process.state() == QProcess::NotRunning)
            break;
        if (accepts(m_port))
            return;
        QThread::msleep(100);
    }
    throw std::runtime_error("the TLS front (haproxy) did not come up: " + m_process.readAll().toStdString());
}
