#pragma once

#include <QHash>
#include <QSqlQuery>
#include <QString>

#include <memory>

#include "db/DatabaseConfig.h"
#include "db/Schema.h"

// The database could not be reached or could not answer.
struct DatabaseUnavailable : DatabaseError {
    using DatabaseError::DatabaseError;
};

// One pool thread's connection, opened on first use and reopened after a
// failure, with its prepared statements kept for reuse. Lives and is used on
// one thread only.
class WorkerDatabase {
public:
    WorkerDatabase(DatabaseConfig config, QString connectionName);
    ~WorkerDatabase();
    WorkerDatabase(const WorkerDatabase&) = delete;
    WorkerDatabase& operator=(const WorkerDatabase&) = delete;

    SqlDialect dialect() const { return m_config.dialect(); }

    // The prepared statement for sql; throws DatabaseUnavailable.
    QSqlQuery& prepared(const QString& sql);
    // Runs a prepared statement with its bound values; throws DatabaseUnavailable.
    void exec(QSqlQuery& query);

private:
    void open();
    [[noreturn]] void fail(const QString& what, const QString& detail);
    void reset();

    DatabaseConfig m_config;
    QString m_connectionName;
    QHash<QString, std::shared_ptr<QSqlQuery>> m_statements;
    bool m_open = false;
};
