// appserver across a restart of its PostgreSQL server (the throw-away server
// of test.sh, restarted on the same port): the call in flight fails cleanly,
// the next ones work, without restarting appserver. Runs alone (RUN_SERIAL):
// the restart ends every session on that server.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include <QProcess>
#include <QSqlQuery>

#include <gtest/gtest.h>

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

TEST(PostgresRestartTest, TheCallInFlightFailsCleanlyAndTheNextOnesWork) {
    if (!TestDatabase::available(Backend::PostgreSQL))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    if (!qEnvironmentVariableIsSet("PG_TEST_STATE"))
        GTEST_SKIP() << "PG_TEST_STATE is not set: only the server that test.sh started may be restarted";
    TestDatabase database(Backend::PostgreSQL);
    database.createFixture();
    AppServerProcess::Options options;
    options.initDemo = false;
    options.database = database.url();
    AppServerProcess server(options);
    server.start();
    const std::string call = request("GetGrupoFilial");
    TestHttpClient before(server.port());
    ASSERT_EQ(envelopeOf(before.call(kTarget, call)).at("ok"), true);

    // A transaction of our own holds the table, so the call waits inside the database.
    QSqlDatabase locker = database.open();
    QSqlQuery lock(locker);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE GRUPOFILIAL IN ACCESS EXCLUSIVE MODE")));
    TestHttpClient inFlight(server.port());
    inFlight.sendRaw(postHeader(call.size()) + call);
    ASSERT_TRUE(waitForLockWaiter(locker, QStringLiteral("grupofilial"))) << "the call never reached the database";

    QString output;
    ASSERT_TRUE(restartPostgres(&output)) << output.toStdString();

    const std::optional<TestHttpClient::Response> failed = inFlight.readResponse();
    ASSERT_TRUE(failed) << "the call in flight must be answered";
    EXPECT_EQ(failed->result_int(), 200);
    const json::value envelope = envelopeOf(json::parse(failed->body()));
    ASSERT_EQ(envelope.at("ok"), false) << failed->body();
    EXPECT_NE(std::string(envelope.at("error").as_string()).find("Banco de dados indisponível"), std::string::npos)
        << failed->body();

    // Every worker's session ended with the restart; each finds out before its next call.
    TestHttpClient after(server.port());
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const json::value response = after.call(kTarget, call);
        ASSERT_EQ(envelopeOf(response).at("ok"), true)
            << "calls after the restart must work: " << json::serialize(response) << "\n"
            << server.log().toStdString();
        EXPECT_EQ(packetOf(response).at("rows").as_array().size(), 3u);
    }
    EXPECT_TRUE(server.isRunning());
}

// The session of a call ends under it (as when the standby it reads from
// restarts while another host of the location answers): the call is written
// again from a new session, and the client sees its rows, not an error.
TEST(PostgresRestartTest, ACallWhoseSessionEndsUnderItIsAnsweredFromANewSession) {
    if (!TestDatabase::available(Backend::PostgreSQL))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    TestDatabase database(Backend::PostgreSQL);
    database.createFixture();
    AppServerProcess::Options options;
    options.initDemo = false;
    options.database = database.url();
    AppServerProcess server(options);
    server.start();
    const std::string call = request("GetGrupoFilial");

    QSqlDatabase locker = database.open();
    QSqlQuery lock(locker);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE GRUPOFILIAL IN ACCESS EXCLUSIVE MODE")));
    TestHttpClient inFlight(server.port());
    inFlight.sendRaw(postHeader(call.size()) + call);
    ASSERT_TRUE(waitForLockWaiter(locker, QStringLiteral("grupofilial"))) << "the call never reached the database";

    QSqlQuery terminate(database.open());
    ASSERT_TRUE(terminate.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks"
                                              " WHERE NOT granted AND relation = CAST('grupofilial' AS regclass)")));
    // The new session waits for the same lock; it is answered once the lock goes.
    ASSERT_TRUE(waitForLockWaiter(locker, QStringLiteral("grupofilial")))
        << "the call was not written again from a new session:\n"
        << server.log().toStdString();
    ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));

    const std::optional<TestHttpClient::Response> answer = inFlight.readResponse();
    ASSERT_TRUE(answer) << "the call must be answered";
    const json::value response = json::parse(answer->body());
    ASSERT_EQ(envelopeOf(response).at("ok"), true) << answer->body();
    EXPECT_EQ(packetOf(response).at("rows").as_array().size(), 3u);
    EXPECT_TRUE(server.log().contains(QStringLiteral("terminating connection"))) << "the log names the lost session:\n"
                                                                                 << server.log().toStdString();
}

}  // namespace
