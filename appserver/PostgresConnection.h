#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include "appserver/DatabaseConnection.h"
#include "appserver/StatementInterrupt.h"
#include "platform/core/DatabaseConfig.h"

struct pg_conn;
struct pg_cancel;

// The statement in UTF-8 with its "?" placeholders numbered as PostgreSQL
// writes them ("$1", "$2", ...); quoted literals and identifiers are left
// alone. (Our statements use no "?" operator.)
QByteArray numberedPlaceholders(const QString& sql);

// A read-only PostgreSQL session through libpq: every statement prepared once
// per connection, values bound at the protocol level (never in SQL text),
// results read straight from libpq's buffers.
class PostgresConnection final : public DatabaseConnection {
public:
    // Connects (libpq tries the hosts in order, keeping the first whose session
    // matches target_session_attrs; a host that closes during the handshake is
    // passed over too) and makes the session read-only. Throws
    // DatabaseFailure (Unreachable).
    explicit PostgresConnection(const DatabaseConfig& config);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    void query(const QString& sql, const QVariantList& values, const RowHandler& onRow) override;
    bool usable() override;
    void interrupt() override;

private:
    const QByteArray& prepared(const QString& sql);
    [[noreturn]] void fail(const struct pg_result* result, const QString& what);

    pg_conn* m_conn = nullptr;
    pg_cancel* m_cancel = nullptr;
    QHash<QString, QByteArray> m_statementNames;
    StatementInterrupt m_interrupt;
};
