#pragma once

#include <QVariant>

#include <boost/json/value.hpp>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WorkerDatabase;

// A remote data module: a named object whose methods clients call by name with
// positional typed arguments. The dispatcher checks count and kinds against
// each method's declaration before the body runs.
enum class ArgKind { String, Date };

struct ArgSpec {
    std::string name;
    ArgKind kind;
};

// What a method returns: a JSON value, or JSON text it has already written
// (a big packet goes out as written, never parsed back into a tree).
struct MethodResult {
    MethodResult(boost::json::value v) : value(std::move(v)) {}
    static MethodResult fromText(std::string json) {
        MethodResult result(nullptr);
        result.text = std::move(json);
        return result;
    }
    // A system method's own result object, sent as the call's result without
    // the return/refs wrapping of the modules' methods.
    static MethodResult bareResult(boost::json::value v) {
        MethodResult result(std::move(v));
        result.bare = true;
        return result;
    }
    boost::json::value value;
    std::optional<std::string> text;
    bool bare = false;
};

// The body gets the arguments as QString / TDateTime variants, may change them
// (by-reference arguments go back to the caller), and returns the method's
// return value (a reply envelope for our methods). replyLimit is the most
// bytes that value may take: a packet stops being written once past it
// (wire::PacketLimitExceeded), so a huge answer is never built.
using MethodBody = std::function<MethodResult(std::vector<QVariant>& args, WorkerDatabase& db, size_t replyLimit)>;

struct RemoteMethod {
    std::string name;
    std::vector<ArgSpec> args;
    MethodBody body;
};

class RemoteDataModule {
public:
    // Every module answers the system method "rpc.ping" (no arguments, returns
    // true), so a client can check that the object exists when it connects.
    static constexpr const char* kPingMethod = "rpc.ping";
    // The module of the other system methods (sign-in), answered on every
    // module's path and on /rpc.
    static constexpr const char* kSystemModule = "rpc";

    explicit RemoteDataModule(std::string name);
    virtual ~RemoteDataModule() = default;

    const std::string& name() const { return m_name; }
    const RemoteMethod* findMethod(std::string_view method) const;

protected:
    void addMethod(RemoteMethod method) { m_methods.push_back(std::move(method)); }

private:
    std::string m_name;
    std::vector<RemoteMethod> m_methods;
};
