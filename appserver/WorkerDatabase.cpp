#include "appserver/WorkerDatabase.h"

#include "appserver/CallLog.h"
#include "appserver/PostgresConnection.h"
#include "appserver/SqliteConnection.h"
#include "appserver/auth/Caller.h"

#include <atomic>

using Kind = DatabaseFailure::Kind;

namespace {

std::string clientMessage(Kind kind) {
    switch (kind) {
        case Kind::Unreachable: return "Banco de dados indisponível: não foi possível conectar; tente novamente";
        case Kind::ConnectionLost:
            return "Banco de dados indisponível: a conexão caiu durante a consulta; tente novamente";
        case Kind::QueryFailed:
            return "Banco de dados indisponível: a consulta não pôde ser concluída; tente novamente e, se persistir, "
                   "avise o suporte";
        case Kind::Interrupted: return "Consulta interrompida: a chamada foi cancelada";
    }
    return {};
}

std::atomic<int> g_openSessions{0};

}  // namespace

int WorkerDatabase::openSessions() { return g_openSessions; }

WorkerDatabase::WorkerDatabase(DatabaseConfig config, QString name)
    : m_config(std::move(config)), m_name(std::move(name)) {}

WorkerDatabase::~WorkerDatabase() { replaceConnection(nullptr); }

void WorkerDatabase::replaceConnection(std::unique_ptr<DatabaseConnection> connection) {
    std::unique_ptr<DatabaseConnection> old;
    {
        std::lock_guard lock(m_connectionMutex);
        old = std::exchange(m_connection, std::move(connection));
        g_openSessions += int(bool(m_connection)) - int(bool(old));
    }
}

DatabaseConnection& WorkerDatabase::connection() {
    if (m_connection && !m_connection->usable()) {
        calllog::info(QStringLiteral("%1: banco %2: a conexão caiu enquanto ociosa; abrindo outra")
                          .arg(m_name, m_config.redacted()));
        replaceConnection(nullptr);
    }
    if (!m_connection) {
        if (m_config.dialect() == SqlDialect::SQLite)
            replaceConnection(std::make_unique<SqliteConnection>(m_config.sqlitePath()));
        else
            replaceConnection(std::make_unique<PostgresConnection>(m_config));
    }
    return *m_connection;
}

void WorkerDatabase::query(const QString& sql, const QVariantList& values, const RowHandler& onRow) {
    try {
        connection().query(sql, values, onRow);
    } catch (const DatabaseFailure& failure) {
        fail(failure);
    }
}

void WorkerDatabase::fail(const DatabaseFailure& failure) {
    // An interrupted statement is a call its client gave up; the others are the database failing.
    const QString text =
        QStringLiteral("%1: banco %2: %3").arg(m_name, m_config.redacted(), QString::fromUtf8(failure.what()));
    if (failure.kind == Kind::Interrupted)
        calllog::info(text);
    else
        calllog::error(text);
    if (failure.kind == Kind::Interrupted)
        throw DatabaseInterrupted(clientMessage(failure.kind));
    // A statement that failed on a working PostgreSQL session leaves it usable;
    // SQLite is opened again after any failure (cheap, and it clears a file
    // replaced or damaged meanwhile).
    if (failure.kind != Kind::QueryFailed || dialect() == SqlDialect::SQLite)
        replaceConnection(nullptr);
    if (failure.kind == Kind::ConnectionLost)
        throw DatabaseConnectionLost(clientMessage(failure.kind));
    throw DatabaseUnavailable(clientMessage(failure.kind));
}

void WorkerDatabase::interrupt() {
    std::lock_guard lock(m_connectionMutex);
    if (m_connection)
        m_connection->interrupt();
}

const Caller& WorkerDatabase::caller() const {
    static const Caller unrestricted = Caller::unrestricted();
    return m_caller ? *m_caller : unrestricted;
}
