// What one stranger on the network can take from a real appserver: sockets
// that send a byte and wait, batches whose replies are never read. Other
// sources are loopback addresses of their own (127.0.0.2 and up).
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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

// One client's batches whose replies it never reads hold its own places, not
// the workers: another client's small call goes ahead of all but a few.
TEST(AppServerLimitsTest, FortyEightUnreadBatchesOfOneClientLeaveAnotherClientsCallUnderOneSecond) {
    AppServerProcess::Options options;
    options.demoScale = 4;
    AppServerProcess server(options);
    server.start();
    std::string batch = "[";
    for (int i = 0; i < 100; ++i)
        batch += (i ? "," : "") + activitiesRequest("0001", 0, 2958465);
    batch += "]";
    const std::string heavy = postHeader(batch.size()) + batch;

    std::vector<std::unique_ptr<TestHttpClient>> unread;
    for (int i = 0; i < 48; ++i) {
        unread.push_back(std::make_unique<TestHttpClient>(server.port()));
        unread.back()->sendRaw(heavy);
    }
    TestHttpClient other(server.port(), "127.0.0.2");
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(callSucceeds(other));
    EXPECT_LT(timer.elapsed(), 1000) << "the small call waited behind the batches";
}

}  // namespace
