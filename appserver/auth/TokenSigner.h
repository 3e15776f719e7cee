#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "appserver/auth/AccessGrants.h"
#include "appserver/auth/TokenKey.h"

// Who a valid token speaks for, until when.
struct TokenIdentity {
    QString user;
    qint64 expiresAt = 0;   // seconds since the epoch
    qint64 signedInAt = 0;  // when the password was last checked; renewals keep it
    // Directory users carry the grants their groups gave at sign-in; users of
    // the database have theirs read at every call.
    std::optional<AccessGrants> grants;
};

enum class TokenProblem { None, Malformed, ForeignKey, Expired };

// Short-lived sign-in tokens: a small JSON payload (user, expiry, sign-in
// time, directory grants) in base64url, a dot, and its HMAC-SHA-512-256 tag (libsodium's
// crypto_auth) under the estate's key, also base64url. Any server holding the
// same key accepts a token another one issued.
class TokenSigner {
public:
    using Clock = std::function<qint64()>;  // seconds since the epoch

    TokenSigner(TokenKey key, std::chrono::seconds lifetime, Clock clock = {});

    // A token for a sign-in now, good for the lifetime.
    std::string issue(const QString& user, const std::optional<AccessGrants>& grants = std::nullopt) const;
    // A token saying exactly what identity says (a renewal's).
    std::string sign(const TokenIdentity& identity) const;

    struct Checked {
        std::optional<TokenIdentity> identity;
        TokenProblem problem = TokenProblem::None;
    };
    // The tag is checked in constant time before anything of the payload is read.
    Checked check(std::string_view token) const;

    qint64 now() const { return m_clock(); }
    std::chrono::seconds lifetime() const { return m_lifetime; }

private:
    TokenKey m_key;
    std::chrono::seconds m_lifetime;
    Clock m_clock;
};
