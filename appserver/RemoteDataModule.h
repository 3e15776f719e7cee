#pragma once

#include <QVariant>

#include <boost/json/value.hpp>

#include <functional>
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

// The body gets the arguments as QString / TDateTime variants, may change them
// (by-reference arguments go back to the caller), and returns the method's
// return value (a reply envelope for our methods).
using MethodBody = std::function<boost::json::value(std::vector<QVariant>& args, WorkerDatabase& db)>;

struct RemoteMethod {
    std::string name;
    std::vector<ArgSpec> args;
    MethodBody body;
};

class RemoteDataModule {
public:
    explicit RemoteDataModule(std::string name) : m_name(std::move(name)) {}
    virtual ~RemoteDataModule() = default;

    const std::string& name() const { return m_name; }
    const RemoteMethod* findMethod(std::string_view method) const;

protected:
    void addMethod(RemoteMethod method) { m_methods.push_back(std::move(method)); }

private:
    std::string m_name;
    std::vector<RemoteMethod> m_methods;
};
