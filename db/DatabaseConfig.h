#pragma once

#include <QSqlDatabase>
#include <QString>

#include <stdexcept>

// Where the application server's database lives: "sqlite:PATH" or
// "postgresql://user[:password]@host[:port]/dbname".
enum class SqlDialect { SQLite, PostgreSQL };

struct DatabaseConfigError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

class DatabaseConfig {
public:
    static DatabaseConfig parse(const QString& text);  // throws DatabaseConfigError

    SqlDialect dialect() const { return m_dialect; }
    QString driverName() const;
    // The text without its password, for logs and messages.
    QString redacted() const;

    enum class Access { ReadOnly, ReadWrite };
    // A new connection under that name, configured but not yet open.
    QSqlDatabase addConnection(const QString& connectionName, Access access) const;

    QString sqlitePath() const { return m_database; }

private:
    SqlDialect m_dialect = SqlDialect::SQLite;
    QString m_database;  // file path or database name
    QString m_host;
    int m_port = -1;
    QString m_user;
    QString m_password;
};
