#include "host/TNetConnection.h"

#include "platform/widgets/EAbort.h"

#include "host/HostSettings.h"
#include "host/MensErro.h"

#include <QStringList>

TNetConnection::TNetConnection(QObject* owner) : QObject(owner), m_remote(std::make_unique<RemoteObject>()) {
    // Host and Port follow the server in use, and so does the next opening.
    m_remote->setServerChangeHandler([this](const ServerAddress& server) {
        Host = server.host;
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
        servers = settings.serversFrom({Host, Port});
        m_remote->open(servers, ServerName, settings.callTimeoutMs);
    } catch (const std::exception& e) {
        failOpen(servers.isEmpty() ? ServerList{{Host, Port}} : servers, QString::fromUtf8(e.what()));
    }
}

void TNetConnection::failOpen(const ServerList& servers, const QString& cause) {
    QStringList names;
    for (const ServerAddress& server : servers)
        names << server.text();
    const QString text = QStringLiteral("Não foi possível conectar %1 %2 (%3).\n%4")
                             .arg(names.size() > 1 ? QStringLiteral("aos servidores de aplicação")
                                                   : QStringLiteral("ao servidor de aplicação"),
                                  names.join(QStringLiteral(", ")), ServerName, cause);
    if (ThrowException)
        throw ENetConnectionError(text.toStdString());
    MensErro(text, true);
    Abort();  // not reached: MensErro with true ends the action itself
}
