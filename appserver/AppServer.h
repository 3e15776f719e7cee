#pragma once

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
    QString portFile;  // when set, the listening port is written there once accepting
    SignInSettings signIn;
    // Proxies whose X-Forwarded-For names the client in the log (--trusted-proxy).
    std::vector<boost::asio::ip::address> trustedProxies;
};

// The application server: the HTTP front, the JSON-RPC dispatcher over the
// registered remote data modules, and the worker pool with the database;
// beside them the health and metrics paths (GET /health/live, /health/ready,
// /metrics), the readiness probe of the database, and systemd's notifications.
class AppServer {
public:
    explicit AppServer(AppServerSettings settings);
    ~AppServer();

    // Serves until SIGTERM or SIGINT, then drains in-flight calls and returns.
    void run();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
