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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LdapDirectory::escapeDnValue(QString::fromUtf8(c.name)), QString::fromUtf8(c.dnValue)) << c.name;
        EXPECT_EQ(LdapDirectory::escapeFilterValue(QString::fromUtf8(c.name)), QString::fromUtf8(c.filterValue))
            << c.name;
    }
    EXPECT_EQ(LdapDirectory::escapeDnValue(QStringLiteral("a\nb")), QStringLiteral("a\\0ab"));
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
        suiteSetUp().run([] {
            if (QStandardPaths::findExecutable(QStringLiteral("slapd"), {QStringLiteral("/usr/sbin")}).isEmpty())
                throw std::runtime_error("slapd is not installed (scripts/install-deps.sh installs it)");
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
    void SetUp() override { ASSERT_SUITE_SET_UP(suiteSetUp()); }

    static SuiteSetUp& suiteSetUp() {
        static SuiteSetUp setUp;
        return setUp;
    }

    static QStringList templateBind() { return {"--ldap-user-dn", "uid={name},ou=pessoas,dc=empresa,dc=test"}; }

    std::unique_ptr<AppServerProcess> startServer(const QString& url, const QString& caFile,
                                                  const QStringList& userLookup = templateBind()) {
        keys.emplace_back(std::make_unique<QTemporaryDir>());
        const QString key = keys.back()->filePath(QStringLiteral("token.key"));
        QProcess keyCommand;
        keyCommand.setStandardOutputFile(QProcess::nullDevice());
        keyCommand.setStandardErrorFile(QProcess::nullDevice());
        keyCommand.start(AppServerProcess::binaryPath(), {QStringLiteral("token-key"), key});
        keyCommand.waitForFinished(30000);
        AppServerProcess::Options options;
        options.database = database->url();
        options.initDemo = false;
        options.insecure = false;
        options.extraArgs = QStringList{"--token-key",       key,
                                        "--ldap-url",        url,
                                        "--ldap-ca-file",    caFile,
                                        "--ldap-group-base", "ou=grupos,dc=empresa,dc=test",
                                        "--ldap-grant",      "gerentes=all",
                                        "--ldap-grant",      "filial0001=branch:0001"} +
                            userLookup;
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

std::vector<std::string> branchesSeen(const AppServerProcess& server, const json::value& signedIn) {
    const std::string header =
        "Authorization: Bearer " + std::string(signedIn.at("result").at("token").as_string()) + "\r\n";
    std::vector<std::string> branches;
    const json::value reply =
        TestHttpClient(server.port()).call(kTarget, request("GetFiliais", {ref("T"), ref("T")}), header);
    for (const json::value& row : packetOf(reply).at("rows").as_array())
        branches.emplace_back(row.at(0).as_string());
    return branches;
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

        const json::value refused = login(*server, "bruno", "errada");
        EXPECT_EQ(refused.at("error").at("message"), "Usuário ou senha inválidos.");
        for (const auto& [name, password] : {std::pair{"carla", "senha-carla-1"}, std::pair{"ninguem", "x"},
                                             std::pair{"bruno", ""}, std::pair{"*", "senha-ana-1"}})
            EXPECT_EQ(json::serialize(login(*server, name, password)), json::serialize(refused))
                << name << ": not in a mapped group, unknown, an empty password or a wildcard";
        EXPECT_FALSE(server->log().contains(QStringLiteral("senha-bruno-1")));
    }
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
                                     "cn=leitor,dc=empresa,dc=test", "--ldap-bind-password-file", password.fileName()});
    EXPECT_EQ(branchesSeen(*server, login(*server, "bruno", "senha-bruno-1")), std::vector<std::string>{"0001"});
    const json::value refused = login(*server, "bruno", "errada");
    EXPECT_EQ(refused.at("error").at("code"), -32003);
    for (const char* name : {"*", "ninguem", "bruno)(uid=*"})
        EXPECT_EQ(json::serialize(login(*server, name, "senha-bruno-1")), json::serialize(refused)) << name;
    EXPECT_FALSE(server->log().contains(QStringLiteral("senha-leitor-1")));
}

TEST_F(DirectorySignInTest, ADirectoryWhoseCertificateFailsIsNeverAsked) {
    QTemporaryDir otherCa;
    ASSERT_EQ(QProcess::execute(QStringLiteral(THROWAWAY_CA_SCRIPT), {otherCa.path()}), 0);
    const auto server = startServer(directory->ldaps, otherCa.filePath(QStringLiteral("ca.crt")));
    const json::value reply = login(*server, "ana", "senha-ana-1");
    EXPECT_EQ(reply.at("error").at("message"), "Diretório da empresa indisponível: tente novamente.")
        << json::serialize(reply);
    EXPECT_TRUE(server->log().contains(QStringLiteral("diretório ") + directory->ldaps)) << server->log().toStdString();
}

}  // namespace
