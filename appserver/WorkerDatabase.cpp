#include "appserver/WorkerDatabase.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <sqlite3.h>

WorkerDatabase::WorkerDatabase(DatabaseConfig config, QString connectionName)
    : m_config(std::move(config)), m_connectionName(std::move(connectionName)) {
    m_config.addConnection(m_connectionName, DatabaseConfig::Access::ReadOnly);
}

WorkerDatabase::~WorkerDatabase() {
    reset();
    QSqlDatabase::removeDatabase(m_connectionName);
}

void WorkerDatabase::fail(const QString& what, const QString& detail) {
    reset();
    throw DatabaseUnavailable(QStringLiteral("Banco de dados indisponível: %1 (%2)").arg(what, detail).toStdString());
}

void WorkerDatabase::interrupt() {
    const std::lock_guard lock(m_interruptMutex);
    if (m_interruptHandle)
        sqlite3_interrupt(m_interruptHandle);
}

void WorkerDatabase::reset() {
    {
        const std::lock_guard lock(m_interruptMutex);
        m_interruptHandle = nullptr;
    }
    for (sqlite3_stmt* statement : std::as_const(m_sqliteStatements))
        sqlite3_finalize(statement);
    m_sqliteStatements.clear();
    m_statements.clear();
    QSqlDatabase::database(m_connectionName, false).close();
    m_open = false;
}

void WorkerDatabase::open() {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    if (!db.open())
        fail(QStringLiteral("não foi possível abrir %1").arg(m_config.redacted()), db.lastError().text());
    m_open = true;
    const std::lock_guard lock(m_interruptMutex);
    m_interruptHandle = sqliteHandle();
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

sqlite3* WorkerDatabase::sqliteHandle() {
    if (!m_open)
        open();
    const QVariant handle = QSqlDatabase::database(m_connectionName, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

sqlite3_stmt* WorkerDatabase::sqlitePrepared(const QString& sql) {
    sqlite3* db = sqliteHandle();
    if (!db)
        fail(QStringLiteral("conexão SQLite sem acesso direto"), m_config.redacted());
    if (sqlite3_stmt* cached = m_sqliteStatements.value(sql)) {
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
        return cached;
    }
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &statement, nullptr) != SQLITE_OK) {
        const QString error = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_finalize(statement);
        fail(QStringLiteral("falha ao preparar a consulta"), error);
    }
    m_sqliteStatements.insert(sql, statement);
    return statement;
}
