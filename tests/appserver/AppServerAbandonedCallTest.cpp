// A client that goes away before its answer takes no worker with it: a real
// appserver on SQLite with a query that really takes long, calls waiting for a
// lock on either engine, clients that disconnect, and the next client served
// at once.
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SuiteSetUp.h"

#include "platform/core/wire/SelectionString.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>

namespace json = boost::json;
using namespace rpctest;

namespace {

constexpr int kLogRows = 1'000'000;
constexpr double kDays = 100;

// A million log rows of branch 0001, none of them with a responsible that the
// heavy call asks for: the query reads them all and answers nothing, so it
// takes long without a large reply.
void addLogRows(TestDatabase& database) {
    QSqlDatabase db = database.open();
    QSqlQuery query(db);
    const QString sql = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
        " INSERT INTO LOGATIVFILIAL (NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL, DTLOGATIVFILIAL,"
        " NRORDENAATIVIDADE)"
        " SELECT 1000 + i, '0001', 10, 1, %2 + i * %3,"
        " (SELECT NRORDENAATIVIDADE FROM ATIVIDADEFILIAL WHERE NRATIVIDADEFILIAL = 10) FROM n");
    if (!query.exec(sql.arg(kLogRows).arg(kFixtureDay).arg(kDays / kLogRows)))
        throw std::runtime_error("cannot fill the log: " + query.lastError().text().toStdString());
}

std::string heavyCall() {
    return request("GetAtividades",
                   {"0001", ref(date(kFixtureDay)), ref(date(kFixtureDay + kDays)), ref("T"), ref("T"), ref("T"),
                    ref("T"), ref("T"), ref(json::string(wire::formatSelection({"Oninguem"}).toStdString()))});
}

const std::string kSmallCall = request("GetGrupoFilial");

class AppServerAbandonedCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        suiteSetUp = SuiteSetUp{};
        suiteSetUp.run([] {
            database = new TestDatabase(Backend::SQLite);
            database->createFixture();
            addLogRows(*database);
        });
    }
    static void TearDownTestSuite() {
        delete database;
        database = nullptr;
    }

    void SetUp() override {
        ASSERT_SUITE_SET_UP(suiteSetUp);
        AppServerProcess::Options options = AppServerProcess::Options::over(database->url(), {"--workers", "1"});
        server = std::make_unique<AppServerProcess>(options);
        server->start();
        heavyMs = timed([&] {
            TestHttpClient client(server->port());
            const json::value response = client.call(kTarget, heavyCall());
            ASSERT_EQ(envelopeOf(response).at("ok"), true) << json::serialize(response);
            ASSERT_TRUE(packetOf(response).at("rows").as_array().empty());
        });
    }

    template <class Work>
    static double timed(Work work) {
        QElapsedTimer timer;
        timer.start();
        work();
        return double(timer.nsecsElapsed()) / 1e6;
    }

    double smallCallMs() {
        return timed([&] {
            TestHttpClient client(server->port());
            const TestHttpClient::Response response = client.post(kTarget, kSmallCall);
            EXPECT_EQ(response.result_int(), 200) << "the next client must be served, not refused";
            EXPECT_EQ(envelopeOf(json::parse(response.body())).at("ok"), true);
        });
    }

    static inline SuiteSetUp suiteSetUp;
    static TestDatabase* database;
    std::unique_ptr<AppServerProcess> server;
    double heavyMs = 0;
};

TestDatabase* AppServerAbandonedCallTest::database = nullptr;

TEST_F(AppServerAbandonedCallTest, TheRunningQueryOfAClientThatLeftIsInterrupted) {
    {
        TestHttpClient leaving(server->port());
        leaving.sendRaw(postHeader(heavyCall().size()) + heavyCall());
        // A worker takes the call within a millisecond; a quarter of its
        // duration later it is surely running.
        QThread::msleep(ulong(heavyMs / 4));
    }
    const double nextMs = smallCallMs();
    // Without the interrupt the next call would wait for the rest of the heavy one, three quarters of it.
    EXPECT_LT(nextMs, heavyMs / 2) << "the worker must be free once the client has gone: next call " << nextMs
                                   << " ms, heavy call " << heavyMs << " ms";
    const QRegularExpression abandoned(
        QStringLiteral("GetAtividades ([0-9.]+) ms abandonada: o cliente fechou a conexão"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(server->log().contains(abandoned, &match)) << server->log().toStdString();
    EXPECT_LT(match.captured(1).toDouble(), heavyMs * 0.75) << "the query must stop, not run to its end";
}

TEST_F(AppServerAbandonedCallTest, ThreeHundredAbandonedCallsDoNotDelayTheNextOne) {
    const std::string heavy = postHeader(heavyCall().size()) + heavyCall();
    for (int i = 0; i < 300; ++i) {
        TestHttpClient leaving(server->port());
        leaving.sendRaw(heavy);
    }
    const double nextMs = smallCallMs();
    EXPECT_LT(nextMs, heavyMs) << "300 abandoned calls must not hold up the next: next call " << nextMs
                               << " ms, one heavy call " << heavyMs << " ms";
    const QString log = server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("abandonada na fila: o cliente fechou a conexão"))) << log.toStdString();
}

// On PostgreSQL a call held back inside the database (its table locked by
// another session) is cancelled once its client goes: the server's cancel
// request ends the statement, the lock has no waiter any more though it is
// still held, and the one worker answers the next call.
TEST(AppServerAbandonedCallOnPostgres, TheWaitingStatementIsCancelledAndTheWorkerFreed) {
    if (!TestDatabase::available(Backend::PostgreSQL))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    TestDatabase database(Backend::PostgreSQL);
    database.createFixture();
    AppServerProcess::Options options = AppServerProcess::Options::over(database.url(), {"--workers", "1"});
    AppServerProcess server(options);
    server.start();

    TableLock lock(database, QStringLiteral("GRUPOFILIAL"));
    {
        TestHttpClient leaving(server.port());
        leaving.sendRaw(postHeader(kSmallCall.size()) + kSmallCall);
        ASSERT_TRUE(lock.waitForWaiter()) << "the call never reached the database";
    }
    EXPECT_TRUE(lock.waitForWaiter(false)) << "the statement of the call whose client left must be cancelled:\n"
                                           << server.log().toStdString();
    TestHttpClient next(server.port());
    const json::value response = next.call(kTarget, request("GetFiliais", {ref("T"), ref("T")}));
    EXPECT_EQ(envelopeOf(response).at("ok"), true) << json::serialize(response);
    EXPECT_TRUE(server.log().contains(QStringLiteral("GetGrupoFilial")) &&
                server.log().contains(QStringLiteral("abandonada: o cliente fechou a conexão")))
        << server.log().toStdString();
}

// On SQLite a call held back by a write lock on the database file waits in
// the busy handler. Once its client goes, the interrupt ends that wait at once
// rather than at the end of the busy timeout (5 s), and the one worker answers
// the next call while the lock is still held.
TEST(AppServerAbandonedCallOnSqlite, TheCallWaitingForTheFileLockEndsAndTheWorkerIsFreed) {
    constexpr double kBusyTimeoutMs = 5000;
    TestDatabase database(Backend::SQLite);
    database.createFixture();
    AppServerProcess::Options options = AppServerProcess::Options::over(database.url(), {"--workers", "1"});
    AppServerProcess server(options);
    server.start();

    TableLock lock(database, QStringLiteral("GRUPOFILIAL"));
    {
        TestHttpClient leaving(server.port());
        leaving.sendRaw(postHeader(kSmallCall.size()) + kSmallCall);
        // SQLite shows no lock waiters: give the one worker time to take the call.
        QThread::msleep(300);
    }
    QElapsedTimer ping;
    ping.start();
    TestHttpClient next(server.port());
    const json::value response = next.call(kTarget, request("rpc.ping"));
    const double pingMs = double(ping.nsecsElapsed()) / 1e6;
    EXPECT_TRUE(response.as_object().contains("result")) << json::serialize(response);
    EXPECT_LT(pingMs, kBusyTimeoutMs / 2) << "the worker must be free once the client has gone";

    const QRegularExpression abandoned(
        QStringLiteral("GetGrupoFilial ([0-9.]+) ms abandonada: o cliente fechou a conexão"));
    QRegularExpressionMatch match;
    ASSERT_TRUE(server.log().contains(abandoned, &match))
        << "the call must have been waiting for the lock, not in the queue:\n"
        << server.log().toStdString();
    EXPECT_LT(match.captured(1).toDouble(), kBusyTimeoutMs / 2) << "the wait must end, not run out";
}

}  // namespace
