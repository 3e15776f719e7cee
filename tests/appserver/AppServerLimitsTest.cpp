// What one stranger on the network can take from a real appserver: sockets
// that send a byte and wait, batches whose replies are never read. Other
// sources are loopback addresses of their own (127.0.0.2 and up).
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/appserver/TlsTestClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/TestCertificates.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <vector>

namespace json = boost::json;
using namespace rpctest;

namespace {

// Sockets of the test's own, opened in bulk without waiting on each.
class SocketFlood {
public:
    ~SocketFlood() {
        for (int fd : m_fds)
            ::close(fd);
    }
    // Connects count sockets from 127.0.0.1 and sends each the bytes; returns how many connected.
    int open(unsigned short port, int count, const std::string& bytes) {
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(port);
        server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int connected = 0;
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (fd < 0)
                break;
            m_fds.push_back(fd);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0 &&
                ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()))
                ++connected;
        }
        return connected;
    }

private:
    std::vector<int> m_fds;
};

// Enough descriptors for the test's own sockets (the server raises its own limit).
bool raiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return false;
    limit.rlim_cur = std::min(limit.rlim_max, std::max(limit.rlim_cur, wanted));
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur >= wanted;
}

bool callSucceeds(TestHttpClient& client) {
    const TestHttpClient::Response response = client.post(kTarget, request("GetGrupoFilial"));
    return response.result_int() == 200 && envelopeOf(json::parse(response.body())).at("ok") == true;
}

TEST(AppServerLimitsTest, TwelveThousandOneByteSocketsFromOneSourceLeaveOtherSourcesServed) {
    constexpr int kSockets = 12'000;
    if (!raiseOpenFileLimit(kSockets + 200))
        GTEST_SKIP() << "the open-file limit does not allow " << kSockets << " sockets";
    AppServerProcess server;
    server.start();
    TestHttpClient keptAlive(server.port(), "127.0.0.3");
    ASSERT_TRUE(callSucceeds(keptAlive));

    SocketFlood flood;
    ASSERT_EQ(flood.open(server.port(), kSockets, "P"), kSockets);

    TestHttpClient other(server.port(), "127.0.0.2");
    EXPECT_TRUE(callSucceeds(other)) << "another source's new connection is served";
    EXPECT_TRUE(callSucceeds(keptAlive)) << "a host's kept-alive connection is not the one to make room";
    EXPECT_TRUE(server.log().contains(QStringLiteral("conexões demais abertas deste endereço")))
        << server.log().toStdString();
}

// Over TLS the flood's sockets wait in their handshake, which counts against
// the header deadline and the per-source limit alike.
TEST(AppServerLimitsTest, TwelveThousandOneByteSocketsToTheTlsPortLeaveOtherSourcesServed) {
    constexpr int kSockets = 12'000;
    if (!raiseOpenFileLimit(kSockets + 200))
        GTEST_SKIP() << "the open-file limit does not allow " << kSockets << " sockets";
    TestCertificates certificates;
    ASSERT_TRUE(certificates.isValid()) << certificates.error().toStdString();
    AppServerProcess::Options options;
    options.extraArgs = {"--tls-cert", certificates.certificateFile(), "--tls-key", certificates.keyFile()};
    AppServerProcess server(options);
    server.start();

    SocketFlood flood;
    ASSERT_EQ(flood.open(server.port(), kSockets, "\x16"), kSockets);  // the first byte of a TLS handshake

    TlsClientOptions other;
    other.caFile = certificates.caFile().toStdString();
    other.sourceAddress = "127.0.0.2";
    const TlsAttempt attempt = tlsPost(server.port(), other, kTarget, request("GetGrupoFilial"));
    ASSERT_TRUE(attempt.response) << attempt.failure;
    EXPECT_EQ(envelopeOf(json::parse(attempt.response->body())).at("ok"), true) << attempt.response->body();
    EXPECT_TRUE(server.log().contains(QStringLiteral("conexões demais abertas deste endereço")))
        << server.log().toStdString();
}

// A connection that has not sent a whole header within --header-timeout is
// closed, however long the idle timeout between requests.
TEST(AppServerLimitsTest, AHeaderNotCompleteInTimeIsClosedWhileAKeptAliveConnectionWaits) {
    AppServerProcess::Options options;
    options.extraArgs = {"--header-timeout", "1", "--idle-timeout", "600"};
    AppServerProcess server(options);
    server.start();
    TestHttpClient keptAlive(server.port());
    ASSERT_TRUE(callSucceeds(keptAlive));
    TestHttpClient trickling(server.port());
    trickling.sendRaw("POST /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    TestHttpClient silent(server.port());

    QElapsedTimer timer;
    timer.start();
    EXPECT_TRUE(trickling.waitClosed());
    EXPECT_TRUE(silent.waitClosed()) << "a new connection that sends nothing gets the header deadline too";
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_TRUE(callSucceeds(keptAlive)) << "the idle timeout, not the header's, holds between requests";
}

// A stranger that waits almost the whole deadline before its first byte
// gets no fresh deadline with it: the first header counts from the connection.
TEST(AppServerLimitsTest, TheFirstHeadersDeadlineCountsFromTheConnection) {
    AppServerProcess::Options options;
    options.extraArgs = {"--header-timeout", "2", "--idle-timeout", "600"};
    AppServerProcess server(options);
    server.start();
    QElapsedTimer sinceConnection;
    sinceConnection.start();
    TestHttpClient late(server.port());
    QThread::msleep(1500);
    late.sendRaw("P");
    EXPECT_TRUE(late.waitClosed());
    EXPECT_LT(sinceConnection.elapsed(), 3000) << "the first byte restarted the header's deadline";
}

// A hundred GetAtividades of every day of branch 0001 in one batch: a reply
// of megabytes, at the batch budget.
std::string heavyBatchRequest(const std::string& headerLines = {}) {
    std::string batch = "[";
    for (int i = 0; i < 100; ++i)
        batch += (i ? "," : "") + activitiesRequest("0001", 0, 2958465);
    batch += "]";
    return postHeader(batch.size(), headerLines) + batch;
}

// Connections that each send the request and never read the reply.
std::vector<std::unique_ptr<TestHttpClient>> sendUnread(unsigned short port, const std::string& request, int count) {
    std::vector<std::unique_ptr<TestHttpClient>> unread;
    for (int i = 0; i < count; ++i) {
        unread.push_back(std::make_unique<TestHttpClient>(port));
        unread.back()->sendRaw(request);
    }
    return unread;
}

// One client's batches whose replies it never reads hold its own places, not
// the workers: another client's small call goes ahead of all but a few.
TEST(AppServerLimitsTest, FortyEightUnreadBatchesOfOneClientLeaveAnotherClientsCallUnderOneSecond) {
    AppServerProcess::Options options;
    options.demoScale = 4;
    AppServerProcess server(options);
    server.start();
    const auto unread = sendUnread(server.port(), heavyBatchRequest(), 48);
    TestHttpClient other(server.port(), "127.0.0.2");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(callSucceeds(other));
    EXPECT_LT(timer.elapsed(), 1000) << "the small call waited behind the batches";
}

// Signed-in users behind one address (a branch's NAT) each have their own
// places: one user's unread batches do not hold another user's call.
TEST(AppServerLimitsTest, OneUsersUnreadBatchesLeaveAnotherUserOfTheSameAddressUnderOneSecond) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("token.key"));
    ASSERT_EQ(AppServerProcess::runCommand({"token-key", key}).exitCode, 0);
    AppServerProcess::Options options;
    options.demoScale = 4;
    options.insecure = false;
    options.extraArgs = {"--token-key", key};
    AppServerProcess server(options);
    server.start();
    std::map<std::string, std::string> bearer;
    for (const char* name : {"lotes", "outra"}) {
        const QStringList database = {"--database", server.databaseUrl()};
        ASSERT_EQ(AppServerProcess::runCommand(QStringList{"user", "add", name} + database, "senha-forte-7\n").exitCode,
                  0);
        ASSERT_EQ(AppServerProcess::runCommand(QStringList{"user", "grant", name, "--all"} + database).exitCode, 0);
        TestHttpClient client(server.port());
        const json::value reply = client.call("/rpc", request("rpc.login", {name, "senha-forte-7"}));
        bearer[name] = "Authorization: Bearer " + std::string(reply.at("result").at("token").as_string()) + "\r\n";
    }

    const auto unread = sendUnread(server.port(), heavyBatchRequest(bearer["lotes"]), 48);
    TestHttpClient other(server.port());  // the same address, 127.0.0.1
    QElapsedTimer timer;
    timer.start();
    const TestHttpClient::Response response = other.post(kTarget, request("GetGrupoFilial"), bearer["outra"]);
    EXPECT_LT(timer.elapsed(), 1000) << "the other user's call waited behind the batches";
    ASSERT_EQ(response.result_int(), 200) << response.body();
    EXPECT_EQ(envelopeOf(json::parse(response.body())).at("ok"), true) << response.body();
}

}  // namespace
