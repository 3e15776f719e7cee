// How many database sessions an appserver holds, and for how long: a limit
// reached is a clear failure at once and shows in the pool's state, and a
// session past its lifetime is replaced before the next statement.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "appserver/WorkerDatabase.h"
#include "appserver/WorkerPool.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <future>

namespace {

TestHttpClient::Response get(unsigned short port, const std::string& path) { return TestHttpClient(port).get(path); }

// A login role of the test's own that may read the test database, with at
// most `limit` sessions at a time (PostgreSQL's CONNECTION LIMIT).
class LimitedRole {
public:
    LimitedRole(TestDatabase& database, int limit)
        : m_admin(database.open()), m_name(QStringLiteral("sessoes_%1_%2").arg(getpid()).arg(++s_count)),
          m_config(database.config()) {
        run(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT %2").arg(m_name).arg(limit));
        run(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(m_name));
    }
    ~LimitedRole() {
        QSqlQuery(m_admin).exec(QStringLiteral("DROP OWNED BY %1").arg(m_name));
        QSqlQuery(m_admin).exec(QStringLiteral("DROP ROLE %1").arg(m_name));
    }
    void setLimit(int limit) { run(QStringLiteral("ALTER ROLE %1 CONNECTION LIMIT %2").arg(m_name).arg(limit)); }
    // Ends every session of the role, as a database restart would, and waits
    // until they are gone: a session told to end is still listed, and counted
    // against the limit, until its backend has exited.
    void endSessions() {
        run(QStringLiteral("SELECT pg_terminate_backend(pid, 10000) FROM pg_stat_activity WHERE usename = '%1'")
                .arg(m_name));
    }
    int sessions() {
        QSqlQuery query(m_admin);
        query.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'").arg(m_name));
        return query.next() ? query.value(0).toInt() : -1;
    }
    QString url() const {
        return QStringLiteral("postgresql://%1@%2:%3/%4")
            .arg(m_name, m_config.endpoints().front().host)
            .arg(m_config.endpoints().front().port)
            .arg(m_config.databaseName());
    }
    QString name() const { return m_name; }

private:
    void run(const QString& sql) {
        QSqlQuery query(m_admin);
        if (!query.exec(sql))
            throw std::runtime_error(sql.toStdString() + ": " + query.lastError().text().toStdString());
    }

    static inline int s_count = 0;
    QSqlDatabase m_admin;
    QString m_name;
    DatabaseConfig m_config;
};

// An appserver with two workers that signs in to the database as the role.
AppServerProcess::Options twoWorkersAs(const LimitedRole& role) {
    AppServerProcess::Options options = AppServerProcess::Options::over(role.url(), {"--workers", "2"});
    return options;
}

// A GetGrupoFilial call on a connection of its own, answered on another thread.
std::future<boost::json::value> callInBackground(unsigned short port) {
    return std::async(std::launch::async, [port] {
        TestHttpClient client(port);
        return client.call(rpctest::kTarget, rpctest::request("GetGrupoFilial"));
    });
}

class DatabaseSessionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDatabase::available(Backend::PostgreSQL))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(Backend::PostgreSQL);
        database->createFixture();
    }

    std::unique_ptr<TestDatabase> database;
};

double backendPid(WorkerDatabase& db) {
    double pid = -1;
    db.query(QStringLiteral("SELECT pg_backend_pid()"), {}, [&](const ResultRow& row) { pid = *row.number(0); });
    return pid;
}

TEST_F(DatabaseSessionsTest, ASessionPastItsLifetimeIsReplacedBeforeTheNextStatement) {
    WorkerDatabase db(database->config(), QStringLiteral("test-worker"), std::chrono::milliseconds(300));
    const double first = backendPid(db);
    EXPECT_EQ(backendPid(db), first) << "a young session is kept";
    QThread::msleep(400);
    const double second = backendPid(db);
    EXPECT_NE(second, first) << "an expired session must be replaced";
    EXPECT_EQ(db.sessionState(), WorkerDatabase::SessionState::Open);

    WorkerDatabase unlimited(database->config(), QStringLiteral("test-worker"));
    const double kept = backendPid(unlimited);
    QThread::msleep(400);
    EXPECT_EQ(backendPid(unlimited), kept) << "without a lifetime the session stays";
}

// Two workers, one session allowed: the pool says it cannot serve every call,
// and once the database allows more the idle worker opens its session unasked.
TEST_F(DatabaseSessionsTest, APoolShortOfSessionsSaysSoAndRecoversUnasked) {
    LimitedRole role(*database, 1);
    WorkerPool pool(DatabaseConfig::parse(role.url()), 2, 16);
    ASSERT_TRUE(eventually([&] { return pool.sessions().failing == 1; }, 10000));
    const WorkerPool::Sessions short_ = pool.sessions();
    EXPECT_EQ(short_.workers, 2);
    EXPECT_EQ(short_.open, 1);
    EXPECT_FALSE(short_.available());

    role.setLimit(2);
    EXPECT_TRUE(eventually([&] { return pool.sessions().available(); }, 10000))
        << "open " << pool.sessions().open << ", failing " << pool.sessions().failing;
    pool.stop();
}

// The call that finds no session fails at once with the client's message,
// the log says why, and the call that has one is served.
TEST_F(DatabaseSessionsTest, ACallBeyondTheSessionLimitFailsAtOnceWithAClearMessage) {
    LimitedRole role(*database, 1);
    AppServerProcess server(twoWorkersAs(role));
    server.start();
    TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
    auto first = callInBackground(server.port());
    // Either the first call waits on the lock in the one session, or it went
    // to the worker without one and has failed already.
    ASSERT_TRUE(eventually(
        [&] {
            return first.wait_for(std::chrono::seconds(0)) == std::future_status::ready || lock.waitForWaiter(true, 50);
        },
        10000));
    boost::json::value failed;
    const bool firstFailed = first.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    if (firstFailed) {
        failed = first.get();
    } else {
        TestHttpClient client(server.port());
        failed = client.call(rpctest::kTarget, rpctest::request("GetGrupoFilial"));
    }
    const boost::json::value& envelope = rpctest::envelopeOf(failed);
    EXPECT_EQ(envelope.at("ok"), false) << boost::json::serialize(failed);
    EXPECT_EQ(envelope.at("error"), "Banco de dados indisponível: não foi possível conectar; tente novamente");
    lock.release();
    if (!firstFailed)
        EXPECT_EQ(rpctest::envelopeOf(first.get()).at("ok"), true) << "the call with a session is served";
    const QString log = server.log();
    EXPECT_TRUE(log.contains(QStringLiteral("não foi possível abrir a sessão"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QLatin1String("too many connections for role"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("o banco não aceita mais sessões"))) << log.toStdString();
}

// Two workers and the readiness probe, then room for two sessions only: the
// worker left without one fails its call clearly, readiness says why, and
// both come back once the database allows a third session.
TEST_F(DatabaseSessionsTest, AWorkerWithoutASessionMakesTheServerNotReadyUntilItOpensOne) {
    LimitedRole role(*database, 3);
    AppServerProcess server(twoWorkersAs(role));
    server.start();
    const auto readiness = [&] { return get(server.port(), "/health/ready"); };
    ASSERT_TRUE(eventually([&] { return readiness().result_int() == 200; })) << server.log().toStdString();

    role.setLimit(2);
    role.endSessions();
    // The probe opens its session again on its own; idle workers wait for a call.
    ASSERT_TRUE(eventually([&] { return role.sessions() == 1 && readiness().result_int() == 200; }))
        << role.sessions() << " sessions\n"
        << server.log().toStdString();
    TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
    auto held = callInBackground(server.port());
    ASSERT_TRUE(lock.waitForWaiter()) << server.log().toStdString();
    TestHttpClient client(server.port());
    const boost::json::value failed = client.call(rpctest::kTarget, rpctest::request("GetGrupoFilial"));
    EXPECT_EQ(rpctest::envelopeOf(failed).at("ok"), false) << boost::json::serialize(failed);
    EXPECT_EQ(rpctest::envelopeOf(failed).at("error"),
              "Banco de dados indisponível: não foi possível conectar; tente novamente");
    const TestHttpClient::Response notReady = readiness();
    EXPECT_EQ(notReady.result_int(), 503);
    EXPECT_EQ(notReady.body(), "não pronto: 1 de 2 sessões do banco de dados não abrem\n");

    lock.release();  // its transaction would hold back the next change too
    EXPECT_EQ(rpctest::envelopeOf(held.get()).at("ok"), true) << "the call with a session is served";
    role.setLimit(3);
    EXPECT_TRUE(eventually([&] { return readiness().result_int() == 200; }))
        << "the idle worker opens its session unasked: " << readiness().body() << server.log().toStdString();
    EXPECT_EQ(server.log().count(QStringLiteral("não foi possível abrir a sessão")), 1)
        << "an outage is logged once, not once per call\n"
        << server.log().toStdString();
}

}  // namespace
