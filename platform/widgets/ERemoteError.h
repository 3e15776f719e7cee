#pragma once

#include <QString>

#include <stdexcept>

#include "platform/widgets/PlatformWidgetsExport.h"

// A failed call to the application server: transport, protocol or the server's
// own JSON-RPC error. The message is for the user and names host:port and the cause,
// and, once the request had gone out, its request id ("pedido …"), which the
// server's log line of the call shows too.
class PLATFORM_WIDGETS_EXPORT ERemoteError : public std::runtime_error {
public:
    // The JSON-RPC error code when the server answered with one, else 0.
    explicit ERemoteError(const QString& message, int rpcCode = 0, QString requestId = {})
        : std::runtime_error(message.toStdString()), m_rpcCode(rpcCode), m_requestId(std::move(requestId)) {}

    QString text() const { return QString::fromUtf8(what()); }
    int rpcCode() const { return m_rpcCode; }
    // The X-Request-Id the call was sent with; empty when no request went out.
    QString requestId() const { return m_requestId; }

private:
    int m_rpcCode;
    QString m_requestId;
};

// A call the user gave up while it waited (RemoteCallWait): its connection was
// closed and no reply is read.
class PLATFORM_WIDGETS_EXPORT ECallAbandoned : public ERemoteError {
public:
    using ERemoteError::ERemoteError;
};
