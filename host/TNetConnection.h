#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "host/HostExport.h"
#include "platform/widgets/RemoteDispatch.h"

// The connection to one remote data module of the application server.
//
// SetConnected(true) runs BeforeConnect(this) first (it sets Host and Port),
// then opens the connection and the server object named by ServerName; an
// unknown name is an error naming it. When the host's settings list several
// servers and Host:Port is one of them, the connection tries them from it on
// and moves between them (see RpcHttpClient); Host and Port then follow the
// server in use, which WebURL and WebPort give at the next opening. A Host
// of "https://NAME" is a TLS server, verified against the settings' CA file
// (HostSettings::caFile) or the system's store. Every call over AppServer() has the
// deadline of the host's settings (HostSettings::callTimeoutMs, read at each
// opening), and each server that many milliseconds to accept the connection
// (HostSettings::connectTimeoutMs). A connection the server dropped is reopened by the next call.
// AppServer() on a closed connection opens it first, as SetConnected(true).
//
// ThrowException chooses who reports a failure to open:
//   true:  the error is thrown (ENetConnectionError) for the caller to handle;
//   false: the connection reports it itself (the application's error display)
//          and then throws EAbort, so the action in progress ends without a
//          second report.
// Either way the failure is never silent, and the message names every
// host:port tried.
class HOST_EXPORT ENetConnectionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HOST_EXPORT TNetConnection : public QObject {
    Q_OBJECT
public:
    explicit TNetConnection(QObject* owner = nullptr);
    TNetConnection(const QString& name, QObject* owner);
    ~TNetConnection() override;

    QString ServerName;
    std::function<void(QObject*)> BeforeConnect;
    bool ThrowException = true;
    QString Host;
    int Port = 0;

    bool Connected() const;
    void SetConnected(bool connected);
    RemoteObject& AppServer();

private:
    void open();
    [[noreturn]] void failOpen(const QString& text);

    std::unique_ptr<RemoteObject> m_remote;
};
