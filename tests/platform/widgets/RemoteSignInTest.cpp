// The bearer token on every call, its renewal before expiry, and a refused
// call that asks the operator to sign in again and then carries on.

#include "RemoteErrorOf.h"
#include "tests/support/HttpPeer.h"

#include "platform/widgets/RemoteObject.h"
#include "platform/widgets/SignInSession.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";
constexpr int kDeadlineMs = 5000;

std::string methodOf(const HttpPeer::Request& request) {
    return std::string(request.body.as_object().at("method").as_string());
}

HttpPeer::Reply plainResult(const HttpPeer::Request& request, json::object result) {
    return {200, json::serialize(json::object{
                     {"jsonrpc", "2.0"}, {"id", request.body.as_object().at("id")}, {"result", std::move(result)}})};
}

// A server that signs "ana" in with "segredo", gives tokens of 900 s named
// token-1, token-2, ... and refuses a call whose token it has not issued or
// has expired (expire()).
class SigningPeer {
public:
    SigningPeer() {
        peer.setScript([this](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
            const std::string method = methodOf(request);
            if (method == "rpc.ping")
                return HttpPeer::result(request, true);
            if (method == "rpc.login") {
                const json::array& params = request.body.as_object().at("params").as_array();
                if (params.at(0) != "ana" || params.at(1) != "segredo")
                    return HttpPeer::error(request, -32003, "Usuário ou senha inválidos.");
                return grant(request);
            }
            if (!accepts(request.authorization))
                return HttpPeer::unauthorized(request, m_issued == 0 ? "Autenticação necessária."
                                                                     : "Sessão expirada: entre novamente.");
            if (method == "rpc.renew")
                return grant(request);
            if (method == "rpc.whoami")
                return plainResult(request, {{"user", "ana"}, {"signInRequired", true}, {"expiresIn", 900}});
            return HttpPeer::result(request, "feito");
        });
    }
    void expire() { m_valid.clear(); }
    QList<QByteArray> authorizationsOf(const std::string& method) const {
        QList<QByteArray> seen;
        for (const HttpPeer::Request& request : peer.requests())
            if (methodOf(request) == method)
                seen << request.authorization;
        return seen;
    }

    HttpPeer peer;

private:
    bool accepts(const QByteArray& authorization) const {
        return !m_valid.empty() && authorization.toStdString() == m_valid;
    }
    HttpPeer::Reply grant(const HttpPeer::Request& request) {
        const std::string token = "token-" + std::to_string(++m_issued);
        m_valid = "Bearer " + token;
        return plainResult(request, {{"token", token}, {"user", "ana"}, {"expiresIn", 900}});
    }

    std::string m_valid;
    int m_issued = 0;
};

class RemoteSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        SignInSession::instance().clear();
        SignInSession::instance().setClock([this] { return now; });
        remote.open({{"127.0.0.1", server.peer.port()}}, kObject, kDeadlineMs);
    }
    void TearDown() override {
        SignInSession::instance().clear();
        SignInSession::instance().setPrompt({});
        SignInSession::instance().setClock({});
    }

    SigningPeer server;
    RemoteObject remote;
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

TEST_F(RemoteSignInTest, aSignedInOperatorsTokenGoesWithEveryCall) {
    EXPECT_TRUE(remote.whoAmI().signInRequired) << "a 401 to whoami means a sign-in is required";
    const QString refused = remoteErrorOf([&] { remote.signIn("ana", "errada"); });
    EXPECT_EQ(refused, "Usuário ou senha inválidos.") << "the server's own text, for the dialog";
    EXPECT_FALSE(SignInSession::instance().signedIn());

    remote.signIn("ana", "segredo");
    EXPECT_EQ(SignInSession::instance().user(), "ana");
    EXPECT_EQ(remote.invoke("GetProcesso"), QVariant("feito"));
    EXPECT_EQ(remote.invoke("GetGrupoFilial"), QVariant("feito"));
    const RemoteObject::Identity identity = remote.whoAmI();
    EXPECT_TRUE(identity.signInRequired);
    EXPECT_EQ(identity.user, "ana");
    EXPECT_EQ(server.authorizationsOf("GetProcesso"), QList<QByteArray>{"Bearer token-1"});
    EXPECT_EQ(server.authorizationsOf("GetGrupoFilial"), QList<QByteArray>{"Bearer token-1"});
}

TEST_F(RemoteSignInTest, theTokenIsRenewedOnceLessThanAThirdOfItsLifetimeIsLeft) {
    remote.signIn("ana", "segredo");
    now += std::chrono::seconds(599);
    remote.invoke("GetProcesso");
    EXPECT_TRUE(server.authorizationsOf("rpc.renew").isEmpty()) << "renewed with more than a third left";

    now += std::chrono::seconds(2);
    remote.invoke("GetProcesso");
    EXPECT_EQ(server.authorizationsOf("rpc.renew"), QList<QByteArray>{"Bearer token-1"});
    EXPECT_EQ(server.authorizationsOf("GetProcesso"), (QList<QByteArray>{"Bearer token-1", "Bearer token-2"}));
}

TEST_F(RemoteSignInTest, aRefusedCallAsksAgainAndCarriesOnAfterTheSignIn) {
    remote.signIn("ana", "segredo");
    server.expire();
    QStringList reasons;
    SignInSession::instance().setPrompt([&](const QString& reason, const SignInSession::Login& login) {
        reasons << reason;
        // A wrong password first: the prompt stays up and the operator tries again.
        EXPECT_EQ(remoteErrorOf([&] { login("ana", "errada"); }), "Usuário ou senha inválidos.");
        login("ana", "segredo");
        return true;
    });
    EXPECT_EQ(remote.invoke("GetProcesso"), QVariant("feito"));
    EXPECT_EQ(reasons, QStringList{"Sessão expirada: entre novamente."});
    EXPECT_EQ(server.authorizationsOf("GetProcesso"), (QList<QByteArray>{"Bearer token-1", "Bearer token-2"}))
        << "the refused call is sent again with the new token";
}

TEST_F(RemoteSignInTest, aRefusedCallFailsWithTheServersReasonWhenNobodySignsIn) {
    const QString unasked = remoteErrorOf([&] { remote.invoke("GetProcesso"); });
    EXPECT_EQ(unasked,
              QString("Autenticação necessária. (servidor de aplicação 127.0.0.1:%1)").arg(server.peer.port()));

    int asked = 0;
    SignInSession::instance().setPrompt([&](const QString&, const SignInSession::Login&) {
        ++asked;
        return false;
    });
    try {
        remote.invoke("GetProcesso");
        ADD_FAILURE() << "a call without a sign-in succeeded";
    } catch (const ERemoteError& e) {
        EXPECT_EQ(e.rpcCode(), -32001);
    }
    EXPECT_EQ(asked, 1);
}

}  // namespace
