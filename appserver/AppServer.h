#pragma once

#include <chrono>

#include <QString>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "appserver/HttpLimits.h"
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/ReplyCompression.h"
#include "appserver/auth/SignIn.h"
#include "platform/core/DatabaseConfig.h"

struct AppServerSettings {
    boost::asio::ip::tcp::endpoint endpoint;
    DatabaseConfig database;
    HttpLimits limits;
    DispatchLimits dispatch;
    ReplyCompression compression;
    int ioThreads = 2;
    int workers = 4;  // also the most database sessions it opens: one per worker
    std::chrono::milliseconds sessionLifetime{std::chrono::minutes(5)};  // zero: sessions kept until they break
    size_t queueLimit = 256;
    // Calls of one client (source address) from their start to their reply's
    // write; more wait their turn. As many as the default workers: a client
    // alone may use them all, and a second one waits at most for one call.
    size_t callsPerClient = 4;
    QString portFile;  // when set, the listening port is written there once accepting
    // HTTPS: the certificate chain and private key (PEM), re-read on SIGHUP.
    QString tlsCertificate;
    QString tlsKey;
    bool tlsConfigured() const { return !tlsCertificate.isEmpty(); }
    SignInSettings signIn;
    // After SIGTERM, how long calls in flight may take to be answered and
    // their replies read; what is left then is dropped and the process ends.
    std::chrono::milliseconds stopTimeout{20000};
};

// The application server: the HTTP front, the JSON-RPC dispatcher over the
// registered remote data modules, and the worker pool with the database;
// beside them the health and metrics paths (GET /health/live, /health/ready,
// /metrics), the readiness probe of the database, and systemd's notifications.
class AppServer {
public:
    explicit AppServer(AppServerSettings settings);
    ~AppServer();

    // Serves until SIGTERM or SIGINT, then drains in-flight calls and returns;
    // at settings.stopTimeout after the signal the process ends whatever is
    // left (a client not reading its reply, say). SIGHUP re-reads the TLS
    // certificate and key.
    void run();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
