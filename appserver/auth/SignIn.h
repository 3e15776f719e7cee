#pragma once

#include <QString>

#include <boost/json/value.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "appserver/auth/Caller.h"
#include "appserver/auth/SignInThrottle.h"
#include "appserver/auth/TokenSigner.h"

class LdapDirectory;
class WorkerDatabase;
struct LdapSettings;

struct SignInSettings {
    bool required = true;  // false with --insecure
    QString tokenKeyFile;  // required when sign-in is
    std::chrono::seconds tokenLifetime{15 * 60};
    // A directory user's groups are read only at sign-in: their tokens, renewals
    // included, end this long after it, and they sign in again.
    std::chrono::seconds directorySession{8 * 3600};
    SignInThrottle::Limits throttle;
    std::shared_ptr<const LdapSettings> directory;  // null: users of the database only
};

// Sign-in on one server: checks the bearer token of every request, answers
// rpc.login, rpc.renew and rpc.whoami, and works out each call's grants.
class SignIn {
public:
    // Throws TokenKeyError when sign-in is required and the key cannot be read.
    explicit SignIn(const SignInSettings& settings, TokenSigner::Clock tokenClock = {},
                    SignInThrottle::Clock throttleClock = {});
    ~SignIn();

    bool required() const { return m_required; }

    struct Authentication {
        std::optional<TokenIdentity> identity;
        QString problem;  // for the 401 when identity is empty
    };
    // The token of an Authorization header's value ("Bearer T"); no database.
    Authentication authenticate(std::string_view authorization) const;

    // Whether every call of a request body may run without a token
    // (rpc.ping and rpc.login only): the rest is refused before it is queued.
    static bool needsNoToken(std::string_view body);

    // The caller of a request with a valid token, from its connection's
    // peer and source; nullopt with the problem
    // when its user has been disabled or removed since.
    std::optional<Caller> callerFor(const TokenIdentity& identity, Caller connection, WorkerDatabase& db,
                                    QString* problem) const;

    // The sign-in methods; they throw RpcFault with the code and message the
    // client shows.
    boost::json::value login(const QString& name, const QString& password, const Caller& caller, WorkerDatabase& db);
    boost::json::value renew(const Caller& caller) const;
    boost::json::value whoami(const Caller& caller) const;

private:
    TokenIdentity session(const QString& user, std::optional<AccessGrants> grants, qint64 signedInAt) const;
    boost::json::value tokenReply(const TokenIdentity& identity) const;
    boost::json::value directorySignIn(const QString& name, const QString& password, const Caller& caller);

    bool m_required;
    std::chrono::seconds m_directorySession;
    std::unique_ptr<TokenSigner> m_signer;
    SignInThrottle m_throttle;
    std::unique_ptr<LdapDirectory> m_directory;
};
