#pragma once

#include <memory>
#include <string>

#include <QString>

#include "platform/widgets/ServerAddress.h"

// One keep-alive HTTP/1.1 connection to the application server. The socket work
// runs on a worker thread; the calling (UI) thread waits in an event loop, so
// windows repaint and timers run meanwhile, while RemoteCallWait drops the
// user's input. Every request has a deadline. Failures throw ERemoteError with
// the user's message; a call the user cancels throws ECallAbandoned, closes
// its connection (the next call opens a new one to the same server) and is
// never sent again.
//
// Each call carries a fresh request id (a UUID, header X-Request-Id), the same
// when it is sent once more to the next server; the server logs it with the
// call and echoes it, and a failure after the request went out names it.
//
// With several servers, one is in use at a time. A connection that cannot be
// made moves to the next server (in order, wrapping) until each has been tried
// once in the call; a server that does not accept the connection within the
// connect timeout counts as one that cannot be reached, so a dead machine
// costs that long, not the call's whole deadline. A request whose connection dies before the first byte of
// its reply is sent once more, on the next server; one that received part of a
// reply never is. With one server only a kept-alive connection that the server
// closed meanwhile is opened again for the request, once.
//
// An https server is reached over TLS only (ClientStream). A refused
// certificate or a failed handshake ends the call with that server named: it
// is a fault to fix, not a dead server to step over.
class RpcHttpClient {
public:
    RpcHttpClient();
    ~RpcHttpClient();
    RpcHttpClient(const RpcHttpClient&) = delete;
    RpcHttpClient& operator=(const RpcHttpClient&) = delete;

    // The servers in the order they are tried; the first one is in use.
    void setServers(const ServerList& servers);
    ServerAddress server() const;
    // How long one server may take to accept a connection (default 2 s); the
    // call's deadline still bounds the whole call.
    void setConnectTimeout(int ms);

    // The authorities that https servers' certificates must chain to: a PEM
    // file, or the system's store when empty (the default). Throws
    // std::runtime_error when the file cannot be read.
    void setCaFile(const QString& caFile);
    // The Authorization header of every later request; empty sends none.
    void setAuthorization(std::string value);

    struct Response {
        unsigned status = 0;
        std::string reason;
        std::string body;
        QString requestId;  // what the call was sent with
    };
    // POSTs a JSON body to target and gives the response.
    Response post(const std::string& target, const std::string& body, int deadlineMs);

    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
