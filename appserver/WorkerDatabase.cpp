#include "appserver/WorkerDatabase.h"

#include <QSqlDatabase>
#include <QSqlError>

WorkerDatabase::WorkerDatabase(DatabaseConfig config, QString connectionName)
    : m_config(std::move(config)), m_connectionName(std::move(connectionName)) {
    m_config.addConnection(m_connectionName, DatabaseConfig::Access::ReadOnly);
}

WorkerDatabase::~WorkerDatabase() {
    m_statements.clear();
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void WorkerDatabase::fail(const QString& what, const QString& detail) {
    reset();
    throw DatabaseUnavailable(QStringLiteral("Banco de dados indisponível: %1 (%2)").arg(what, detail).toStdString());
}

void WorkerDatabase::reset() {
    m_statements.clear();
    QSqlDatabase::database(m_connectionName, false).close();
    m_open = false;
}

void WorkerDatabase::open() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.open())
        fail(QStringLiteral("não foi possível abrir %1").arg(m_config.redacted()), db.lastError().text());
    m_open = true;
}

QSqlQuery& WorkerDatabase::prepared(const QString& sql) {
    if (!m_open)
        open();
    if (auto found = m_statements.find(sql); found != m_statements.end())
        return **found;
    auto query = std::make_shared<QSqlQuery>(QSqlDatabase::database(m_connectionName, false));
    query->setForwardOnly(true);
    if (!query->prepare(sql))
        fail(QStringLiteral("falha ao preparar a consulta"), query->lastError().text());
    m_statements.insert(sql, query);
    return *query;
}

void WorkerDatabase::exec(QSqlQuery& query) {
    if (!query.exec())
        fail(QStringLiteral("falha na consulta"), query.lastError().text());
}
