// The health paths of a real appserver: liveness answered on the network
// thread while every worker and queue place is taken, readiness following
// whether its database answers and whether its queue has room.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace rpctest;

namespace {

TestHttpClient::Response get(unsigned short port, const std::string& path) { return TestHttpClient(port).get(path); }

// appserver with one worker and a queue of two over a PostgreSQL database of
// its own, so the test can hold its calls inside the database or stop it.
class HealthEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDatabase::available(Backend::PostgreSQL))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(Backend::PostgreSQL);
        database->createFixture();
        AppServerProcess::Options options =
            AppServerProcess::Options::over(database->url(), {"--workers", "1", "--queue", "2"});
        server = std::make_unique<AppServerProcess>(options);
        server->start();
    }

    unsigned status(const std::string& path) { return get(server->port(), path).result_int(); }

    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<AppServerProcess> server;
};

TEST_F(HealthEndpointsTest, ASaturatedPoolStillAnswersLivenessAtOnceAndIsNotReady) {
    ASSERT_TRUE(eventually([&] { return status("/health/ready") == 200; })) << server->log().toStdString();
    const std::string call = request("GetGrupoFilial");
    TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
    // One call runs (held by the lock), then two wait in the queue.
    std::vector<std::unique_ptr<TestHttpClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TestHttpClient>(server->port()));
        held.back()->sendRaw(postHeader(call.size()) + call);
        if (i == 0)
            ASSERT_TRUE(lock.waitForWaiter());
    }
    // Polled for the reason itself: on a loaded machine the database probe
    // may miss its deadline for a moment, which reads as not ready too.
    std::string reason;
    ASSERT_TRUE(eventually([&] {
        const TestHttpClient::Response ready = get(server->port(), "/health/ready");
        reason = ready.body();
        return ready.result_int() == 503 && reason == "não pronto: fila de chamadas cheia\n";
    })) << "a full queue must read as not ready, last: "
        << reason << get(server->port(), "/metrics").body() << server->log().toStdString();

    // The held calls wait until the lock goes, after this: liveness answering
    // now, within a bound far below the client's wait, is not behind them.
    QElapsedTimer clock;
    clock.start();
    const TestHttpClient::Response live = get(server->port(), "/health/live");
    EXPECT_EQ(live.result_int(), 200);
    EXPECT_EQ(live.body(), "vivo\n");
    EXPECT_LT(clock.elapsed(), 5000) << "liveness must not wait behind the held calls";

    TestHttpClient extra(server->port());
    EXPECT_EQ(extra.post(kTarget, call).result_int(), 503) << "the pool really is saturated";

    lock.release();
    for (const auto& client : held) {
        const std::optional<TestHttpClient::Response> answer = client->readResponse();
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->result_int(), 200);
    }
    EXPECT_TRUE(eventually([&] { return status("/health/ready") == 200; }));
}

TEST_F(HealthEndpointsTest, ReadinessFollowsTheDatabaseWhileLivenessStays) {
    ASSERT_TRUE(eventually([&] { return status("/health/ready") == 200; })) << server->log().toStdString();
    {
        // A call held by a table lock is a busy database, not a missing one.
        TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
        TestHttpClient waiting(server->port());
        const std::string call = request("GetGrupoFilial");
        waiting.sendRaw(postHeader(call.size()) + call);
        ASSERT_TRUE(lock.waitForWaiter());
        // Past the probe's deadline and staleness window (1.5 s), asked all along.
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 1600)
            ASSERT_EQ(status("/health/ready"), 200) << "a stall inside the database is no reason to leave rotation";
    }

    database->setAcceptingSessions(false);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(eventually([&] { return status("/health/ready") == 503; }))
        << "readiness must go false when the database stops answering";
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(get(server->port(), "/health/ready").body(), "não pronto: o banco de dados não responde\n");
    EXPECT_EQ(status("/health/live"), 200) << "the process itself is fine";

    database->setAcceptingSessions(true);
    clock.restart();
    ASSERT_TRUE(eventually([&] { return status("/health/ready") == 200; }))
        << "readiness must come back with the database";
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_TRUE(server->log().contains("não responde à verificação de prontidão")) << server->log().toStdString();
    EXPECT_TRUE(server->log().contains("voltou a responder à verificação de prontidão"));
}

}  // namespace
