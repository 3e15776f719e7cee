#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/core/wire/JsonRpc.h"
#include "platform/widgets/DispatchArg.h"
#include "platform/widgets/PlatformWidgetsExport.h"
#include "platform/widgets/RpcHttpClient.h"
#include "platform/widgets/ServerAddress.h"

struct SystemReply;

// A remote data module of the application server, whose methods are called by
// name with positional arguments (JSON-RPC over HTTP/1.1, see docs/protocol.md).
// Calls block the caller but not the painting, and move between several
// servers as RpcHttpClient says.
//
// Every call carries the process's sign-in (SignInSession) as a bearer token,
// renewed first when it is due. A call the server refuses with HTTP 401 asks
// the operator to sign in again (SignInSession::prompt) and is sent once more
// after a sign-in; when nobody can be asked, or the operator gives up, it
// fails with the server's reason.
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
    // Opens the server's own path ("/rpc"), which answers the sign-in
    // methods; no remote data module is checked.
    void openSystem(const ServerList& servers, int deadlineMs);
    void close();
    bool isOpen() const { return m_open; }
    // How long each server may take to accept a connection (RpcHttpClient).
    void setConnectTimeout(int ms);

    // The authorities that https servers must chain to (empty: the system's
    // store); takes effect at the next opening. Throws ERemoteError when the
    // file cannot be read.
    void setCaFile(const QString& caFile);

    // Whether the server asks for a sign-in (rpc.whoami; a server that does
    // not know the method asks for none), and whom the token names.
    struct Identity {
        bool signInRequired = false;
        QString user;
    };
    Identity whoAmI();
    // rpc.login: on success the process's SignInSession holds the token. A
    // refusal throws ERemoteError with the server's own text and code.
    void signIn(const QString& name, const QString& password);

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
    std::string request(const QString& method, const QList<wire::RpcArg>& args, std::int64_t id) const;
    RpcHttpClient::Response send(const std::string& body);
    RpcHttpClient::Response sendSignedIn(const std::string& body);
    SystemReply systemCall(const QString& method, const QList<wire::RpcArg>& args = {});
    void renewIfDue();
    void checkParameters(const ServerList& servers, int deadlineMs, ServerList& trimmed) const;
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
