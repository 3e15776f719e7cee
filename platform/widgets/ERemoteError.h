#pragma once

#include <QString>

#include <stdexcept>

#include "platform/widgets/PlatformWidgetsExport.h"

// Which call failed, for the error's details and the client log: the server
// it went to, the method and the request id sent with it (empty where the call
// had none).
struct RemoteCallInfo {
    QString server;
    QString method;
    QString requestId;
};

// A failed call to the application server: transport, protocol or the server's
// own JSON-RPC error. The message is for the user and names host:port and the cause,
// and, once the request had gone out, its request id ("pedido …"), which the
// server's log line of the call shows too.
class PLATFORM_WIDGETS_EXPORT ERemoteError : public std::runtime_error {
public:
    // The JSON-RPC error code when the server answered with one, else 0.
    explicit ERemoteError(const QString& message, int rpcCode = 0, QString requestId = {})
        : std::runtime_error(message.toStdString()), m_rpcCode(rpcCode) {
        m_call.requestId = std::move(requestId);
    }

    QString text() const { return QString::fromUtf8(what()); }
    int rpcCode() const { return m_rpcCode; }
    // The X-Request-Id the call was sent with; empty when no request went out.
    QString requestId() const { return m_call.requestId; }

    const RemoteCallInfo& call() const { return m_call; }
    // Fills what is not known yet: the innermost layer that knows a field
    // sets it, an outer one does not overwrite it.
    void noteCall(const RemoteCallInfo& call) {
        if (m_call.server.isEmpty())
            m_call.server = call.server;
        if (m_call.method.isEmpty())
            m_call.method = call.method;
        if (m_call.requestId.isEmpty())
            m_call.requestId = call.requestId;
    }

private:
    int m_rpcCode;
    RemoteCallInfo m_call;
};

// A call the user gave up while it waited (RemoteCallWait): its connection was
// closed and no reply is read.
class PLATFORM_WIDGETS_EXPORT ECallAbandoned : public ERemoteError {
public:
    using ERemoteError::ERemoteError;
};
