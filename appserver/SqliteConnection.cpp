#include "appserver/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <thread>

using Kind = DatabaseFailure::Kind;

namespace {

// How long a statement waits for a lock another connection holds on the
// file, and the longest nap between two tries: an interrupt ends the wait
// within one nap.
constexpr std::chrono::milliseconds kBusyTimeout{5000};
constexpr std::chrono::milliseconds kLongestBusyNap{10};
// How many virtual-machine steps run between two looks at an interrupt
// request: often enough to stop at once, rarely enough to cost nothing.
constexpr int kProgressSteps = 1000;

class SqliteRow final : public ResultRow {
public:
    explicit SqliteRow(sqlite3_stmt* statement) : m_statement(statement) {}

    std::optional<std::string_view> text(int column) const override {
        // Text of NULL is a null pointer: one call less per cell than asking the type first.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
        if (text)
            return std::string_view(text, size_t(sqlite3_column_bytes(m_statement, column)));
        if (sqlite3_errcode(sqlite3_db_handle(m_statement)) == SQLITE_NOMEM)
            throw DatabaseFailure(Kind::QueryFailed, QStringLiteral("memória esgotada ao ler uma coluna"));
        return std::nullopt;
    }

    std::optional<double> number(int column) const override {
        if (sqlite3_column_type(m_statement, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_double(m_statement, column);
    }

private:
    sqlite3_stmt* m_statement;
};

// Resets a cached statement however the reading ends (also on an exception
// from the row handler), so it holds no read snapshot nor bound copies until
// its next use.
class StatementReset {
public:
    explicit StatementReset(sqlite3_stmt* statement) : m_statement(statement) {}
    ~StatementReset() {
        sqlite3_reset(m_statement);
        sqlite3_clear_bindings(m_statement);
    }
    StatementReset(const StatementReset&) = delete;
    StatementReset& operator=(const StatementReset&) = delete;

private:
    sqlite3_stmt* m_statement;
};

}  // namespace

SqliteConnection::SqliteConnection(const QString& path) {
    // One thread uses the connection (interrupt() needs no mutex), so SQLite's own locking is left out.
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const QString error = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        throw DatabaseFailure(Kind::Unreachable, QStringLiteral("não foi possível abrir: %1").arg(error));
    }
    // Not sqlite3_busy_timeout: its sleep does not end on sqlite3_interrupt(),
    // and an abandoned call would keep its worker for the whole timeout.
    sqlite3_busy_handler(
        m_db, [](void* self, int attempt) -> int { return static_cast<SqliteConnection*>(self)->waitForLock(attempt); },
        this);
    // sqlite3_interrupt() is forgotten when it comes just before a statement's
    // first step; the progress handler still sees the request.
    sqlite3_progress_handler(
        m_db, kProgressSteps,
        [](void* self) -> int { return static_cast<SqliteConnection*>(self)->m_interrupt.requested() ? 1 : 0; }, this);
}

SqliteConnection::~SqliteConnection() {
    for (sqlite3_stmt* statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    sqlite3_close(m_db);
}

bool SqliteConnection::waitForLock(int attempt) {
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        m_lockWaitStart = now;
    if (m_interrupt.requested() || now - m_lockWaitStart >= kBusyTimeout)
        return false;
    // 1, 2, 4, 8 ms, then the longest nap: a lock held for an instant costs little.
    std::this_thread::sleep_for(std::min(std::chrono::milliseconds(1 << std::min(attempt, 4)), kLongestBusyNap));
    return !m_interrupt.requested();
}

Kind SqliteConnection::kindOf(int rc) const {
    // A lock wait given up for an interrupt ends in SQLITE_BUSY.
    return rc == SQLITE_INTERRUPT || m_interrupt.requested() ? Kind::Interrupted : Kind::QueryFailed;
}

void SqliteConnection::fail(Kind kind, const QString& what) {
    throw DatabaseFailure(kind, QStringLiteral("%1: %2").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db))));
}

sqlite3_stmt* SqliteConnection::prepared(const QString& sql) {
    if (sqlite3_stmt* cached = m_statements.value(sql))
        return cached;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const int rc =
        sqlite3_prepare_v3(m_db, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        fail(kindOf(rc), QStringLiteral("falha ao preparar a consulta"));
    }
    m_statements.insert(sql, statement);
    return statement;
}

void SqliteConnection::bind(sqlite3_stmt* statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i) {
        const QVariant& value = values[i];
        int rc = SQLITE_OK;
        if (value.isNull()) {
            rc = sqlite3_bind_null(statement, i + 1);
        } else if (value.metaType() == QMetaType::fromType<QString>()) {
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(statement, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        } else if (value.metaType() == QMetaType::fromType<double>()) {
            rc = sqlite3_bind_double(statement, i + 1, value.toDouble());
        } else {
            rc = sqlite3_bind_int64(statement, i + 1, value.toLongLong());
        }
        if (rc != SQLITE_OK)
            fail(Kind::QueryFailed, QStringLiteral("falha ao ligar o parâmetro %1").arg(i + 1));
    }
}

void SqliteConnection::query(const QString& sql, const QVariantList& values, const RowHandler& onRow) {
    // Preparing may wait too (the schema locked by a writer): it counts as running.
    const StatementInterrupt::Running running(m_interrupt);
    sqlite3_stmt* statement = prepared(sql);
    const StatementReset reset(statement);
    bind(statement, values);
    const SqliteRow row(statement);
    int rc;
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        onRow(row);
    if (rc != SQLITE_DONE)
        fail(kindOf(rc), QStringLiteral("falha na consulta"));
}

void SqliteConnection::interrupt() {
    m_interrupt.request([this] { sqlite3_interrupt(m_db); });
}
