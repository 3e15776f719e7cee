#pragma once

#include <chrono>

#include <QString>

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <memory>
#include <string>
#include <vector>

#include "appserver/HttpLimits.h"
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/ReplyCompression.h"
#include "appserver/auth/SignIn.h"
#include "db/DatabaseConfig.h"

struct AppServerSettings {
    boost::asio::ip::tcp::endpoint endpoint;
    DatabaseConfig database;
    HttpLimits limits;
    DispatchLimits dispatch;
    ReplyCompression compression;
    int ioThreads = 2;
    int workers = 4;
    size_t queueLimit = 256;
    QString portFile;  // when set, the listening port is written there once accepting
    SignInSettings signIn;
    // After SIGTERM, how long calls in flight may take to be answered and
    // their replies read; what is left then is dropped and the process ends.
    std::chrono::milliseconds stopTimeout{20000};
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

    // Serves until SIGTERM or SIGINT, then drains in-flight calls and returns;
    // at settings.stopTimeout after the signal the process ends whatever is
    // left (a client not reading its reply, say).
    void run();

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};
