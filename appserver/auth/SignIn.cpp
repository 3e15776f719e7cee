#include "appserver/auth/SignIn.h"

#include "appserver/CallLog.h"
#include "appserver/RpcFault.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/auth/LdapDirectory.h"
#include "appserver/auth/PasswordHash.h"
#include "appserver/auth/UserLookup.h"
#include "platform/core/wire/JsonRpc.h"

#include <boost/json.hpp>

#include <algorithm>

namespace json = boost::json;
using namespace wire::RpcErrorCode;

namespace {

const QString kBadCredentials = QStringLiteral("Usuário ou senha inválidos.");

QString problemText(TokenProblem problem) {
    switch (problem) {
        case TokenProblem::Expired: return QStringLiteral("Sessão expirada: entre novamente.");
        case TokenProblem::ForeignKey:
            return QStringLiteral("Sessão não reconhecida por este servidor: entre novamente.");
        case TokenProblem::Malformed:
        case TokenProblem::None: break;
    }
    return QStringLiteral("Sessão inválida: entre novamente.");
}

bool isPublic(const json::value& call) {
    const json::object* object = call.if_object();
    const json::value* method = object ? object->if_contains("method") : nullptr;
    return method && method->is_string() && (method->get_string() == "rpc.ping" || method->get_string() == "rpc.login");
}

RpcFault refused(const QString& name, const QString& why) {
    return RpcFault(BadCredentials, kBadCredentials,
                    QStringLiteral("entrada recusada para %1: %2").arg(name.left(64), why));
}

}  // namespace

SignIn::SignIn(const SignInSettings& settings, TokenSigner::Clock tokenClock, SignInThrottle::Clock throttleClock)
    : m_required(settings.required), m_directorySession(settings.directorySession),
      m_throttle(settings.throttle, std::move(throttleClock)) {
    if (!settings.tokenKeyFile.isEmpty() || m_required)
        m_signer = std::make_unique<TokenSigner>(TokenKey::load(settings.tokenKeyFile), settings.tokenLifetime,
                                                 std::move(tokenClock));
    if (settings.directory)
        m_directory = std::make_unique<LdapDirectory>(*settings.directory);
    if (m_required)
        passwordhash::prepareDummy();
}

SignIn::~SignIn() = default;

SignIn::Authentication SignIn::authenticate(std::string_view authorization) const {
    constexpr std::string_view scheme = "Bearer ";
    if (authorization.empty())
        return {std::nullopt, QStringLiteral("Autenticação necessária.")};
    if (authorization.size() <= scheme.size() ||
        !QLatin1String(authorization.substr(0, scheme.size())).startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
        return {std::nullopt, QStringLiteral("Autenticação necessária: envie Authorization: Bearer e a sessão.")};
    std::string_view token = authorization.substr(scheme.size());
    while (!token.empty() && token.front() == ' ')
        token.remove_prefix(1);
    TokenSigner::Checked checked = m_signer->check(token);
    if (!checked.identity)
        return {std::nullopt, problemText(checked.problem)};
    return {std::move(checked.identity), {}};
}

bool SignIn::needsNoToken(std::string_view body) {
    boost::system::error_code ec;
    const json::value request = json::parse(body, ec);
    if (ec)
        return false;
    if (!request.is_array())
        return isPublic(request);
    const json::array& batch = request.get_array();
    return !batch.empty() && std::all_of(batch.begin(), batch.end(), isPublic);
}

std::optional<Caller> SignIn::callerFor(const TokenIdentity& identity, Caller connection, WorkerDatabase& db,
                                        QString* problem) const {
    connection.user = identity.user;
    connection.token = identity;
    if (identity.grants) {
        connection.access = *identity.grants;
        return connection;
    }
    const std::optional<StoredUser> user = lookUpUser(db, identity.user);
    if (!user || !user->active) {
        *problem = QStringLiteral("Usuário desativado: entre novamente.");
        return std::nullopt;
    }
    connection.access = user->grants;
    return connection;
}

// Good for the token lifetime from now; a directory user's never past the
// end of the session that their sign-in began.
TokenIdentity SignIn::session(const QString& user, std::optional<AccessGrants> grants, qint64 signedInAt) const {
    qint64 expiresAt = m_signer->now() + m_signer->lifetime().count();
    if (grants)
        expiresAt = std::min(expiresAt, signedInAt + qint64(m_directorySession.count()));
    return {user, expiresAt, signedInAt, std::move(grants)};
}

json::value SignIn::tokenReply(const TokenIdentity& identity) const {
    return json::object{{"token", m_signer->sign(identity)},
                        {"user", identity.user.toStdString()},
                        {"expiresIn", identity.expiresAt - m_signer->now()}};
}

json::value SignIn::login(const QString& name, const QString& password, const Caller& caller, WorkerDatabase& db) {
    if (!m_required)
        throw RpcFault(InvalidRequest, QStringLiteral("Este servidor não exige entrada (iniciado com --insecure)."));
    if (const int wait = m_throttle.retryAfter(name, caller.source); wait > 0)
        throw RpcFault(SignInThrottled,
                       QStringLiteral("Muitas tentativas de entrada; tente novamente em %1 s.").arg(wait),
                       QStringLiteral("entrada de %1 adiada %2 s: tentativas demais").arg(name.left(64)).arg(wait));
    const std::optional<StoredUser> user = lookUpUser(db, name);
    if (!user && m_directory)
        return directorySignIn(name, password, caller);
    if (!user) {
        passwordhash::verifyAgainstDummy(password);
        m_throttle.failed(name, caller.source);
        throw refused(name, QStringLiteral("usuário desconhecido"));
    }
    const bool matches = passwordhash::verify(user->passwordHash, password);
    if (!matches || !user->active) {
        m_throttle.failed(name, caller.source);
        throw refused(name, matches ? QStringLiteral("usuário desativado") : QStringLiteral("senha errada"));
    }
    m_throttle.succeeded(name);
    calllog::info(QStringLiteral("%1 entrou, a partir de %2").arg(name, QString::fromStdString(caller.peer)));
    return tokenReply(session(name, std::nullopt, m_signer->now()));
}

// Names the database does not know are the directory's. The dummy check
// keeps them as slow as the database's names, so timing tells neither apart.
json::value SignIn::directorySignIn(const QString& name, const QString& password, const Caller& caller) {
    passwordhash::verifyAgainstDummy(password);
    QString why;
    std::optional<AccessGrants> grants;
    try {
        grants = m_directory->signIn(name, password, &why);
    } catch (const DirectoryUnavailable& e) {
        calllog::info(QString::fromStdString(e.what()));
        throw RpcFault(ServerBusy, QStringLiteral("Diretório da empresa indisponível: tente novamente."));
    }
    if (!grants) {
        m_throttle.failed(name, caller.source);
        throw refused(name, why);
    }
    m_throttle.succeeded(name);
    calllog::info(QStringLiteral("%1 entrou pelo diretório (%2), a partir de %3")
                      .arg(name, grants->describe(), QString::fromStdString(caller.peer)));
    return tokenReply(session(name, grants, m_signer->now()));
}

json::value SignIn::renew(const Caller& caller) const {
    if (!m_required || !caller.token)
        throw RpcFault(InvalidRequest, QStringLiteral("Não há sessão a renovar."));
    return tokenReply(session(caller.user, caller.token->grants, caller.token->signedInAt));
}

json::value SignIn::whoami(const Caller& caller) const {
    if (!m_required)
        return json::object{{"user", ""}, {"signInRequired", false}};
    const qint64 left = caller.token ? caller.token->expiresAt - m_signer->now() : 0;
    return json::object{{"user", caller.user.toStdString()}, {"signInRequired", true}, {"expiresIn", left}};
}
