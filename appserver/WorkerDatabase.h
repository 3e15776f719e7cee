#pragma once

#include <QString>
#include <QVariantList>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>

#include "appserver/DatabaseConnection.h"
#include "db/Schema.h"
#include "platform/core/DatabaseConfig.h"

// A call's database work failed. what() is the message for the client, in
// Portuguese and in the user's terms: never a path, a host, SQL or the
// engine's text (those go to the server log).
struct DatabaseCallError : DatabaseError {
    using DatabaseError::DatabaseError;
};

// The database could not be reached or could not answer.
struct DatabaseUnavailable : DatabaseCallError {
    using DatabaseCallError::DatabaseCallError;
};

// The session broke under the statement: the server restarted, failed over or
// went away. A new session may answer the same call.
struct DatabaseConnectionLost : DatabaseUnavailable {
    using DatabaseUnavailable::DatabaseUnavailable;
};

// WorkerDatabase::interrupt() stopped the statement.
struct DatabaseInterrupted : DatabaseCallError {
    using DatabaseCallError::DatabaseCallError;
};

struct Caller;

// One pool thread's session (SQLite's C API or libpq), opened on first use
// and opened again after it broke or outlived its lifetime, with its prepared
// statements kept for reuse. Used on one thread only, except interrupt() and
// sessionState().
class WorkerDatabase {
public:
    enum class SessionState { NotOpened, Open, Failing };

    // name tells this worker's lines apart in the server log. A session older
    // than lifetime (zero: no limit) is closed before the next statement and
    // a new one opened: with several hosts, sessions move back to a standby
    // that has come back.
    WorkerDatabase(DatabaseConfig config, QString name,
                   std::chrono::milliseconds lifetime = std::chrono::milliseconds::zero());
    ~WorkerDatabase();
    WorkerDatabase(const WorkerDatabase&) = delete;
    WorkerDatabase& operator=(const WorkerDatabase&) = delete;

    SqlDialect dialect() const { return m_config.dialect(); }

    // Runs sql with its "?" placeholders bound, in order, to values and hands
    // every row to onRow. Throws DatabaseUnavailable or DatabaseInterrupted
    // (and logs the details); anything onRow throws passes through.
    void query(const QString& sql, const QVariantList& values, const RowHandler& onRow);

    // Thread-safe, callable while the worker runs a statement: stops the
    // statement running on this connection, if any, so that its query()
    // throws DatabaseInterrupted. The connection stays usable.
    void interrupt();

    // Who the call running on this session is for: set by the server around
    // each request (CallerScope); unrestricted when nobody set one.
    const Caller& caller() const;
    void setCaller(const Caller* caller) { m_caller = caller; }

    // Opens the session when there is none (or it is too old); true when one
    // is open. A failure is logged once, when the session starts failing,
    // and the recovery too.
    bool openSession();
    void closeSession() { replaceConnection(nullptr); }
    // Thread-safe: Failing from a session that could not be opened until one is.
    SessionState sessionState() const { return m_state.load(std::memory_order_acquire); }
    // Sessions the workers of this process hold open now (for the metrics).
    static int openSessions();

private:
    DatabaseConnection& connection();
    void open();
    void noteOpenFailure(const DatabaseFailure& failure);
    [[noreturn]] void fail(const DatabaseFailure& failure);
    void replaceConnection(std::unique_ptr<DatabaseConnection> connection);

    DatabaseConfig m_config;
    QString m_name;
    std::chrono::milliseconds m_lifetime;
    std::chrono::steady_clock::time_point m_openedAt;
    std::atomic<SessionState> m_state{SessionState::NotOpened};
    std::mutex m_connectionMutex;  // interrupt() against opening and closing
    std::unique_ptr<DatabaseConnection> m_connection;
    const Caller* m_caller = nullptr;
};

// Sets the caller of a session for one request.
class CallerScope {
public:
    CallerScope(WorkerDatabase& db, const Caller& caller) : m_db(db) { m_db.setCaller(&caller); }
    ~CallerScope() { m_db.setCaller(nullptr); }
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;

private:
    WorkerDatabase& m_db;
};
