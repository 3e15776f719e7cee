// The bearer token on every call, its renewal before expiry, and a refused
// call that asks the operator to sign in again and then carries on.

#include "RemoteErrorOf.h"
#include "tests/support/SigningPeer.h"

#include "platform/widgets/RemoteObject.h"
#include "platform/widgets/SignInSession.h"

#include <gtest/gtest.h>

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";
constexpr int kDeadlineMs = 5000;

class RemoteSignInTest : public ::testing::Test {
protected:
    void SetUp() override {
        SignInSession::instance().clear();
        SignInSession::instance().setClock([this] { return now; });
        remote.open({{"127.0.0.1", server.port()}}, kObject, kDeadlineMs);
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
    EXPECT_EQ(unasked, QString("Autenticação necessária. (servidor de aplicação 127.0.0.1:%1)").arg(server.port()));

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

// The token goes over TLS, or in clear only to this machine.
TEST(ServerAddressSecrets, theTokenTravelsOnlyOverTlsOrToThisMachine) {
    const struct {
        ServerAddress server;
        bool keepsSecrets;
    } cases[] = {
        {{"127.0.0.1", 8211}, true},      {{"127.1.2.3", 8211}, true},         {{"::1", 8211}, true},
        {{"localhost", 8211}, true},      {{"LocalHost", 8211}, true},         {{"10.0.0.5", 8211}, false},
        {{"app1.filial", 8211}, false},   {{"127.0.0.1.nip.io", 8211}, false}, {{"127.0.0.256", 8211}, false},
        {{"10.0.0.5", 8443, true}, true}, {{"app1.filial", 8443, true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.server.keepsSecrets(), c.keepsSecrets) << qPrintable(c.server.entry());
}

// A plain entry of another machine never gets the password: the refusal says
// why before anything is sent (nothing listens there).
TEST(RemoteSignInOverPlainHttp, thePasswordIsNotSentInClearToAnotherMachine) {
    RemoteObject remote;
    remote.openSystem({{"192.0.2.1", 8211}}, kDeadlineMs);
    const QString error = remoteErrorOf([&] { remote.signIn("ana", "senha"); });
    EXPECT_EQ(error, "O servidor de aplicação 192.0.2.1:8211 pede entrada sem TLS: a senha não é enviada sem "
                     "criptografia a outra máquina; use https://192.0.2.1:8211.");
}

}  // namespace
