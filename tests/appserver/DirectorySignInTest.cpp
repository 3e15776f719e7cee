// Sign-in through the company directory: a real slapd (tests/support/slapd.sh)
// over ldaps:// and StartTLS, its groups mapped to branch grants.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SuiteSetUp.h"

#include "appserver/auth/LdapDirectory.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace json = boost::json;
using namespace rpctest;

namespace {

TEST(LdapEscapeTest, ANameNeverChangesTheDnOrTheFilter) {
    const struct {
        const char* name;
        const char* dnValue;
        const char* filterValue;
    } cases[] = {
        {"ana", "ana", "ana"},
        {"a,ou=admins", "a\\2cou\\3dadmins", "a,ou=admins"},
        {"*)(uid=*", "*)(uid\\3d*", "\\2a\\29\\28uid=\\2a"},
        {" #lead trail ", "\\20#lead trail\\20", " #lead trail "},
        {"back\\slash\"<>;+", "back\\5cslash\\22\\3c\\3e\\3b\\2b", "back\\5cslash\"<>;+"},
        {"joão", "joão", "joão"},
        {"#root", "\\23root", "#root"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LdapDirectory::escapeDnValue(QString::fromUtf8(c.name)), QString::fromUtf8(c.dnValue)) << c.name;
        EXPECT_EQ(LdapDirectory::escapeFilterValue(QString::fromUtf8(c.name)), QString::fromUtf8(c.filterValue))
            << c.name;
    }
    EXPECT_EQ(LdapDirectory::escapeDnValue(QStringLiteral("a\nb")), QStringLiteral("a\\0ab"));
    EXPECT_EQ(LdapDirectory::escapeFilterValue(QString::fromUtf8("nul\0x", 5)), QStringLiteral("nul\\00x"))
        << "a NUL would end the filter early";
}

struct Directory {
    QTemporaryDir dir;
    QString ldaps;
    QString startTls;
    QString folder() const { return dir.filePath(QStringLiteral("ldap")); }
    QString caFile() const { return dir.filePath(QStringLiteral("ldap/tls/ca.crt")); }
    ~Directory() { QProcess::execute(QStringLiteral(SLAPD_SCRIPT), {QStringLiteral("stop"), folder()}); }
};

class DirectorySignInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        suiteSetUp() = SuiteSetUp{};
        missingPrograms() = missingDirectoryPrograms();
        if (!missingPrograms().isEmpty())
            return;
        suiteSetUp().run([] {
            directory = std::make_unique<Directory>();
            QProcess start;
            start.start(QStringLiteral(SLAPD_SCRIPT), {QStringLiteral("start"), directory->folder()});
            if (!start.waitForFinished(60000) || start.exitCode() != 0)
                throw std::runtime_error("slapd.sh start failed: " + start.readAllStandardError().toStdString());
            const QStringList urls = QString::fromUtf8(start.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
            directory->ldaps = urls.value(0).trimmed();
            directory->startTls = urls.value(1).trimmed();
            database = std::make_unique<TestDatabase>(Backend::SQLite);
            database->createFixture();
        });
    }
    static void TearDownTestSuite() {
        database.reset();
        directory.reset();
    }
    void SetUp() override {
        if (!missingPrograms().isEmpty())
            GTEST_SKIP() << "OpenLDAP is not installed (no " << missingPrograms().join(", ").toStdString()
                         << "; scripts/install-deps.sh installs slapd and ldap-utils)";
        ASSERT_SUITE_SET_UP(suiteSetUp());
    }

    // What tests/support/slapd.sh runs: slapd's package and ldap-utils.
    static QStringList missingDirectoryPrograms() {
        QStringList missing;
        for (const char* program : {"slapd", "slapadd", "slappasswd", "ldapwhoami"}) {
            const QString name = QString::fromLatin1(program);
            if (QStandardPaths::findExecutable(name).isEmpty() &&
                QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty())
                missing << name;
        }
        return missing;
    }
    static QStringList& missingPrograms() {
        static QStringList missing;
        return missing;
    }

    static SuiteSetUp& suiteSetUp() {
        static SuiteSetUp setUp;
        return setUp;
    }

    static QStringList templateBind() { return {"--ldap-user-dn", "uid={name},ou=pessoas,dc=empresa,dc=test"}; }

    std::unique_ptr<AppServerProcess> startServer(const QString& url, const QString& caFile,
                                                  const QStringList& userLookup = templateBind(),
                                                  const QStringList& extraArgs = {}) {
        keys.emplace_back(std::make_unique<QTemporaryDir>());
        const QString key = keys.back()->filePath(QStringLiteral("token.key"));
        AppServerProcess::runCommand({QStringLiteral("token-key"), key});
        AppServerProcess::Options options = AppServerProcess::Options::over(database->url());
        options.insecure = false;
        options.extraArgs = QStringList{"--token-key",       key,
                                        "--ldap-url",        url,
                                        "--ldap-ca-file",    caFile,
                                        "--ldap-group-base", "ou=grupos,dc=empresa,dc=test",
                                        "--ldap-grant",      "gerentes=all",
                                        "--ldap-grant",      "filial0001=branch:0001"} +
                            userLookup + extraArgs;
        auto server = std::make_unique<AppServerProcess>(options);
        server->start();
        return server;
    }

    static json::value login(const AppServerProcess& server, const char* name, const char* password) {
        return TestHttpClient(server.port()).call("/rpc", request("rpc.login", {name, password}));
    }

    static std::unique_ptr<Directory> directory;
    static std::unique_ptr<TestDatabase> database;
    std::vector<std::unique_ptr<QTemporaryDir>> keys;
};

std::unique_ptr<Directory> DirectorySignInTest::directory;
std::unique_ptr<TestDatabase> DirectorySignInTest::database;

std::string bearerOf(const json::value& signedIn) {
    return "Authorization: Bearer " + std::string(signedIn.at("result").at("token").as_string()) + "\r\n";
}

// The codes of the first column of a method's reply, as the signed-in user gets it.
std::vector<std::string> codesSeen(const AppServerProcess& server, const json::value& signedIn,
                                   const std::string& call) {
    std::vector<std::string> codes;
    const json::value reply = TestHttpClient(server.port()).call(kTarget, call, bearerOf(signedIn));
    for (const json::value& row : packetOf(reply).at("rows").as_array())
        codes.emplace_back(row.at(0).as_string());
    return codes;
}

std::vector<std::string> branchesSeen(const AppServerProcess& server, const json::value& signedIn) {
    return codesSeen(server, signedIn, request("GetFiliais", {ref("T"), ref("T")}));
}

TEST_F(DirectorySignInTest, DirectoryGroupsBecomeBranchGrants) {
    for (const QString& url : {directory->ldaps, directory->startTls}) {
        SCOPED_TRACE(url.toStdString());
        const auto server = startServer(url, directory->caFile());
        const json::value ana = login(*server, "ana", "senha-ana-1");
        EXPECT_EQ(ana.at("result").at("user"), "ana") << json::serialize(ana);
        EXPECT_EQ(branchesSeen(*server, ana), (std::vector<std::string>{"0001", "0002", "0003", "O'1%"}));
        const json::value bruno = login(*server, "bruno", "senha-bruno-1");
        EXPECT_EQ(branchesSeen(*server, bruno), std::vector<std::string>{"0001"});
        const json::value other =
            TestHttpClient(server->port())
                .call(kTarget, activitiesRequest("0002", kFixtureDay, kFixtureDay + 1), bearerOf(bruno));
        EXPECT_EQ(json::serialize(envelopeOf(other)),
                  json::serialize(json::object{{"ok", false}, {"error", "Acesso negado à filial 0002."}}));
        EXPECT_TRUE(server->log().contains(QStringLiteral(" bruno KPU51200.rdmGerenciaProcessoUnidade.GetAtividades ")))
            << server->log().toStdString();

        const json::value refused = login(*server, "bruno", "errada");
        EXPECT_EQ(refused.at("error").at("message"), "Usuário ou senha inválidos.");
        for (const auto& [name, password] : {std::pair{"carla", "senha-carla-1"}, std::pair{"ninguem", "x"},
                                             std::pair{"bruno", ""}, std::pair{"*", "senha-ana-1"}})
            EXPECT_EQ(json::serialize(login(*server, name, password)), json::serialize(refused))
                << name << ": not in a mapped group, unknown, an empty password or a wildcard";
        const QString log = server->log();
        EXPECT_TRUE(log.contains(QStringLiteral("entrada recusada para bruno"))) << log.toStdString();
        for (const char* password : {"senha-ana-1", "senha-bruno-1", "senha-carla-1", "errada"})
            EXPECT_FALSE(log.contains(QString::fromLatin1(password))) << password;
        for (const json::value& signedIn : {ana, bruno})
            EXPECT_FALSE(log.contains(QString::fromUtf8(signedIn.at("result").at("token").as_string().c_str())));
    }
}

TEST_F(DirectorySignInTest, RenewalsDoNotOutliveTheDirectorySession) {
    const auto server = startServer(directory->ldaps, directory->caFile(), templateBind(), {"--ldap-session", "60"});
    const json::value ana = login(*server, "ana", "senha-ana-1");
    EXPECT_EQ(ana.at("result").at("expiresIn"), 60) << json::serialize(ana);
    const json::value renewed = TestHttpClient(server->port()).call("/rpc", request("rpc.renew"), bearerOf(ana));
    const std::int64_t left = renewed.at("result").at("expiresIn").as_int64();
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 60) << "the groups are read again only at the next sign-in";
}

TEST_F(DirectorySignInTest, AServiceAccountFindsTheUsersEntry) {
    QTemporaryDir secrets;
    QFile password(secrets.filePath(QStringLiteral("leitor.senha")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("senha-leitor-1\n");
    password.close();
    password.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const auto server = startServer(directory->ldaps, directory->caFile(),
                                    {"--ldap-user-filter", "(&(objectClass=inetOrgPerson)(uid={name}))",
                                     "--ldap-user-base", "ou=pessoas,dc=empresa,dc=test", "--ldap-bind-dn",
                                     "cn=leitor,dc=empresa,dc=test", "--ldap-bind-password-file", password.fileName()},
                                    {"--ldap-grant", "FILIAL0001=group:G2"});
    const json::value bruno = login(*server, "bruno", "senha-bruno-1");
    EXPECT_EQ(branchesSeen(*server, bruno), (std::vector<std::string>{"0001", "0003"}))
        << "a group's grants add up, whatever the case of its name in the setting";
    EXPECT_EQ(codesSeen(*server, bruno, request("GetGrupoFilial")), (std::vector<std::string>{"G1", "G2"}));
    const json::value refused = login(*server, "bruno", "errada");
    EXPECT_EQ(refused.at("error").at("code"), -32003);
    for (const char* name : {"*", "ninguem", "bruno)(uid=*"})
        EXPECT_EQ(json::serialize(login(*server, name, "senha-bruno-1")), json::serialize(refused)) << name;
    EXPECT_FALSE(server->log().contains(QStringLiteral("senha-leitor-1")));
}

TEST_F(DirectorySignInTest, ADirectoryWhoseCertificateFailsIsNeverAsked) {
    QTemporaryDir otherCa;
    ASSERT_EQ(QProcess::execute(QStringLiteral(THROWAWAY_CA_SCRIPT), {otherCa.path()}), 0);
    QString otherName = directory->ldaps;
    otherName.replace(QLatin1String("127.0.0.1"), QLatin1String("127.0.0.2"));
    const struct {
        QString url;
        QString caFile;
        const char* fault;
    } cases[] = {
        {directory->ldaps, otherCa.filePath(QStringLiteral("ca.crt")), "signed by another CA"},
        {otherName, directory->caFile(), "issued for another name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        const auto server = startServer(c.url, c.caFile);
        const json::value reply = login(*server, "ana", "senha-ana-1");
        EXPECT_EQ(reply.at("error").at("message"), "Diretório da empresa indisponível: tente novamente.")
            << json::serialize(reply);
        EXPECT_TRUE(server->log().contains(QStringLiteral("diretório ") + c.url)) << server->log().toStdString();
    }
}

}  // namespace
