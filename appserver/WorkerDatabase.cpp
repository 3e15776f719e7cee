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

// libpq's text when the server has no session left for us (PostgreSQL's
// English messages; a translated server only loses the hint).
bool sessionsExhausted(const QString& detail) {
    return detail.contains(QLatin1String("too many connections")) ||
           detail.contains(QLatin1String("too many clients")) ||
           detail.contains(QLatin1String("remaining connection slots are reserved"));
}

std::atomic<int> g_openSessions{0};

}  // namespace

int WorkerDatabase::openSessions() { return g_openSessions; }

WorkerDatabase::WorkerDatabase(DatabaseConfig config, QString name, std::chrono::milliseconds lifetime)
    : m_config(std::move(config)), m_name(std::move(name)), m_lifetime(lifetime) {}

WorkerDatabase::~WorkerDatabase() { replaceConnection(nullptr); }

void WorkerDatabase::replaceConnection(std::unique_ptr<DatabaseConnection> connection) {
    const bool open = connection != nullptr;
    std::unique_ptr<DatabaseConnection> old;
    {
        std::lock_guard lock(m_connectionMutex);
        old = std::exchange(m_connection, std::move(connection));
        g_openSessions += int(bool(m_connection)) - int(bool(old));
    }
    if (open) {
        m_openedAt = std::chrono::steady_clock::now();
        m_state.store(SessionState::Open, std::memory_order_release);
    } else if (m_state.load(std::memory_order_relaxed) == SessionState::Open) {
        m_state.store(SessionState::NotOpened, std::memory_order_release);
    }
}

void WorkerDatabase::open() {
    const bool wasFailing = sessionState() == SessionState::Failing;
    try {
        if (m_config.dialect() == SqlDialect::SQLite)
            replaceConnection(std::make_unique<SqliteConnection>(m_config.sqlitePath()));
        else
            replaceConnection(std::make_unique<PostgresConnection>(m_config));
    } catch (const DatabaseFailure& failure) {
        m_state.store(SessionState::Failing, std::memory_order_release);
        // Once per outage: every call meanwhile fails the same way.
        if (!wasFailing)
            noteOpenFailure(failure);
        throw;
    }
    if (wasFailing)
        calllog::info(QStringLiteral("%1: banco %2: sessão aberta de novo").arg(m_name, m_config.redacted()));
}

DatabaseConnection& WorkerDatabase::connection() {
    if (m_connection && !m_connection->usable()) {
        calllog::info(QStringLiteral("%1: banco %2: a conexão caiu enquanto ociosa; abrindo outra")
                          .arg(m_name, m_config.redacted()));
        replaceConnection(nullptr);
    }
    if (m_connection && m_lifetime > std::chrono::milliseconds::zero() &&
        std::chrono::steady_clock::now() - m_openedAt >= m_lifetime)
        replaceConnection(nullptr);
    if (!m_connection)
        open();
    return *m_connection;
}

bool WorkerDatabase::openSession() {
    try {
        connection();
        return true;
    } catch (const DatabaseFailure&) {
        return false;  // open() has logged it
    }
}

void WorkerDatabase::noteOpenFailure(const DatabaseFailure& failure) {
    const QString detail = QString::fromUtf8(failure.what());
    calllog::error(QStringLiteral("%1: banco %2: não foi possível abrir a sessão: %3%4")
                       .arg(m_name, m_config.redacted(), detail,
                            sessionsExhausted(detail)
                                ? QStringLiteral(" (o banco não aceita mais sessões: reduza --workers ou aumente "
                                                 "max_connections / CONNECTION LIMIT do papel, veja docs/deploy.md)")
                                : QString()));
}

void WorkerDatabase::query(const QString& sql, const QVariantList& values, const RowHandler& onRow) {
    try {
        // Opening happens inside the try as well, so a failure to connect is logged and translated
        // like a failed statement.
        connection().query(sql, values, onRow);
    } catch (const DatabaseFailure& failure) {
        fail(failure);
    }
}

void WorkerDatabase::fail(const DatabaseFailure& failure) {
    // An unreachable database was logged by open(), once per outage.
    if (failure.kind != Kind::Unreachable) {
        // An interrupted statement is a call its client gave up; the others are the database failing.
        const QString text =
            QStringLiteral("%1: banco %2: %3").arg(m_name, m_config.redacted(), QString::fromUtf8(failure.what()));
        if (failure.kind == Kind::Interrupted)
            calllog::info(text);
        else
            calllog::error(text);
    }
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
    // Held during the call, so the worker cannot close the connection while it is being
    // interrupted.
    std::lock_guard lock(m_connectionMutex);
    if (m_connection)
        m_connection->interrupt();
}

const Caller& WorkerDatabase::caller() const {
    static const Caller unrestricted = Caller::unrestricted();
    return m_caller ? *m_caller : unrestricted;
}
