#include "appserver/DatabaseSetup.h"

#include "appserver/CallLog.h"
#include "db/DemoData.h"
#include "db/Schema.h"
#include "db/SchemaUpgrade.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <chrono>

namespace {

// Closes and removes the named connection after every handle to it is gone.
struct ConnectionCleanup {
    QString name;
    ~ConnectionCleanup() {
        // The false argument fetches the handle without opening the connection. That temporary
        // handle is gone by the end of the statement, as removeDatabase needs.
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
};

// Uses the steady clock, so a change of the system time does not distort the duration.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void logSummary(const DemoSummary& summary, double seconds) {
    calllog::info(QStringLiteral("dados de demonstração criados em %1 s: %2 grupos de filiais, %3 filiais, "
                                 "%4 processos, %5 atividades, %6 operadores, %7 grupos de operadores, "
                                 "%8 linhas de atividade")
                      .arg(seconds, 0, 'f', 1)
                      .arg(summary.branchGroups)
                      .arg(summary.branches)
                      .arg(summary.processes)
                      .arg(summary.activities)
                      .arg(summary.operators)
                      .arg(summary.operatorGroups)
                      .arg(summary.logRows));
}

}  // namespace

void initDemoDatabase(const DatabaseConfig& config, int scale) {
    // Declared before db and therefore destroyed after it: Qt wants no QSqlDatabase handle left
    // when a connection is removed.
    const ConnectionCleanup cleanup{QStringLiteral("appserver-init-demo")};
    // SQLite can create its file but not the directory that holds it.
    if (config.dialect() == SqlDialect::SQLite)
        QDir().mkpath(QFileInfo(config.sqlitePath()).absolutePath());
    QSqlDatabase db = config.addConnection(cleanup.name, DatabaseConfig::Access::ReadWrite);
    if (!db.open())
        throw DatabaseError(QStringLiteral("não foi possível abrir %1: %2")
                                .arg(config.redacted(), db.lastError().text())
                                .toStdString());
    // Checked before anything is written, so a refusal leaves the data as it was. The message
    // names at most five of the tables found.
    const QStringList tables = schema::existingTables(db, config.dialect());
    if (!tables.isEmpty())
        throw DatabaseError(QStringLiteral("--init-demo recusado: o banco %1 já tem tabelas (%2); nada foi alterado")
                                .arg(config.redacted(), tables.mid(0, 5).join(QStringLiteral(", ")))
                                .toStdString());
    const auto started = std::chrono::steady_clock::now();
    DemoOptions options;
    options.today = Date();
    options.scale = scale;
    const DemoSummary summary = fillDemoDatabase(db, config.dialect(), options);
    logSummary(summary, secondsSince(started));
}

void upgradeSchema(const DatabaseConfig& config) {
    const ConnectionCleanup cleanup{QStringLiteral("appserver-upgrade")};
    if (config.dialect() == SqlDialect::SQLite && !QFileInfo::exists(config.sqlitePath()))
        QDir().mkpath(QFileInfo(config.sqlitePath()).absolutePath());
    // Only a primary takes the changes: libpq picks it from the location's
    // hosts, and refuses when only standbys answer.
    const DatabaseConfig primary = config.dialect() == SqlDialect::PostgreSQL
                                       ? config.withTargetSessionAttrs(QStringLiteral("read-write"))
                                       : config;
    QSqlDatabase db = primary.addConnection(cleanup.name, DatabaseConfig::Access::ReadWrite);
    if (!db.open())
        throw DatabaseError(QStringLiteral("--upgrade-schema: não foi possível abrir %1 numa sessão de escrita "
                                           "(o primário): %2")
                                .arg(primary.redacted(), db.lastError().text().simplified())
                                .toStdString());
    const auto started = std::chrono::steady_clock::now();
    const schema::UpgradeResult result = schema::upgrade(db, config.dialect());
    if (!result.changed())
        calllog::info(QStringLiteral("esquema de %1 já está na versão %2; nada foi alterado")
                          .arg(config.redacted())
                          .arg(result.to));
    else if (result.from == 0)
        calllog::info(QStringLiteral("esquema criado em %1 (versão %2) em %3 s")
                          .arg(config.redacted())
                          .arg(result.to)
                          .arg(secondsSince(started), 0, 'f', 1));
    else
        calllog::info(QStringLiteral("esquema de %1 atualizado da versão %2 para a %3 em %4 s")
                          .arg(config.redacted())
                          .arg(result.from)
                          .arg(result.to)
                          .arg(secondsSince(started), 0, 'f', 1));
}
