#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "appserver/RemoteDataModuleRegistry.h"

class CallCancellation;
class WorkerDatabase;

// What one call came to, for the log: never its arguments.
struct CallRecord {
    std::string method;   // "Module.Method" (or what was asked for)
    std::string outcome;  // "ok", "falha: <envelope message>", "erro <code>: <message>" or "abandonada: ..."
};

// The work one request may cause. A call whose response would pass
// maxReplyBytes, or take its batch's responses past maxBatchReplyBytes, gets a
// ReplyTooLarge error instead; its packet stops being written at the limit,
// and the calls of the batch after it do not run.
struct DispatchLimits {
    size_t maxBatchCalls = 100;
    size_t maxReplyBytes = 32u << 20;
    // A client that does not read holds its replies in memory until the
    // write times out: a batch's budget is what one of its calls in flight may hold.
    size_t maxBatchReplyBytes = 8u << 20;
};

// JSON-RPC 2.0 over text: a request body in, a response body out, no socket.
// Single requests, batches and notifications; positional params only.
class JsonRpcDispatcher {
public:
    static constexpr int kMaxDepth = 32;

    explicit JsonRpcDispatcher(const RemoteDataModuleRegistry& registry, DispatchLimits limits = {})
        : m_registry(registry), m_limits(limits) {}

    struct Result {
        std::optional<std::string> body;  // empty when everything was a notification
        std::vector<CallRecord> calls;
    };

    // Once cancellation is set (the client has gone away), no further call of
    // the request starts and the one running is recorded as abandoned.
    Result dispatch(std::string_view serverName, std::string_view body, WorkerDatabase& db,
                    const CallCancellation* cancellation = nullptr) const;

private:
    const RemoteDataModuleRegistry& m_registry;
    DispatchLimits m_limits;
};
