// Sign-in and per-branch access over real appserver processes: users made
// with "appserver user", tokens from rpc.login, refusals with 401, on both
// engines.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "appserver/auth/TokenKey.h"
#include "appserver/auth/TokenSigner.h"
#include "db/Schema.h"

#include <QDateTime>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace rpctest;

namespace {

const char* const kPassword = "senha-forte-1";

using Command = AppServerProcess::Command;

Command appserverCommand(const QStringList& args, const QByteArray& input = {}) {
    return AppServerProcess::runCommand(args, input);
}

std::string bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

class SignInTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
        database->createFixture();
        keyFile = dir.filePath(QStringLiteral("token.key"));
        ASSERT_EQ(appserverCommand({"token-key", keyFile}).exitCode, 0);
        addUser("uma", {"--branch", "0001"});
        addUser("grupo", {"--group", "G1"});
        addUser("todas", {"--all"});
        server = startServer();
    }

    void addUser(const QString& name, const QStringList& grant) {
        const Command added = user({"add", name}, QByteArray(kPassword) + "\n");
        ASSERT_EQ(added.exitCode, 0) << added.output.toStdString();
        const Command granted = user(QStringList{"grant", name} + grant);
        ASSERT_EQ(granted.exitCode, 0) << granted.output.toStdString();
    }

    Command user(const QStringList& args, const QByteArray& input = {}) {
        return appserverCommand(QStringList{"user"} + args + QStringList{"--database", database->url()}, input);
    }

    std::unique_ptr<AppServerProcess> startServer(const QString& key = {}, const QStringList& extraArgs = {}) {
        AppServerProcess::Options options = AppServerProcess::Options::over(database->url());
        options.insecure = false;
        options.extraArgs = QStringList{"--token-key", key.isEmpty() ? keyFile : key} + extraArgs;
        auto process = std::make_unique<AppServerProcess>(options);
        process->start();
        return process;
    }

    json::value login(unsigned short port, const char* name, const char* password) {
        TestHttpClient client(port);
        return client.call("/rpc", request("rpc.login", {name, password}));
    }

    std::string tokenOf(const char* name, unsigned short port = 0) {
        const json::value reply = login(port ? port : server->port(), name, kPassword);
        return std::string(reply.at("result").at("token").as_string());
    }

    QTemporaryDir dir;
    QString keyFile;
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<AppServerProcess> server;
};

std::vector<std::string> column(const json::value& response, size_t index = 0) {
    std::vector<std::string> values;
    for (const json::value& row : packetOf(response).at("rows").as_array())
        values.emplace_back(row.at(index).as_string());
    return values;
}

TEST_P(SignInTest, EachUserSeesOnlyTheBranchesGranted) {
    struct Case {
        const char* user;
        std::vector<std::string> branches;
        std::vector<std::string> groups;
    };
    const Case cases[] = {
        {"uma", {"0001"}, {"G1"}},
        {"grupo", {"0001", "0002"}, {"G1"}},
        {"todas", {"0001", "0002", "0003", "O'1%"}, {"G1", "G2", "a'b;--%"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        TestHttpClient client(server->port());
        const std::string token = bearer(tokenOf(c.user));
        EXPECT_EQ(column(client.call(kTarget, request("GetFiliais", {ref("T"), ref("T")}), token)), c.branches);
        EXPECT_EQ(column(client.call(kTarget, request("GetFiliais", {ref("T"), ref(R"(["0003"])")}), token)).size(),
                  c.branches.size() == 4 ? 1u : 0u)
            << "a branch asked for by name is still limited to the grants";
        EXPECT_EQ(column(client.call(kTarget, request("GetGrupoFilial"), token)), c.groups);
    }
}

TEST_P(SignInTest, ABranchNotGrantedIsRefusedWithoutRows) {
    TestHttpClient client(server->port());
    const std::string token = bearer(tokenOf("uma"));
    const json::value granted = client.call(kTarget, activitiesRequest("0001", kFixtureDay, kFixtureDay + 1), token);
    EXPECT_EQ(envelopeOf(granted).at("ok"), true) << json::serialize(granted);
    EXPECT_FALSE(packetOf(granted).at("rows").as_array().empty());

    for (const char* branch : {"0002", "9999", "0002' OR '1'='1"}) {
        const json::value refused =
            client.call(kTarget, activitiesRequest(branch, kFixtureDay, kFixtureDay + 1), token);
        EXPECT_EQ(json::serialize(envelopeOf(refused)),
                  json::serialize(
                      json::object{{"ok", false}, {"error", std::string("Acesso negado à filial ") + branch + "."}}));
    }
    EXPECT_TRUE(server->log().contains(QStringLiteral(" uma KPU51200.rdmGerenciaProcessoUnidade.GetAtividades ")))
        << "the call's log line names the user";
}

TEST_P(SignInTest, CallsWithoutAValidTokenGet401) {
    const TokenKey key = TokenKey::load(keyFile);
    const qint64 hourAgo = QDateTime::currentSecsSinceEpoch() - 3600;
    const std::string expired =
        TokenSigner(key, std::chrono::seconds(900), [hourAgo] { return hourAgo; }).issue(QStringLiteral("uma"));
    TokenKey::Bytes otherBytes = key.bytes();
    otherBytes[0] ^= 1;
    const std::string foreign =
        TokenSigner(TokenKey::fromBytes(otherBytes), std::chrono::seconds(900)).issue(QStringLiteral("todas"));
    const struct {
        std::string headers;
        const char* message;
    } cases[] = {
        {"", "Autenticação necessária."},
        {"Authorization: Basic dG9kYXM6eA==\r\n", "Autenticação necessária: envie Authorization: Bearer e a sessão."},
        {bearer(expired), "Sessão expirada: entre novamente."},
        {bearer(foreign), "Sessão não reconhecida por este servidor: entre novamente."},
        {bearer("abc.def"), "Sessão inválida: entre novamente."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.headers);
        for (const std::string& body :
             {request("GetGrupoFilial"), request("rpc.whoami"), request("rpc.renew"),
              "[" + request("rpc.login", {"uma", kPassword}) + "," + request("GetGrupoFilial") + "]",
              std::string("{not json")}) {
            TestHttpClient client(server->port());
            const TestHttpClient::Response response = client.post(kTarget, body, c.headers);
            EXPECT_EQ(response.result_int(), 401) << body;
            EXPECT_EQ(response[boost::beast::http::field::www_authenticate], "Bearer");
            const json::value error = json::parse(response.body()).at("error");
            EXPECT_EQ(error.at("code"), -32001);
            EXPECT_EQ(error.at("message"), c.message);
        }
    }
    TestHttpClient client(server->port());
    EXPECT_EQ(client.call(kTarget, request("rpc.ping")).at("result").at("return"), true) << "ping needs no token";
}

TEST_P(SignInTest, WrongPasswordAndUnknownNameGetTheSameRefusal) {
    const json::value wrong = login(server->port(), "uma", "senha-errada");
    const json::value unknown = login(server->port(), "ninguem", "senha-errada");
    EXPECT_EQ(json::serialize(wrong), json::serialize(unknown));
    EXPECT_EQ(wrong.at("error").at("code"), -32003);
    EXPECT_EQ(wrong.at("error").at("message"), "Usuário ou senha inválidos.");

    ASSERT_EQ(user({"disable", "uma"}).exitCode, 0);
    EXPECT_EQ(json::serialize(login(server->port(), "uma", kPassword)), json::serialize(wrong))
        << "a disabled user is refused in the same words";
}

TEST_P(SignInTest, RepeatedFailuresAreThrottledPerName) {
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(login(server->port(), "grupo", "errada").at("error").at("code"), -32003);
    const json::value throttled = login(server->port(), "grupo", kPassword);
    EXPECT_EQ(throttled.at("error").at("code"), -32004) << "even with the right password";
    const std::string message(throttled.at("error").at("message").as_string());
    EXPECT_EQ(message.rfind("Muitas tentativas de entrada; tente novamente em ", 0), 0u) << message;
    EXPECT_EQ(message.substr(message.size() - 3), " s.") << message;
    EXPECT_TRUE(login(server->port(), "todas", kPassword).at("result").is_object()) << "other names go on";
}

// Behind haproxy every socket comes from the proxy: the source is the client it names.
TEST_P(SignInTest, ASourceTryingManyNamesWaitsButItsNeighboursGoOn) {
    const auto proxied = startServer({}, {"--trusted-proxy", "127.0.0.1"});
    const auto loginFrom = [&proxied](const char* source, const std::string& name, const char* password) {
        return TestHttpClient(proxied->port())
            .call("/rpc", request("rpc.login", {name, password}), std::string("X-Forwarded-For: ") + source + "\r\n");
    };
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(loginFrom("10.0.0.1", "nome" + std::to_string(i), "errada").at("error").at("code"), -32003) << i;
    const json::value throttled = loginFrom("10.0.0.1", "todas", kPassword);
    EXPECT_EQ(throttled.at("error").at("code"), -32004) << "a right password from that source waits too";
    EXPECT_TRUE(loginFrom("10.0.0.2", "todas", kPassword).at("result").is_object()) << "another source goes on";
    EXPECT_TRUE(proxied->log().contains(QStringLiteral("entrada de todas adiada"))) << proxied->log().toStdString();
}

TEST_P(SignInTest, TokensRenewAndWorkOnEveryServerWithTheSameKey) {
    auto second = startServer();
    const std::string token = tokenOf("uma");
    TestHttpClient client(second->port());
    const json::value whoami = client.call("/rpc", request("rpc.whoami"), bearer(token));
    EXPECT_EQ(whoami.at("result").at("user"), "uma");
    EXPECT_EQ(whoami.at("result").at("signInRequired"), true);
    EXPECT_GT(whoami.at("result").at("expiresIn").as_int64(), 800);

    const json::value renewed = client.call(kTarget, request("rpc.renew"), bearer(token));
    EXPECT_EQ(renewed.at("result").at("user"), "uma");
    EXPECT_EQ(renewed.at("result").at("expiresIn"), 900);
    const std::string fresh(renewed.at("result").at("token").as_string());
    EXPECT_EQ(
        column(
            TestHttpClient(server->port()).call(kTarget, request("GetFiliais", {ref("T"), ref("T")}), bearer(fresh))),
        std::vector<std::string>{"0001"});

    QTemporaryDir otherDir;
    const QString otherKey = otherDir.filePath(QStringLiteral("other.key"));
    ASSERT_EQ(appserverCommand({"token-key", otherKey}).exitCode, 0);
    auto stranger = startServer(otherKey);
    EXPECT_EQ(TestHttpClient(stranger->port()).post(kTarget, request("GetGrupoFilial"), bearer(token)).result_int(),
              401);
}

TEST_P(SignInTest, ADisabledUsersTokenStopsAtOnce) {
    const std::string token = bearer(tokenOf("todas"));
    TestHttpClient client(server->port());
    EXPECT_EQ(client.post(kTarget, request("GetGrupoFilial"), token).result_int(), 200);
    ASSERT_EQ(user({"disable", "todas"}).exitCode, 0);
    const TestHttpClient::Response refused = client.post(kTarget, request("GetGrupoFilial"), token);
    EXPECT_EQ(refused.result_int(), 401);
    EXPECT_EQ(json::parse(refused.body()).at("error").at("message"), "Usuário desativado: entre novamente.");
}

TEST_P(SignInTest, NeitherPasswordNorTokenReachesTheLog) {
    const std::string token = tokenOf("uma");
    TestHttpClient(server->port()).call(kTarget, request("GetGrupoFilial"), bearer(token));
    login(server->port(), "uma", "senha-errada-secreta");
    const QString log = server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("uma entrou"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("entrada recusada para uma: senha errada"))) << log.toStdString();
    for (const std::string& secret :
         {std::string(kPassword), std::string("senha-errada-secreta"), token, token.substr(token.find('.') + 1)})
        EXPECT_FALSE(log.contains(QString::fromStdString(secret))) << secret;
}

TEST_P(SignInTest, UserCommandsSayWhatIsWrong) {
    const struct {
        QStringList args;
        QByteArray input;
        int exitCode;
        const char* message;
    } cases[] = {
        {{"add", "uma"}, "outra-senha-1\n", 1, "o usuário uma já existe"},
        {{"add", "nova"}, "curta\n", 1, "a senha deve ter de 8 a 1024 caracteres"},
        {{"add", "nova"}, "", 1, "nenhuma senha na entrada padrão"},
        {{"add", "com espaço"}, "senha-forte-2\n", 2, "nome de usuário inválido"},
        {{"passwd", "ninguem"}, "senha-forte-2\n", 1, "usuário desconhecido: ninguem"},
        {{"grant", "uma", "--branch", "9999"}, {}, 1, "a filial 9999 não existe"},
        {{"grant", "uma", "--group", "G9"}, {}, 1, "o grupo de filiais G9 não existe"},
        {{"grant", "uma"}, {}, 2, "indique exatamente um de --all, --group CÓDIGO ou --branch CÓDIGO"},
        {{"revoke", "uma", "--all"}, {}, 1, "uma não tinha esse acesso"},
        {{"apagar", "uma"}, {}, 2, "comando desconhecido: user apagar"},
    };
    for (const auto& c : cases) {
        const Command command = user(c.args, c.input);
        EXPECT_EQ(command.exitCode, c.exitCode)
            << c.args.join(' ').toStdString() << ": " << command.output.toStdString();
        EXPECT_TRUE(command.output.contains(QString::fromUtf8(c.message))) << command.output.toStdString();
    }
    ASSERT_EQ(user({"passwd", "uma"}, "trocada-agora\n").exitCode, 0);
    EXPECT_EQ(login(server->port(), "uma", kPassword).at("error").at("code"), -32003);
    EXPECT_TRUE(login(server->port(), "uma", "trocada-agora").at("result").is_object());
    ASSERT_EQ(user({"grant", "uma", "--branch", "0003"}).exitCode, 0);
    ASSERT_EQ(user({"revoke", "uma", "--branch", "0001"}).exitCode, 0);
    ASSERT_EQ(user({"disable", "grupo"}).exitCode, 0);
    EXPECT_EQ(user({"list"}).output,
              "grupo\tdesativado\tgrupos G1\ntodas\tativo\ttodas as filiais\numa\tativo\tfiliais 0003\n");
}

INSTANTIATE_TEST_SUITE_P(Backends, SignInTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

class AccessTablesTest : public ::testing::TestWithParam<Backend> {};

// A database of the build before sign-in: no access tables and no version
// table. A serving appserver refuses it; the schema command adds the tables.
TEST_P(AccessTablesTest, AnOlderDatabaseGetsTheAccessTablesFromTheUpgradeCommand) {
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    TestDatabase database(GetParam());
    database.createFixture();
    {
        QSqlDatabase db = database.open();
        QSqlQuery query(db);
        for (const char* table : {"VERSAOESQUEMA", "ACESSOUSUARIO", "USUARIOAPP"})
            ASSERT_TRUE(query.exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table))));
    }
    const Command served = appserverCommand({"--insecure", "--listen", "127.0.0.1:0", "--database", database.url()});
    EXPECT_EQ(served.exitCode, 4) << served.output.toStdString();
    EXPECT_TRUE(served.output.contains(QStringLiteral("--upgrade-schema"))) << served.output.toStdString();
    const Command upgraded = appserverCommand({"--upgrade-schema", "--database", database.url()});
    EXPECT_EQ(upgraded.exitCode, 0) << upgraded.output.toStdString();
    EXPECT_TRUE(upgraded.output.contains(QStringLiteral("atualizado da versão 2"))) << upgraded.output.toStdString();
    QSqlDatabase db = database.open();
    const QStringList tables = schema::existingTables(db, database.config().dialect());
    for (const QString& table : schema::accessTableNames())
        EXPECT_TRUE(tables.contains(table, Qt::CaseInsensitive)) << table.toStdString();
    EXPECT_EQ(appserverCommand({"user", "add", "nova", "--database", database.url()}, "senha-forte-9\n").exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccessTablesTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

// What a server without --insecure needs, and what it says with it.
TEST(SecureByDefaultTest, AServerRefusesToStartUnsafelyAndWarnsWhenToldTo) {
    QTemporaryDir dir;
    const QString database = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("x.sqlite"));
    const QString key = dir.filePath(QStringLiteral("token.key"));
    ASSERT_EQ(appserverCommand({"token-key", key}).exitCode, 0);
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"--listen", "127.0.0.1:0", "--database", database}, "recusado: a entrada exige --token-key ARQUIVO"},
        {{"--listen", "0.0.0.0:0", "--database", database, "--token-key", key},
         "recusado: --listen 0.0.0.0 fora do loopback exige TLS (--tls-cert e --tls-key), ou --insecure"},
    };
    for (const auto& c : cases) {
        const Command command = appserverCommand(c.args);
        EXPECT_EQ(command.exitCode, 2) << command.output.toStdString();
        EXPECT_EQ(command.output.count('\n'), 1) << "one line: " << command.output.toStdString();
        EXPECT_TRUE(command.output.contains(QString::fromUtf8(c.message))) << command.output.toStdString();
    }

    AppServerProcess insecure;
    insecure.start();
    EXPECT_TRUE(insecure.log().contains(QStringLiteral("AVISO: iniciado com --insecure")));
    TestHttpClient client(insecure.port());
    EXPECT_EQ(json::serialize(client.call("/rpc", request("rpc.whoami")).at("result")),
              R"({"user":"","signInRequired":false})");
    EXPECT_EQ(envelopeOf(client.call(kTarget, request("GetGrupoFilial"))).at("ok"), true);
}

// A directory setting that could not work, or would let a password travel in
// clear or leak its service account's, stops the start with what is wrong.
TEST(DirectoryOptionsTest, AnUnusableDirectorySettingIsRefusedAtStart) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("token.key"));
    ASSERT_EQ(appserverCommand({"token-key", key}).exitCode, 0);
    QFile secret(dir.filePath(QStringLiteral("leitor.senha")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("senha-leitor-1\n");
    secret.close();
    secret.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    const QStringList base{"--listen", "127.0.0.1:0", "--database", "sqlite:" + dir.filePath("x.sqlite"), "--token-key",
                           key};
    const QStringList url{"--ldap-url", "ldaps://127.0.0.1:1"};
    const QStringList template_{"--ldap-user-dn", "uid={name},ou=pessoas,dc=empresa,dc=test"};
    const QStringList groups{"--ldap-group-base", "ou=grupos,dc=empresa,dc=test"};
    const QStringList grant{"--ldap-grant", "gerentes=all"};
    const QStringList search{"--ldap-user-filter", "(uid={name})",   "--ldap-user-base",
                             "dc=empresa,dc=test", "--ldap-bind-dn", "cn=leitor,dc=empresa,dc=test"};
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {QStringList{"--ldap-url", "http://127.0.0.1:1"} + template_ + groups + grant,
         "--ldap-url deve começar por ldaps:// ou ldap://"},
        {url + groups + grant, "--ldap-url exige --ldap-user-dn MODELO ou --ldap-user-filter FILTRO"},
        {url + template_ + search + groups + grant, "(um dos dois)"},
        {url + QStringList{"--ldap-user-dn", "uid=ana,ou=pessoas,dc=empresa,dc=test"} + groups + grant,
         "--ldap-user-dn deve conter {name}"},
        {url + search + groups + grant, "exige --ldap-user-base, --ldap-bind-dn e --ldap-bind-password-file"},
        {url + search + QStringList{"--ldap-bind-password-file", secret.fileName()} + groups + grant,
         "outros usuários podem lê-lo (modo 644)"},
        {url + template_ + grant, "--ldap-url exige --ldap-group-base DN"},
        {url + template_ + groups + QStringList{"--ldap-grant", "gerentes=tudo"},
         "--ldap-grant deve ser GRUPO=all, GRUPO=group:CÓDIGO ou GRUPO=branch:CÓDIGO (veio \"gerentes=tudo\")"},
        {url + template_ + groups + QStringList{"--ldap-grant", "=branch:0001"}, "(veio \"=branch:0001\")"},
        {url + template_ + groups, "--ldap-url exige ao menos um --ldap-grant"},
    };
    for (const auto& c : cases) {
        const Command command = appserverCommand(base + c.args);
        EXPECT_EQ(command.exitCode, 2) << c.message << ": " << command.output.toStdString();
        EXPECT_EQ(command.output.count('\n'), 1) << "one line: " << command.output.toStdString();
        EXPECT_TRUE(command.output.contains(QString::fromUtf8(c.message))) << command.output.toStdString();
        EXPECT_FALSE(command.output.contains(QStringLiteral("senha-leitor-1")));
    }
}

}  // namespace
