// A real appserver serving HTTPS with certificates of a throw-away CA: who
// gets through the handshake, what a plain HTTP client gets, and the
// certificate changed under a running server by SIGHUP.
#include "appserver/ServerOptions.h"
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/appserver/TlsTestClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SqliteWriteLock.h"
#include "tests/support/TestCertificates.h"

#include <QFile>

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <csignal>

namespace json = boost::json;
using namespace rpctest;

namespace {

bool copyOver(const QString& from, const QString& to) {
    QFile::remove(to);
    return QFile::copy(from, to);
}

class AppServerTlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(authority.isValid()) << authority.error().toStdString();
        ASSERT_TRUE(otherAuthority.isValid()) << otherAuthority.error().toStdString();
        // The server reads its own copies, so that a test can replace them under it.
        ASSERT_TRUE(copyOver(authority.certificateFile(), certificate));
        ASSERT_TRUE(copyOver(authority.keyFile(), key));
        AppServerProcess::Options options;
        options.extraArgs = {"--tls-cert", certificate, "--tls-key", key};
        server = std::make_unique<AppServerProcess>(options);
        server->start();
    }

    TlsAttempt callWith(const TestCertificates& ca, int maxVersion = 0) {
        return tlsPost(server->port(), {ca.caFile().toStdString(), maxVersion}, kTarget, request("GetGrupoFilial"));
    }

    static bool served(const TlsAttempt& attempt) {
        return attempt.response && attempt.response->result_int() == 200 &&
               envelopeOf(json::parse(attempt.response->body())).at("ok") == true;
    }

    TestCertificates authority;
    TestCertificates otherAuthority;
    QTemporaryDir files;
    QString certificate = files.filePath(QStringLiteral("server.crt"));
    QString key = files.filePath(QStringLiteral("server.key"));
    std::unique_ptr<AppServerProcess> server;
};

TEST_F(AppServerTlsTest, OnlyAClientTrustingTheAuthorityWithTls12OrLaterGetsThrough) {
    const struct {
        const char* client;
        const TestCertificates& ca;
        int maxVersion;
        bool servedExpected;
        const char* failure;  // part of the client's reason when refused
    } cases[] = {
        {"the server's CA", authority, 0, true, ""},
        {"the server's CA, TLS 1.2 at most", authority, TLS1_2_VERSION, true, ""},
        {"another CA", otherAuthority, 0, false, "certificate verify failed"},
        {"the server's CA, TLS 1.1 at most", authority, TLS1_1_VERSION, false, "protocol version"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.client);
        const TlsAttempt attempt = callWith(c.ca, c.maxVersion);
        EXPECT_EQ(served(attempt), c.servedExpected) << attempt.failure;
        if (!c.servedExpected) {
            EXPECT_TRUE(attempt.handshakeFailed) << attempt.failure;
            EXPECT_NE(attempt.failure.find(c.failure), std::string::npos) << attempt.failure;
        }
    }
    EXPECT_TRUE(server->log().contains(QStringLiteral("(HTTPS)"))) << server->log().toStdString();
}

TEST_F(AppServerTlsTest, PlainHttpToTheTlsPortIsClosedWithoutAReply) {
    TestHttpClient plain(server->port());
    const std::string body = request("GetGrupoFilial");
    plain.sendRaw(postHeader(body.size()) + body);
    // Beast answers a plain request on a TLS port with nothing; not even an HTTP status line.
    EXPECT_FALSE(plain.readResponse(std::chrono::seconds(5)).has_value());
    EXPECT_TRUE(served(callWith(authority))) << "the server goes on serving TLS clients";
}

TEST_F(AppServerTlsTest, SighupServesTheNewCertificateAndKeepsItWhenTheNextOneIsBad) {
    ASSERT_TRUE(served(callWith(authority)));
    ASSERT_TRUE(copyOver(otherAuthority.certificateFile(), certificate));
    ASSERT_TRUE(copyOver(otherAuthority.keyFile(), key));
    ASSERT_EQ(::kill(pid_t(server->pid()), SIGHUP), 0);
    ASSERT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("certificado TLS recarregado")); }))
        << server->log().toStdString();
    EXPECT_TRUE(served(callWith(otherAuthority))) << callWith(otherAuthority).failure;
    EXPECT_TRUE(callWith(authority).handshakeFailed) << "the old certificate is no longer served";

    // A key that does not match the certificate: the running one stays, and the log says why.
    ASSERT_TRUE(copyOver(authority.keyFile(), key));
    ASSERT_EQ(::kill(pid_t(server->pid()), SIGHUP), 0);
    ASSERT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("não recarregado")); }))
        << server->log().toStdString();
    EXPECT_TRUE(server->log().contains(QStringLiteral("não corresponde ao certificado")))
        << server->log().toStdString();
    EXPECT_TRUE(served(callWith(otherAuthority))) << callWith(otherAuthority).failure;
    EXPECT_TRUE(server->isRunning());
}

// A TLS client sends close_notify before its FIN, so the end of its stream
// comes after bytes the server must not read while the call runs.
TEST_F(AppServerTlsTest, AClientThatHangsUpOverTlsAbandonsItsCall) {
    SqliteWriteLock lock(server->sqlitePath());  // holds the call in its worker
    const TlsAttempt attempt =
        tlsPostAndHangUp(server->port(), {authority.caFile().toStdString()}, kTarget, request("GetGrupoFilial"));
    ASSERT_TRUE(attempt.failure.empty()) << attempt.failure;
    EXPECT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("abandonada")); }, 3000))
        << "the call ran on after its client had gone: " << server->log().toStdString();
    lock.release();
    EXPECT_TRUE(served(callWith(authority)));
}

// One rule: a server other machines can reach needs TLS, or an explicit --insecure.
TEST(AppServerTlsOptionsTest, OffLoopbackNeedsTlsOrInsecureAndTheCertificateComesWithItsKey) {
    const QStringList common = {"appserver", "--database", "sqlite:/nao/usado.sqlite", "--token-key", "/nao/usada.key"};
    const struct {
        QStringList args;
        const char* refusal;  // empty: accepted
    } cases[] = {
        {{"--listen", "0.0.0.0:8443", "--tls-cert", "s.crt", "--tls-key", "s.key"}, ""},
        {{"--listen", "0.0.0.0:8080"}, "fora do loopback exige TLS (--tls-cert e --tls-key)"},
        {{"--listen", "0.0.0.0:8080", "--insecure"}, ""},
        {{"--listen", "127.0.0.1:8080"}, ""},
        {{"--listen", "0.0.0.0:8443", "--tls-cert", "s.crt"}, "--tls-cert e --tls-key vêm juntos"},
        {{"--listen", "127.0.0.1:8443", "--tls-key", "s.key"}, "--tls-cert e --tls-key vêm juntos"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        std::string refusal;
        try {
            ServerOptions::parse(common + c.args);
        } catch (const OptionsError& e) {
            refusal = e.what();
        }
        if (*c.refusal == '\0')
            EXPECT_EQ(refusal, "");
        else
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << refusal;
    }
}

TEST(AppServerTlsOptionsTest, AnUnreadableCertificateStopsTheStartSayingWhichFile) {
    QTemporaryDir dir;
    const QString certificate = dir.filePath(QStringLiteral("quebrado.crt"));
    QFile file(certificate);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("não é um certificado\n");
    file.close();
    AppServerProcess::Options options;
    options.extraArgs = {"--tls-cert", certificate, "--tls-key", certificate};
    AppServerProcess server(options);
    try {
        server.start();
        FAIL() << "started with an unreadable certificate";
    } catch (const std::runtime_error& e) {
        const std::string log = e.what();
        EXPECT_NE(log.find("certificado " + certificate.toStdString() + " ilegível"), std::string::npos) << log;
    }
}

}  // namespace
