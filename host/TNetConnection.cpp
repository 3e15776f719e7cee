#include "host/TNetConnection.h"

#include "platform/widgets/EAbort.h"

#include "host/HostSettings.h"
#include "host/MensErro.h"

TNetConnection::TNetConnection(QObject* owner) : QObject(owner), m_remote(std::make_unique<RemoteObject>()) {}

TNetConnection::TNetConnection(const QString& name, QObject* owner) : TNetConnection(owner) { setObjectName(name); }

TNetConnection::~TNetConnection() = default;

bool TNetConnection::Connected() const { return m_remote->isOpen(); }

void TNetConnection::SetConnected(bool connected) {
    if (connected == Connected())
        return;
    if (connected)
        open();
    else
        m_remote->close();
}

RemoteObject& TNetConnection::AppServer() {
    if (!Connected())
        open();
    return *m_remote;
}

void TNetConnection::open() {
    int deadlineMs = 0;
    // The before-connect handler reads the settings too: its failure is an
    // opening failure like any other.
    try {
        if (BeforeConnect)
            BeforeConnect(this);
        deadlineMs = HostSettings::load().callTimeoutMs;
        m_remote->open(Host, Port, ServerName, deadlineMs);
    } catch (const std::exception& e) {
        failOpen(QString::fromUtf8(e.what()));
    }
}

void TNetConnection::failOpen(const QString& cause) {
    const QString text = QStringLiteral("Não foi possível conectar ao servidor de aplicação %1:%2 (%3).\n%4")
                             .arg(Host)
                             .arg(Port)
                             .arg(ServerName, cause);
    if (ThrowException)
        throw ENetConnectionError(text.toStdString());
    MensErro(text, true);
    Abort();  // not reached: MensErro with true ends the action itself
}
