#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/widgets/DispatchArg.h"
#include "platform/widgets/PlatformWidgetsExport.h"
#include "platform/widgets/ServerAddress.h"

class RpcHttpClient;

// A remote data module of the application server, whose methods are called by
// name with positional arguments (JSON-RPC over HTTP/1.1, see docs/protocol.md).
// Calls block the caller but not the painting, and move between several
// servers as RpcHttpClient says.
class PLATFORM_WIDGETS_EXPORT RemoteObject {
public:
    RemoteObject();
    ~RemoteObject();
    RemoteObject(const RemoteObject&) = delete;
    RemoteObject& operator=(const RemoteObject&) = delete;

    // Connects and checks that the server has an object of that name. Every later
    // call has deadlineMs to complete. With several servers, in the order they
    // are tried, the first one that answers is in use.
    void open(const ServerList& servers, const QString& serverName, int deadlineMs);
    void open(const QString& host, int port, const QString& serverName, int deadlineMs) {
        open(ServerList{{host, port}}, serverName, deadlineMs);
    }
    void close();
    bool isOpen() const { return m_open; }
    // How long each server may take to accept a connection (RpcHttpClient).
    void setConnectTimeout(int ms);

    // Calls a method by name. By-reference arguments get their values after the
    // call. An object or list result is the reply envelope, read in one pass
    // with its packets decoded into columns (ReplyEnvelopeRef).
    QVariant invoke(const QString& method, const QList<DispatchArg>& args = {});

    QString serverName() const { return m_serverName; }
    // The server in use, and "host:port" of it.
    ServerAddress server() const;
    QString endpoint() const;
    // Runs after a call (the opening's included) that moved to another server.
    void setServerChangeHandler(std::function<void(const ServerAddress&)> handler) {
        m_serverChanged = std::move(handler);
    }

private:
    struct Reply;
    Reply call(const QString& method, const QList<DispatchArg>& args);
    void reportServerChange(const ServerAddress& before) const;
    void writeBack(const QString& method, const QList<DispatchArg>& args, const Reply& reply) const;

    std::unique_ptr<RpcHttpClient> m_client;
    std::function<void(const ServerAddress&)> m_serverChanged;
    QString m_serverName;
    std::string m_target;
    int m_deadlineMs = 0;
    bool m_open = false;
    std::int64_t m_lastId = 0;
};
