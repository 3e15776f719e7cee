// appserver across a restart of its PostgreSQL server (the throw-away server
// of test.sh, restarted on the same port): the call in flight fails cleanly,
// the next ones work, without restarting appserver. Runs alone (RUN_SERIAL):
// the restart ends every session on that server.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

#ifndef POSTGRES_SCRIPT
#error "POSTGRES_SCRIPT must name tests/support/postgres.sh"
#endif

namespace json = boost::json;
using namespace rpctest;

namespace {

bool restartPostgres(QString* output) {
    QProcess script;
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start(QStringLiteral(POSTGRES_SCRIPT), {QStringLiteral("restart")});
    const bool finished = script.waitForFinished(90000);
    *output = QString::fromUtf8(script.readAll());
    return finished && script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// appserver on a database of its own on the test server, with the fixture's
// data, and a call of GetGrupoFilial that a lock of the test holds inside the
// database.
class PostgresRestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDatabase::available(Backend::PostgreSQL))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(Backend::PostgreSQL);
        database->createFixture();
        AppServerProcess::Options options = AppServerProcess::Options::over(database->url());
        server = std::make_unique<AppServerProcess>(options);
        server->start();
    }

    // Sends the call while GRUPOFILIAL is held; returns once the call waits inside the database.
    void sendHeldCall() {
        lock = std::make_unique<TableLock>(*database, QStringLiteral("GRUPOFILIAL"));
        inFlight = std::make_unique<TestHttpClient>(server->port());
        inFlight->sendRaw(postHeader(call.size()) + call);
        ASSERT_TRUE(lock->waitForWaiter()) << "the call never reached the database";
    }

    json::value answerOfHeldCall() {
        const std::optional<TestHttpClient::Response> answer = inFlight->readResponse();
        if (!answer) {
            ADD_FAILURE() << "the call in flight must be answered";
            return {};
        }
        EXPECT_EQ(answer->result_int(), 200);
        return json::parse(answer->body());
    }

    const std::string call = request("GetGrupoFilial");
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<AppServerProcess> server;
    std::unique_ptr<TableLock> lock;
    std::unique_ptr<TestHttpClient> inFlight;
};

TEST_F(PostgresRestartTest, TheCallInFlightFailsCleanlyAndTheNextOnesWork) {
    if (!qEnvironmentVariableIsSet("PG_TEST_STATE"))
        GTEST_SKIP() << "PG_TEST_STATE is not set: only the server that test.sh started may be restarted";
    TestHttpClient before(server->port());
    ASSERT_EQ(envelopeOf(before.call(kTarget, call)).at("ok"), true);
    ASSERT_NO_FATAL_FAILURE(sendHeldCall());

    QString output;
    ASSERT_TRUE(restartPostgres(&output)) << output.toStdString();
    const json::value envelope = envelopeOf(answerOfHeldCall());
    ASSERT_EQ(envelope.at("ok"), false) << json::serialize(envelope);
    EXPECT_NE(std::string(envelope.at("error").as_string()).find("Banco de dados indisponível"), std::string::npos)
        << json::serialize(envelope);

    // Every worker's session ended with the restart; each finds out before its next call.
    TestHttpClient after(server->port());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const json::value response = after.call(kTarget, call);
        ASSERT_EQ(envelopeOf(response).at("ok"), true)
            << "calls after the restart must work: " << json::serialize(response) << "\n"
            << server->log().toStdString();
        EXPECT_EQ(packetOf(response).at("rows").as_array().size(), 3u);
    }
    EXPECT_TRUE(server->isRunning());
}

// The session of a call ends under it (as when the standby it reads from
// restarts while another host of the location answers): the call is written
// again from a new session, and the client sees its rows, not an error.
TEST_F(PostgresRestartTest, ACallWhoseSessionEndsUnderItIsAnsweredFromANewSession) {
    ASSERT_NO_FATAL_FAILURE(sendHeldCall());
    ASSERT_TRUE(lock->terminateWaiter());
    // The new session waits for the same lock; it is answered once the lock goes.
    ASSERT_TRUE(lock->waitForWaiter()) << "the call was not written again from a new session:\n"
                                       << server->log().toStdString();
    lock->release();

    const json::value response = answerOfHeldCall();
    ASSERT_EQ(envelopeOf(response).at("ok"), true) << json::serialize(response);
    EXPECT_EQ(packetOf(response).at("rows").as_array().size(), 3u);
    EXPECT_TRUE(server->log().contains(QStringLiteral("terminating connection"))) << "the log names the lost session:\n"
                                                                                  << server->log().toStdString();
}

}  // namespace
