#include "platform/core/DatabaseConfig.h"

#include <QRandomGenerator>
#include <QUrl>

#include <algorithm>

namespace {

const QString kPostgresForm = QStringLiteral("postgresql://usuario@host[:porta][,host[:porta]...]/banco");

[[noreturn]] void invalid(const QString& message) { throw DatabaseConfigError(message.toStdString()); }

QString decoded(QStringView text) { return QUrl::fromPercentEncoding(text.toUtf8()); }

int portOf(QStringView text) {
    bool ok = false;
    const int port = text.toInt(&ok);
    if (!ok || port < 1 || port > 65535)
        invalid(QStringLiteral("porta inválida \"%1\" na URL do PostgreSQL (esperava %2)").arg(text, kPostgresForm));
    return port;
}

// "host", "host:port", "[v6]" or "[v6]:port".
DatabaseConfig::Endpoint endpointOf(QStringView text) {
    DatabaseConfig::Endpoint endpoint;
    QStringView host = text;
    QStringView rest;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            invalid(QStringLiteral("endereço IPv6 sem \"]\" na URL do PostgreSQL"));
        host = text.mid(1, close - 1);
        rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            invalid(QStringLiteral("texto inesperado depois de \"]\" na URL do PostgreSQL"));
    } else if (const qsizetype colon = text.indexOf(':'); colon >= 0) {
        host = text.left(colon);
        rest = text.mid(colon);
    }
    if (host.isEmpty())
        invalid(QStringLiteral("URL do PostgreSQL sem host (esperava %1)").arg(kPostgresForm));
    endpoint.host = decoded(host);
    if (!rest.isEmpty())
        endpoint.port = portOf(rest.mid(1));
    return endpoint;
}

}  // namespace

const QStringList& DatabaseConfig::targetSessionAttrsValues() {
    static const QStringList values{QStringLiteral("any"),       QStringLiteral("read-write"),
                                    QStringLiteral("read-only"), QStringLiteral("primary"),
                                    QStringLiteral("standby"),   QStringLiteral("prefer-standby")};
    return values;
}

DatabaseConfig DatabaseConfig::parse(const QString& text) {
    if (text.startsWith(QLatin1String("sqlite:"))) {
        DatabaseConfig config;
        config.m_dialect = SqlDialect::SQLite;
        config.m_database = text.mid(int(qstrlen("sqlite:")));
        if (config.m_database.isEmpty())
            invalid(QStringLiteral("sqlite: sem caminho do arquivo"));
        return config;
    }
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return parsePostgres(text);
    invalid(QStringLiteral("banco de dados deve ser sqlite:CAMINHO ou postgresql://..."));
}

DatabaseConfig DatabaseConfig::parsePostgres(const QString& text) {
    DatabaseConfig config;
    config.m_dialect = SqlDialect::PostgreSQL;
    QStringView rest = QStringView(text).mid(text.indexOf(QLatin1String("://")) + 3);

    QStringView query;
    if (const qsizetype mark = rest.indexOf('?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest = rest.left(mark);
    }
    const qsizetype slash = rest.indexOf('/');
    if (slash < 0 || slash == rest.size() - 1)
        invalid(QStringLiteral("URL do PostgreSQL sem nome do banco (esperava %1)").arg(kPostgresForm));
    config.m_database = decoded(rest.mid(slash + 1));
    QStringView authority = rest.left(slash);

    if (const qsizetype at = authority.lastIndexOf('@'); at >= 0) {
        const QStringView userInfo = authority.left(at);
        if (userInfo.contains(':'))
            invalid(QStringLiteral("a senha não pode ir na URL (ficaria visível na lista de processos e nos arquivos "
                                   "de configuração); informe-a pela variável de ambiente PGPASSWORD ou pelo arquivo "
                                   "~/.pgpass"));
        config.m_user = decoded(userInfo);
        authority = authority.mid(at + 1);
    }
    for (QStringView entry : authority.split(','))
        config.m_endpoints.push_back(endpointOf(entry));

    for (QStringView parameter : query.split('&', Qt::SkipEmptyParts)) {
        const qsizetype equals = parameter.indexOf('=');
        const QString name = decoded(parameter.left(equals));
        const QString value = equals < 0 ? QString() : decoded(parameter.mid(equals + 1));
        config.setParameter(name, value);
    }
    return config;
}

void DatabaseConfig::setParameter(const QString& name, const QString& value) {
    const auto oneOf = [&](const QStringList& values) {
        if (!values.contains(value))
            invalid(QStringLiteral("%1 deve ser %2 (veio \"%3\")").arg(name, values.join(QStringLiteral(", ")), value));
        return value;
    };
    if (name == QLatin1String("target_session_attrs")) {
        m_targetSessionAttrs = oneOf(targetSessionAttrsValues());
    } else if (name == QLatin1String("load_balance_hosts")) {
        m_loadBalanceHosts = oneOf({QStringLiteral("disable"), QStringLiteral("random")}) == QLatin1String("random");
    } else if (name == QLatin1String("sslmode")) {
        m_sslMode = oneOf(sslModeValues());
    } else if (name == QLatin1String("sslrootcert")) {
        if (value.isEmpty())
            invalid(QStringLiteral("sslrootcert sem o caminho do arquivo"));
        m_sslRootCert = value;
    } else {
        invalid(QStringLiteral("parâmetro \"%1\" não aceito na URL do PostgreSQL (aceitos: target_session_attrs, "
                               "load_balance_hosts, sslmode, sslrootcert)")
                    .arg(name));
    }
}

const QStringList& DatabaseConfig::sslModeValues() {
    static const QStringList values{QStringLiteral("disable"),   QStringLiteral("allow"),
                                    QStringLiteral("prefer"),    QStringLiteral("require"),
                                    QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return values;
}

DatabaseConfig DatabaseConfig::withTargetSessionAttrs(const QString& attrs) const {
    DatabaseConfig other = *this;
    other.m_targetSessionAttrs = attrs;
    return other;
}

DatabaseConfig DatabaseConfig::forNewSession() const {
    DatabaseConfig next = *this;
    if (m_loadBalanceHosts)
        std::shuffle(next.m_endpoints.begin(), next.m_endpoints.end(), *QRandomGenerator::global());
    return next;
}

QList<QPair<QByteArray, QByteArray>> DatabaseConfig::libpqOptions() const {
    QList<QPair<QByteArray, QByteArray>> options{
        {"port", portList().toUtf8()}, {"connect_timeout", QByteArray::number(kPostgresConnectTimeoutSeconds)}};
    if (!m_targetSessionAttrs.isEmpty())
        options.append({"target_session_attrs", m_targetSessionAttrs.toUtf8()});
    if (!m_sslMode.isEmpty())
        options.append({"sslmode", m_sslMode.toUtf8()});
    if (!m_sslRootCert.isEmpty())
        options.append({"sslrootcert", m_sslRootCert.toUtf8()});
    return options;
}

QString DatabaseConfig::driverName() const {
    return m_dialect == SqlDialect::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
}

QString DatabaseConfig::hostList() const {
    QStringList hosts;
    for (const Endpoint& endpoint : m_endpoints)
        hosts.append(endpoint.host);
    return hosts.join(',');
}

QString DatabaseConfig::portList() const {
    QStringList ports;
    for (const Endpoint& endpoint : m_endpoints)
        ports.append(QString::number(endpoint.port));
    return ports.join(',');
}

DatabaseConfig DatabaseConfig::withoutEndpoint(std::size_t index) const {
    DatabaseConfig less = *this;
    less.m_endpoints.erase(less.m_endpoints.begin() + std::ptrdiff_t(index));
    return less;
}

QString DatabaseConfig::redacted() const {
    if (m_dialect == SqlDialect::SQLite)
        return QStringLiteral("sqlite:") + m_database;
    QStringList hosts;
    for (const Endpoint& endpoint : m_endpoints)
        hosts.append(QStringLiteral("%1:%2")
                         .arg(endpoint.host.contains(':') ? '[' + endpoint.host + ']' : endpoint.host)
                         .arg(endpoint.port));
    QStringList parameters;
    if (!m_targetSessionAttrs.isEmpty())
        parameters << QStringLiteral("target_session_attrs=") + m_targetSessionAttrs;
    if (m_loadBalanceHosts)
        parameters << QStringLiteral("load_balance_hosts=random");
    if (!m_sslMode.isEmpty())
        parameters << QStringLiteral("sslmode=") + m_sslMode;
    if (!m_sslRootCert.isEmpty())
        parameters << QStringLiteral("sslrootcert=") + m_sslRootCert;
    const QString text = QStringLiteral("postgresql://%1%2/%3")
                             .arg(m_user.isEmpty() ? QString() : m_user + '@', hosts.join(','), m_database);
    return parameters.isEmpty() ? text : text + '?' + parameters.join('&');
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
        return db;
    }
    // The driver passes its options to libpq as they are: one port per host
    // goes there, since its own port setting holds a single number.
    DatabaseConfig session = forNewSession();
    // A session that starts read-only reads as "read-only" to libpq's check
    // of target_session_attrs: read-write would refuse every host, and
    // read-only take any. Whether the host is in recovery is what tells a
    // primary from a standby then.
    if (access == Access::ReadOnly && m_targetSessionAttrs == QLatin1String("read-write"))
        session.m_targetSessionAttrs = QStringLiteral("primary");
    else if (access == Access::ReadOnly && m_targetSessionAttrs == QLatin1String("read-only"))
        session.m_targetSessionAttrs = QStringLiteral("standby");
    db.setHostName(session.hostList());
    db.setUserName(m_user);
    QStringList options;
    // Quoted as libpq's conninfo strings take a value with spaces or quotes.
    for (const auto& [key, value] : session.libpqOptions())
        options.append(
            QString::fromUtf8(key + "='" + QByteArray(value).replace('\\', "\\\\").replace('\'', "\\'") + '\''));
    if (access == Access::ReadOnly)
        options.append(QStringLiteral("options='-c default_transaction_read_only=on'"));
    db.setConnectOptions(options.join(';'));
    return db;
}
