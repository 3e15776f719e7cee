#include "host/TdtmDBGeral.h"

#include "host/HostSettings.h"
#include "platform/core/DatabaseConfig.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString& location, const QString& why) {
    throw std::runtime_error(
        QStringLiteral("Não foi possível abrir o banco de dados geral \"%1\": %2").arg(location, why).toStdString());
}

DatabaseConfig parsedLocation(const QString& location) {
    DatabaseConfig config;
    try {
        config = DatabaseConfig::parse(location);
    } catch (const DatabaseConfigError& e) {
        // A password there is refused, and not repeated in the message.
        fail(location.contains(QLatin1Char('@')) ? QStringLiteral("(omitido)") : location,
             QString::fromUtf8(e.what()) + '.');
    }
    // Read-only opening cannot create a missing file, which is what we want:
    // a typo in the location must not look like an empty database.
    if (config.dialect() == SqlDialect::SQLite && !QFileInfo::exists(config.sqlitePath()))
        fail(location, QStringLiteral("o arquivo não existe."));
    return config;
}

}  // namespace

TADOConnection::TADOConnection(const QString& name, QObject* owner) : QObject(owner) {
    setObjectName(name);
    // Thousands of hosts must not each hold a session for a picker used once
    // an hour: the session closes when no query has asked for it a while.
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, &TADOConnection::Close);
}

TADOConnection::~TADOConnection() { Close(); }

QString TADOConnection::connectionName() const {
    return QStringLiteral("host.%1.%2").arg(objectName()).arg(quintptr(this), 0, 16);
}

QSqlDatabase TADOConnection::database() {
    if (m_added) {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        if (db.isOpen()) {
            m_idle.start();
            return db;
        }
        Close();
    }
    const HostSettings settings = HostSettings::load();
    const QString location = m_location.isEmpty() ? settings.database : m_location;
    const DatabaseConfig config = parsedLocation(location);
    // Read-only: SQLite files are opened so, PostgreSQL sessions start with
    // default_transaction_read_only on. Several hosts are tried in order
    // (or shuffled), as the application server does.
    QSqlDatabase db = config.addConnection(connectionName(), DatabaseConfig::Access::ReadOnly);
    m_added = true;
    if (!db.isValid()) {
        db = QSqlDatabase();
        Close();
        fail(config.redacted(), QStringLiteral("o driver %1 do Qt SQL não está instalado.").arg(config.driverName()));
    }
    if (!db.open()) {
        const QString why = db.lastError().text();
        db = QSqlDatabase();
        Close();
        fail(config.redacted(), why);
    }
    m_idle.setInterval(m_idleTimeout.count() > 0 ? m_idleTimeout
                                                 : std::chrono::milliseconds(settings.databaseIdleSeconds * 1000LL));
    m_idle.start();
    return db;
}

bool TADOConnection::Connected() const { return m_added && QSqlDatabase::database(connectionName(), false).isOpen(); }

void TADOConnection::Close() {
    m_idle.stop();
    if (!m_added)
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName(), false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName());
    m_added = false;
}

TIBDatabase::TIBDatabase(const QString& name, TADOConnection* connection, QObject* owner)
    : QObject(owner), m_connection(connection) {
    setObjectName(name);
}

TIBTransaction::TIBTransaction(const QString& name, TIBDatabase* database, QObject* owner)
    : QObject(owner), m_database(database) {
    setObjectName(name);
}

TdtmDBGeral::TdtmDBGeral(QObject* owner)
    : QObject(owner), adcGeral(new TADOConnection(QStringLiteral("adcGeral"), this)),
      dtbGeral(new TIBDatabase(QStringLiteral("dtbGeral"), adcGeral, this)),
      ibtGeral(new TIBTransaction(QStringLiteral("ibtGeral"), dtbGeral, this)) {
    setObjectName(QStringLiteral("dtmDBGeral"));
}

namespace {

TdtmDBGeral& generalModule() {
    static TdtmDBGeral module;
    return module;
}

// The SQL drivers belong to the application object: close before it goes.
void closeGeneralDatabase() { generalModule().adcGeral->Close(); }

}  // namespace

TdtmDBGeral* dtmDBGeral = [] {
    qAddPostRoutine(closeGeneralDatabase);
    return &generalModule();
}();
