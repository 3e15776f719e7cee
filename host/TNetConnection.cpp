#include "host/TNetConnection.h"

#include "platform/widgets/EAbort.h"
#include "platform/widgets/ERemoteError.h"

#include "host/HostSettings.h"
#include "host/MensErro.h"

TNetConnection::TNetConnection(QObject* owner) : QObject(owner), m_remote(std::make_unique<RemoteObject>()) {
    // Host and Port follow the server in use, and so does the next opening.
    m_remote->setServerChangeHandler([this](const ServerAddress& server) {
        Host = server.hostField();
        Port = server.port;
        HostSettings::noteServerInUse(server);
    });
}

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
    ServerList servers;
    // The before-connect handler reads the settings too: its failure is an
    // opening failure like any other.
    try {
        if (BeforeConnect)
            BeforeConnect(this);
        const HostSettings settings = HostSettings::load();
        servers = settings.serversFrom(ServerAddress::fromHostField(Host, Port));
        m_remote->setConnectTimeout(settings.connectTimeoutMs);
        m_remote->setCaFile(settings.caFile);
        m_remote->open(servers, ServerName, settings.callTimeoutMs);
    } catch (const ERemoteError& e) {
        // Already one sentence that names each server tried and why it failed.
        failOpen(e.text());
    } catch (const std::exception& e) {
        const QString server =
            Host.isEmpty() ? QString() : QLatin1Char(' ') + ServerAddress::fromHostField(Host, Port).text();
        failOpen(QStringLiteral("Não foi possível conectar ao servidor de aplicação%1: %2")
                     .arg(server, QString::fromUtf8(e.what())));
    }
}

void TNetConnection::failOpen(const QString& text) {
    if (ThrowException)
        throw ENetConnectionError(text.toStdString());
    MensErro(text, true);
    Abort();  // not reached: MensErro with true ends the action itself
}
