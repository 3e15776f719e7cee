// A worker's database connection, on both engines, without a server: read-only
// sessions, statements prepared once with bound values, interrupt() of a
// running or a lock-waiting statement, and libpq's multi-host locations.
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"

#include "appserver/WorkerDatabase.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "platform/core/TDateTime.h"

#include <QSqlError>
#include <QSqlQuery>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

// Gathers column 0 of the result in arrival order. A SQL null becomes the text "<null>", so a
// comparison can tell it from an empty string. Whatever query() throws passes straight through,
// which the EXPECT_THROW checks around this helper depend on.
QStringList firstColumn(WorkerDatabase& db, const QString& sql, const QVariantList& values = {}) {
    QStringList texts;
    db.query(sql, values, [&](const ResultRow& row) {
        const std::optional<std::string_view> text = row.text(0);
        texts.append(text ? QString::fromUtf8(text->data(), qsizetype(text->size())) : QStringLiteral("<null>"));
    });
    return texts;
}

// Returns -1 both when no row arrives and when the value is null, so a missing answer cannot pass
// for a process id. With several rows the last one wins.
double firstNumber(WorkerDatabase& db, const QString& sql) {
    double number = -1;
    db.query(sql, {}, [&](const ResultRow& row) { number = row.number(0).value_or(-1); });
    return number;
}

// A host on its way down: it takes each connection, reads the start-up
// message and closes without a word.
class ClosingHost {
public:
    // The port stays zero from the empty initialiser, so bind() lets the system pick a free one
    // and getsockname() writes it back into the same structure. Nothing has to agree on a fixed
    // port, and parallel runs do not collide.
    ClosingHost() : m_socket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_socket, 16) != 0 ||
            ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("closing host: no listening socket");
        m_port = ntohs(address.sin_port);
        // Started last, once the socket listens and the port is known. A client that connects
        // before the first accept() simply waits in the backlog.
        m_thread = std::thread([this] {
            for (;;) {
                const int client = ::accept(m_socket, nullptr, nullptr);
                // The way out of the loop: accept() fails once the destructor has shut the socket
                // down.
                if (client < 0)
                    return;
                char startup[512];
                // The client's bytes are taken before the close because closing with unread input
                // would send a reset. This way the client sees an orderly end of stream in the
                // middle of its handshake.
                [[maybe_unused]] const ssize_t read = ::recv(client, startup, sizeof startup, 0);
                ::close(client);
            }
        });
    }
    // The order matters: shutdown() wakes the blocked accept(), join() waits for the thread to
    // leave, and only then is the descriptor closed. Closed earlier, its number could be reused
    // while the thread still passes it to accept().
    ~ClosingHost() {
        ::shutdown(m_socket, SHUT_RDWR);
        m_thread.join();
        ::close(m_socket);
    }
    unsigned short port() const { return m_port; }

private:
    int m_socket;
    unsigned short m_port = 0;
    std::thread m_thread;
};

// Ordered, so the result can be compared with the list below as a whole. Most tests run it after a
// failure or an interrupt to show that the connection still answers correctly.
const QString kGroups = QStringLiteral("SELECT CDGRUPFILI FROM GRUPOFILIAL ORDER BY CDGRUPFILI");
// The third code holds a quote, a semicolon, comment dashes and a percent sign, so a layer that
// mangles such text shows up in every comparison.
const QStringList kFixtureGroups{"G1", "G2", "a'b;--%"};

class WorkerDatabaseTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        // Skipping in SetUp() also skips the test body, so the pointers left null here are not
        // used.
        if (!TestDatabase::available(GetParam()))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(GetParam());
        database->createFixture();
        db = std::make_unique<WorkerDatabase>(database->config(), QStringLiteral("test-worker"));
    }

    // Runs for minutes unless interrupted.
    QString longQuery() const {
        // count(*) gives no row before four billion rows have been counted, so SQLite stays inside
        // one step. The PostgreSQL form sleeps on the server for ten minutes. In both, only an
        // interrupt ends the wait early.
        return GetParam() == Backend::SQLite
                   ? QStringLiteral(
                         "WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N WHERE X < 4000000000)"
                         " SELECT count(*) FROM N")
                   : QStringLiteral("SELECT 1 FROM pg_sleep(600)");
    }

    // Declared before the connection and so destroyed after it: the worker's session is gone
    // before its database object is torn down.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<WorkerDatabase> db;
};

TEST_P(WorkerDatabaseTest, InterruptStopsTheRunningStatementAndTheConnectionStaysUsable) {
    db->interrupt();  // nothing open yet
    ASSERT_EQ(firstColumn(*db, kGroups), kFixtureGroups);
    db->interrupt();  // nothing running: the next statement must not be hit by it
    ASSERT_EQ(firstColumn(*db, kGroups), kFixtureGroups) << "an interrupt with no statement running must be dropped";
    const bool postgres = GetParam() == Backend::PostgreSQL;
    // The backend's process id identifies the session. The same number after the interrupt proves
    // that the worker did not quietly reconnect. SQLite has no such id, so the comparison is left
    // out there.
    const double session = postgres ? firstNumber(*db, QStringLiteral("SELECT pg_backend_pid()")) : 0;

    // The statement may not have started when the first request comes: ask until it stops.
    std::atomic<bool> stopped{false};
    // Requests may still arrive between the exception and the flag being set. They find no
    // statement running and must be dropped, as checked above.
    std::thread interrupter([&] {
        while (!stopped) {
            db->interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    // Exceptions are recorded here instead of leaving the test, so that the join below is reached.
    // Destroying a thread that is still joinable would end the whole test program.
    try {
        db->query(longQuery(), {}, [](const ResultRow&) {});
        ADD_FAILURE() << "the long statement must be interrupted";
    } catch (const DatabaseInterrupted& e) {
        EXPECT_NE(std::string(e.what()).find("Consulta interrompida"), std::string::npos) << e.what();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "an interrupted statement must throw DatabaseInterrupted, not: " << e.what();
    }
    // The interrupter must be finished before the next query, or a late request could stop that
    // one too.
    stopped = true;
    interrupter.join();

    EXPECT_EQ(firstColumn(*db, kGroups), kFixtureGroups) << "the connection must serve the next call";
    if (postgres)
        EXPECT_EQ(firstNumber(*db, QStringLiteral("SELECT pg_backend_pid()")), session)
            << "an interrupt must not cost the session";
}

TEST_P(WorkerDatabaseTest, ARowHandlerThatThrowsLeavesTheConnectionReady) {
    // The handler throws on the first of five million rows, so nearly the whole result is still
    // pending when query() is left.
    const QString manyRows = GetParam() == Backend::SQLite
                                 ? QStringLiteral("WITH RECURSIVE N(X) AS (SELECT 1 UNION ALL SELECT X + 1 FROM N"
                                                  " WHERE X < 5000000) SELECT X FROM N")
                                 : QStringLiteral("SELECT generate_series(1, 5000000)");
    // The second round repeats the same statement text, which shows that recovery also leaves that
    // statement fit to run again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_THROW(db->query(manyRows, {}, [](const ResultRow&) { throw std::runtime_error("chega"); }),
                     std::runtime_error);
        EXPECT_EQ(firstColumn(*db, kGroups), kFixtureGroups)
            << "the rows left of a result read in part must not reach the next statement";
    }
}

TEST_P(WorkerDatabaseTest, SessionsAreReadOnly) {
    const QString changes[] = {QStringLiteral("CREATE TABLE INTRUSA (X INTEGER)"),
                               QStringLiteral("UPDATE FILIAL SET NMFILIAL = ? WHERE CDFILIAL = ?"),
                               QStringLiteral("DELETE FROM OPERADOR")};
    for (const QString& change : changes) {
        SCOPED_TRACE(change.toStdString());
        // Only the UPDATE has two placeholders. The other changes get an empty list, so that the
        // refusal comes from the read-only session and not from a wrong number of values.
        const QVariantList values = change.count('?') == 2 ? QVariantList{"Mudada", "0001"} : QVariantList{};
        EXPECT_THROW(db->query(change, values, [](const ResultRow&) {}), DatabaseUnavailable);
        EXPECT_EQ(firstColumn(*db, kGroups), kFixtureGroups) << "a refused change must leave the connection working";
    }
    // The refused UPDATE aimed at this very row, so the old name shows that nothing was written.
    EXPECT_EQ(firstColumn(*db, QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?"), {"0001"}),
              QStringList{"Filial Um"});
}

// A statement new to the connection waits for the lock while being prepared;
// SQLite waits in its busy handler, PostgreSQL in the server. Without the
// interrupt it would wait the whole busy timeout (SQLite) or for ever.
TEST_P(WorkerDatabaseTest, InterruptStopsAStatementWaitingForALockEvenWhilePreparing) {
    TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
    std::atomic<bool> stopped{false};
    std::thread interrupter([&] {
        while (!stopped) {
            db->interrupt();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    EXPECT_THROW(firstColumn(*db, kGroups), DatabaseInterrupted);
    stopped = true;
    interrupter.join();
    lock.release();
    EXPECT_EQ(firstColumn(*db, kGroups), kFixtureGroups) << "the connection must serve the next call";
}

TEST_P(WorkerDatabaseTest, AStatementWaitingForALockGoesOnOnceItIsReleased) {
    TableLock lock(*database, QStringLiteral("GRUPOFILIAL"));
    QStringList groups;
    std::thread reader([&] { groups = firstColumn(*db, kGroups); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lock.release();
    reader.join();
    EXPECT_EQ(groups, kFixtureGroups);
}

// The last argument names each instance by engine, as in
// Backends/WorkerDatabaseTest.SessionsAreReadOnly/SQLite, instead of by index.
INSTANTIATE_TEST_SUITE_P(Backends, WorkerDatabaseTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

// Holds only the database. Each test opens its own connection, because the location differs from
// test to test.
class PostgresWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!TestDatabase::available(Backend::PostgreSQL))
            GTEST_SKIP() << TestDatabase::skipReason().toStdString();
        database = std::make_unique<TestDatabase>(Backend::PostgreSQL);
        database->createFixture();
    }

    // The test database's location with other hosts in front and a session choice.
    QString location(const QString& hostsInFront, const QString& attrs = {}) const {
        const DatabaseConfig config = database->config();
        QString url = QStringLiteral("postgresql://%1@%2%3:%4/%5")
                          .arg(config.user(), hostsInFront, config.endpoints().front().host)
                          .arg(config.endpoints().front().port)
                          .arg(config.databaseName());
        if (!attrs.isEmpty())
            url += QStringLiteral("?target_session_attrs=") + attrs;
        return url;
    }

    std::unique_ptr<TestDatabase> database;
};

TEST_F(PostgresWorkerTest, StatementsArePreparedOnceWithValuesBoundApart) {
    WorkerDatabase db(database->config(), QStringLiteral("test-worker"));
    const QString sql = QStringLiteral("SELECT NMFILIAL FROM FILIAL WHERE CDFILIAL = ?");
    EXPECT_EQ(firstColumn(db, sql, {"0001"}), QStringList{"Filial Um"});
    EXPECT_EQ(firstColumn(db, sql, {"O'1%"}), QStringList{"Filial Aspas"});
    EXPECT_EQ(firstColumn(db, QStringLiteral("SELECT current_setting('transaction_read_only')")), QStringList{"on"});
    // This view lists the current session's statements only, so it must be asked through the same
    // connection. The pattern is bound and not written into the text; otherwise this query would
    // match itself and the count would be 2.
    const QStringList prepared =
        firstColumn(db, QStringLiteral("SELECT statement FROM pg_prepared_statements WHERE statement LIKE ?"),
                    {"%FROM FILIAL WHERE%"});
    ASSERT_EQ(prepared.size(), 1) << "one prepared statement per text, reused: " << prepared.join(" | ").toStdString();
    // The question mark has become PostgreSQL's numbered form, so the value travels apart from the
    // text.
    EXPECT_TRUE(prepared.first().contains(QLatin1String("CDFILIAL = $1"))) << prepared.first().toStdString();
    EXPECT_FALSE(prepared.first().contains(QLatin1String("0001"))) << "no value may be written into the statement";
}

TEST_F(PostgresWorkerTest, MultiHostLocationsSkipDeadHostsAndHonourTheSessionChoice) {
    const ClosingHost closing;
    struct Front {
        const char* what;
        QString hosts;
    };
    const Front fronts[] = {
        {"a host that refuses", QStringLiteral("127.0.0.1:%1,").arg(unusedPort())},
        {"a host that closes during the handshake", QStringLiteral("127.0.0.1:%1,").arg(closing.port())}};
    struct Case {
        QString attrs;
        bool served;  // the test server is a primary without standbys
    };
    // A primary that accepts writes satisfies "any", "primary" and "read-write". "standby" and
    // "read-only" find no host to take, while "prefer-standby" falls back to whichever host
    // answers. Two fronts by seven choices give 14 fresh connections.
    const Case cases[] = {{{}, true},         {"any", true},        {"primary", true},       {"read-write", true},
                          {"standby", false}, {"read-only", false}, {"prefer-standby", true}};
    for (const Front& front : fronts) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(front.what) + ", " + c.attrs.toStdString());
            WorkerDatabase db(DatabaseConfig::parse(location(front.hosts, c.attrs)), QStringLiteral("test-worker"));
            if (c.served) {
                EXPECT_EQ(firstColumn(db, kGroups), kFixtureGroups);
                // "read-write" accepts only a session that is not read-only by default. Were
                // read-only part of the connection's start-up, that case would reject the server
                // and "read-only" would accept it.
                EXPECT_EQ(firstColumn(db, QStringLiteral("SHOW transaction_read_only")), QStringList{"on"})
                    << "the session is made read-only after the host is chosen";
            } else {
                // The constructor stands outside this check, so an unreachable location must
                // surface at the first query and not at construction.
                EXPECT_THROW(firstColumn(db, kGroups), DatabaseUnavailable);
            }
        }
    }
}

// --init-demo and the tests open PostgreSQL through Qt SQL: the same location must work there.
TEST_F(PostgresWorkerTest, QtConnectionsTakeTheMultiHostLocationToo) {
    // read-write too: the session starts read-only, which libpq's own check
    // of read-write would take for a standby.
    for (const char* attrs : {"prefer-standby", "read-write"}) {
        SCOPED_TRACE(attrs);
        const DatabaseConfig config =
            DatabaseConfig::parse(location(QStringLiteral("127.0.0.1:%1,").arg(unusedPort()), attrs));
        const QString name = QStringLiteral("qt-multi-host");
        {
            QSqlDatabase db = config.addConnection(name, DatabaseConfig::Access::ReadOnly);
            ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
            QSqlQuery query(db);
            ASSERT_TRUE(
                query.exec(QStringLiteral("SELECT current_setting('transaction_read_only'), count(*) FROM FILIAL")));
            ASSERT_TRUE(query.next());
            EXPECT_EQ(query.value(0).toString(), QStringLiteral("on")) << "a read-only Qt connection must be read-only";
            EXPECT_EQ(query.value(1).toInt(), 4);
            query.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
}

// PostgreSQL's numbers are taken as the text it prints, SQLite's are
// formatted by the packet writer: a client must not tell the engines apart.
TEST(EnginePacketsTest, TheMethodsWriteTheSamePacketTextOnBothEngines) {
    if (!TestDatabase::available(Backend::PostgreSQL))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    const auto date = [](double day) { return QVariant::fromValue(TDateTime(day)); };
    struct Call {
        const char* name;
        MethodResult (*method)(std::vector<QVariant>&, WorkerDatabase&, size_t);
        std::vector<QVariant> args;
    };
    const Call calls[] = {
        {"GetGrupoFilial", &rdmGerenciaProcessoUnidade::GetGrupoFilial, {}},
        {"GetFiliais", &rdmGerenciaProcessoUnidade::GetFiliais, {QStringLiteral("T"), QStringLiteral("T")}},
        {"GetProcesso", &rdmGerenciaProcessoUnidade::GetProcesso, {}},
        {"GetAtividades",
         &rdmGerenciaProcessoUnidade::GetAtividades,
         {QStringLiteral("0001"), date(kFixtureDay - 1), date(kFixtureDay + 3), QStringLiteral("T"),
          QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T"), QStringLiteral("T")}},
    };
    TestDatabase sqlite(Backend::SQLite);
    TestDatabase postgres(Backend::PostgreSQL);
    sqlite.createFixture();
    postgres.createFixture();
    // A server whose default prints numbers with fewer digits must not round what the packet says.
    QSqlQuery settings(postgres.open());
    // Such a setting reaches only sessions started later, so it must come before the worker's
    // first query. At 0, PostgreSQL prints 15 significant digits: 0.30000000000000004 would come
    // out as 0.3 and differ from SQLite's text.
    ASSERT_TRUE(settings.exec(
        QStringLiteral("ALTER DATABASE %1 SET extra_float_digits = 0").arg(postgres.config().databaseName())));
    WorkerDatabase onSqlite(sqlite.config(), QStringLiteral("test-sqlite"));
    WorkerDatabase onPostgres(postgres.config(), QStringLiteral("test-postgres"));
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The methods take their arguments by mutable reference. Separate copies keep a change
        // made during the first call out of the second.
        std::vector<QVariant> sqliteArgs = call.args;
        std::vector<QVariant> postgresArgs = call.args;
        constexpr size_t noLimit = SIZE_MAX;
        const MethodResult fromSqlite = call.method(sqliteArgs, onSqlite, noLimit);
        const MethodResult fromPostgres = call.method(postgresArgs, onPostgres, noLimit);
        // Stops before the texts are dereferenced below, since an answer may come without one.
        ASSERT_TRUE(fromSqlite.text && fromPostgres.text) << "both must answer with a packet";
        EXPECT_EQ(*fromPostgres.text, *fromSqlite.text);
    }
}

}  // namespace
