#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <ostream>

#include "platform/core/DatabaseConfig.h"

enum class Backend { SQLite, PostgreSQL };
inline void PrintTo(Backend backend, std::ostream* out) {
    *out << (backend == Backend::SQLite ? "SQLite" : "PostgreSQL");
}

// A fresh, empty database for one test: a file in a temporary directory, or
// a new database on the PostgreSQL server of APPSERVER_TEST_PG_URL.
class TestDatabase {
public:
    // PostgreSQL: a new database named pgName (a generated name when empty).
    explicit TestDatabase(Backend backend, const QString& pgName = {});
    ~TestDatabase();

    static bool available(Backend backend);  // PostgreSQL: the variable is set
    static QString skipReason();
    static QString postgresUrl(const QString& databaseName);  // on the test server

    Backend backend() const { return m_backend; }
    QString url() const { return m_url; }
    QString connectionName() const { return m_connection; }
    DatabaseConfig config() const { return DatabaseConfig::parse(m_url); }

    // Creates the schema and the small known data set the filter tests use.
    void createFixture();
    // Creates the demo data as --init-demo would.
    void createDemo();
    // A read-write connection to run checks or changes with.
    QSqlDatabase open();
    // PostgreSQL: with false, the database takes no new session and every
    // session on it ends (the test's own too), as a stopped server would
    // answer; with true it takes them again.
    void setAcceptingSessions(bool accept);

private:
    Backend m_backend;
    QTemporaryDir m_dir;
    QString m_url;
    QString m_pgName;
    QString m_connection;
};

// A transaction of the test's own that holds a table, so that a call reading
// it waits inside the database until the lock goes (release() or the
// destructor). SQLite has no table locks: there it holds a write lock on the
// whole file, which keeps every reader waiting in its busy handler.
class TableLock {
public:
    TableLock(TestDatabase& database, const QString& table);  // throws when it cannot lock
    ~TableLock();
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // PostgreSQL only. Waits up to timeoutMs until a session waits for the
    // table (or, with false, none does): how a test knows where the call it
    // holds back is.
    bool waitForWaiter(bool waiting = true, int timeoutMs = 10000);
    // Ends the waiting session (as a restart or a failover would end it).
    bool terminateWaiter();
    void release();

private:
    bool someoneWaits();

    QSqlDatabase m_db;
    QString m_table;
    bool m_held = false;
};

// Fixture data: day numbers used by the filter tests.
inline constexpr double kFixtureDay = 46000;  // the first day of the period the tests ask for
