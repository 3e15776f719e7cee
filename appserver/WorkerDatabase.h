#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <mutex>

#include "db/DatabaseConfig.h"
#include "db/Schema.h"

struct sqlite3;
struct sqlite3_stmt;

// The database could not be reached or could not answer.
struct DatabaseUnavailable : DatabaseError {
    using DatabaseError::DatabaseError;
};

// One pool thread's connection, opened on first use and reopened after a
// failure, with its prepared statements kept for reuse. Lives and is used on
// one thread only.
class WorkerDatabase {
public:
    WorkerDatabase(DatabaseConfig config, QString connectionName);
    ~WorkerDatabase();
    WorkerDatabase(const WorkerDatabase&) = delete;
    WorkerDatabase& operator=(const WorkerDatabase&) = delete;

    SqlDialect dialect() const { return m_config.dialect(); }

    // The prepared statement for sql; throws DatabaseUnavailable.
    QSqlQuery& prepared(const QString& sql);
    // Runs a prepared statement with its bound values; throws DatabaseUnavailable.
    void exec(QSqlQuery& query);

    // SQLite only: the connection's own statement for sql, reset and without
    // bindings, for reading big results without a variant per cell.
    sqlite3_stmt* sqlitePrepared(const QString& sql);
    // Drops the connection (it reopens on next use) and throws DatabaseUnavailable.
    [[noreturn]] void fail(const QString& what, const QString& detail);

    // From any thread: stops the statement running on this connection, which
    // then fails (SQLite's sqlite3_interrupt; a no-op on PostgreSQL here).
    void interrupt();

private:
    void open();
    void reset();
    sqlite3* sqliteHandle();

    DatabaseConfig m_config;
    QString m_connectionName;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    QHash<QString, sqlite3_stmt*> m_sqliteStatements;
    bool m_open = false;
    std::mutex m_interruptMutex;           // interrupt() never meets a connection being closed
    sqlite3* m_interruptHandle = nullptr;  // the open SQLite connection
};
