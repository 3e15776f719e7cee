#pragma once

#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

// Where a database lives, for the application server and the host's general
// database alike: "sqlite:PATH" or
// "postgresql://user@host[:port][,host[:port]...]/dbname[?PARAMETER=VALUE&...]",
// libpq's multi-host form: libpq tries the hosts in order and keeps the first
// one whose session matches target_session_attrs. Parameters: target_session_attrs,
// load_balance_hosts (disable, random: the hosts tried in a random order for
// each new session, as libpq 16 does; Debian 12's libpq 15 lacks it), sslmode
// and sslrootcert (libpq's own).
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
    static const QStringList& sslModeValues();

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
    bool loadBalanceHosts() const { return m_loadBalanceHosts; }
    QString sslMode() const { return m_sslMode; }          // empty: libpq's default (PGSSLMODE, else "prefer")
    QString sslRootCert() const { return m_sslRootCert; }  // empty: libpq's default

    // The same location with another session choice (the schema upgrade asks for "read-write").
    DatabaseConfig withTargetSessionAttrs(const QString& attrs) const;
    // The hosts in the order a new session tries them: shuffled with
    // load_balance_hosts=random, as given otherwise.
    DatabaseConfig forNewSession() const;
    // libpq's keywords besides host, dbname and user, in the order given:
    // port, connect_timeout, and the location's parameters that are set.
    QList<QPair<QByteArray, QByteArray>> libpqOptions() const;

private:
    static DatabaseConfig parsePostgres(const QString& text);
    void setParameter(const QString& name, const QString& value);

    SqlDialect m_dialect = SqlDialect::SQLite;
    QString m_database;  // file path or database name
    std::vector<Endpoint> m_endpoints;
    QString m_user;
    QString m_targetSessionAttrs;
    bool m_loadBalanceHosts = false;
    QString m_sslMode;
    QString m_sslRootCert;
};
