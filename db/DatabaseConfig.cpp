#include "db/DatabaseConfig.h"

#include <QUrl>

namespace {

constexpr int kPostgresConnectTimeoutSeconds = 5;

}  // namespace

DatabaseConfig DatabaseConfig::parse(const QString& text) {
    DatabaseConfig config;
    if (text.startsWith(QLatin1String("sqlite:"))) {
        config.m_dialect = SqlDialect::SQLite;
        config.m_database = text.mid(int(qstrlen("sqlite:")));
        if (config.m_database.isEmpty())
            throw DatabaseConfigError("sqlite: sem caminho do arquivo");
        return config;
    }
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://"))) {
        const QUrl url(text, QUrl::StrictMode);
        if (!url.isValid() || url.host().isEmpty())
            throw DatabaseConfigError("URL do PostgreSQL inválida (esperava postgresql://usuario@host:porta/banco)");
        config.m_dialect = SqlDialect::PostgreSQL;
        config.m_host = url.host();
        config.m_port = url.port(5432);
        config.m_user = url.userName();
        config.m_password = url.password();
        config.m_database = url.path().mid(1);
        if (config.m_database.isEmpty())
            throw DatabaseConfigError("URL do PostgreSQL sem nome do banco");
        return config;
    }
    throw DatabaseConfigError("banco de dados deve ser sqlite:CAMINHO ou postgresql://...");
}

QString DatabaseConfig::driverName() const {
    return m_dialect == SqlDialect::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString DatabaseConfig::redacted() const {
    if (m_dialect == SqlDialect::SQLite)
        return QStringLiteral("sqlite:") + m_database;
    QString user = m_user.isEmpty() ? QString() : m_user + (m_password.isEmpty() ? "@" : ":***@");
    return QStringLiteral("postgresql://%1%2:%3/%4").arg(user, m_host).arg(m_port).arg(m_database);
}

QSqlDatabase DatabaseConfig::addConnection(const QString& connectionName, Access access) const {
    QSqlDatabase db = QSqlDatabase::addDatabase(driverName(), connectionName);
    db.setDatabaseName(m_database);
    if (m_dialect == SqlDialect::SQLite) {
        // Read-only opening never creates a missing file: a lost database
        // reads as unavailable instead of as an empty one.
        db.setConnectOptions(access == Access::ReadOnly
                                 ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                 : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    } else {
        db.setHostName(m_host);
        db.setPort(m_port);
        db.setUserName(m_user);
        db.setPassword(m_password);
        db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(kPostgresConnectTimeoutSeconds));
    }
    return db;
}
