#pragma once

#include <QHash>
#include <QString>

#include <chrono>

#include "appserver/DatabaseConnection.h"
#include "appserver/StatementInterrupt.h"

struct sqlite3;
struct sqlite3_stmt;

// A read-only SQLite connection through the C API, with its prepared
// statements kept for reuse. Opening never creates a missing file: a lost
// database reads as unavailable instead of as an empty one.
class SqliteConnection final : public DatabaseConnection {
public:
    explicit SqliteConnection(const QString& path);  // throws DatabaseFailure (Unreachable)
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void query(const QString& sql, const QVariantList& values, const RowHandler& onRow) override;
    bool usable() override { return true; }
    void interrupt() override;

private:
    sqlite3_stmt* prepared(const QString& sql);
    void bind(sqlite3_stmt* statement, const QVariantList& values);
    // The busy handler: whether to try for the lock once more.
    bool waitForLock(int attempt);
    DatabaseFailure::Kind kindOf(int rc) const;
    [[noreturn]] void fail(DatabaseFailure::Kind kind, const QString& what);

    sqlite3* m_db = nullptr;
    QHash<QString, sqlite3_stmt*> m_statements;
    StatementInterrupt m_interrupt;
    std::chrono::steady_clock::time_point m_lockWaitStart;
};
