#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/RemoteDataModuleRegistry.h"

class WorkerDatabase;

// What one call came to, for the log: never its arguments.
struct CallRecord {
    std::string method;   // "Module.Method" (or what was asked for)
    std::string outcome;  // "ok", "falha: <envelope message>" or "erro <code>: <message>"
};

// JSON-RPC 2.0 over text: a request body in, a response body out, no socket.
// Single requests, batches and notifications; positional params only.
class JsonRpcDispatcher {
public:
    static constexpr size_t kMaxBatch = 100;
    static constexpr int kMaxDepth = 32;

    explicit JsonRpcDispatcher(const RemoteDataModuleRegistry& registry) : m_registry(registry) {}

    struct Result {
        std::optional<std::string> body;  // empty when everything was a notification
        std::vector<CallRecord> calls;
    };

    Result dispatch(std::string_view serverName, std::string_view body, WorkerDatabase& db) const;

private:
    const RemoteDataModuleRegistry& m_registry;
};
