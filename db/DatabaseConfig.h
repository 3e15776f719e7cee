#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// Where the application server's database lives: "sqlite:PATH" or
// "postgresql://user@host[:port][,host[:port]...]/dbname[?target_session_attrs=VALUE]",
// libpq's multi-host form: libpq tries the hosts in order and keeps the first
// one whose session matches target_session_attrs.
enum class SqlDialect { SQLite, PostgreSQL };

struct DatabaseConfigError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class DatabaseConfig {
public:
    static constexpr int kPostgresConnectTimeoutSeconds = 5;
    static constexpr int kPostgresDefaultPort = 5432;

    struct Endpoint {
        QString host;
        int port = kPostgresDefaultPort;
    };

    // Throws DatabaseConfigError saying what is wrong. A password in the URL is
    // refused: it would be visible in the process list and in settings files;
    // libpq reads it from PGPASSWORD or ~/.pgpass instead.
    static DatabaseConfig parse(const QString& text);

    // The values libpq 15 accepts for target_session_attrs.
    static const QStringList& targetSessionAttrsValues();

    SqlDialect dialect() const { return m_dialect; }
    QString driverName() const;
    // The location as logs show it (it never holds a password).
    QString redacted() const;

    enum class Access { ReadOnly, ReadWrite };
    // A new Qt SQL connection under that name, configured but not yet open.
    QSqlDatabase addConnection(const QString& connectionName, Access access) const;

    QString sqlitePath() const { return m_database; }

    // PostgreSQL.
    const std::vector<Endpoint>& endpoints() const { return m_endpoints; }
    QString hostList() const;                                 // "h1,h2", as libpq's host keyword takes it
    QString portList() const;                                 // "p1,p2", one per host
    DatabaseConfig withoutEndpoint(std::size_t index) const;  // the same location, that host left out
    QString user() const { return m_user; }
    QString databaseName() const { return m_database; }
    QString targetSessionAttrs() const { return m_targetSessionAttrs; }  // empty: libpq's default ("any")

private:
    static DatabaseConfig parsePostgres(const QString& text);

    SqlDialect m_dialect = SqlDialect::SQLite;
    QString m_database;  // file path or database name
    std::vector<Endpoint> m_endpoints;
    QString m_user;
    QString m_targetSessionAttrs;
};
