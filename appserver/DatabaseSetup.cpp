#include "appserver/DatabaseSetup.h"

#include "appserver/CallLog.h"
#include "db/DemoData.h"
#include "db/Schema.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>

#include <chrono>

namespace {

// Closes and removes the named connection after every handle to it is gone.
struct ConnectionCleanup {
    QString name;
    ~ConnectionCleanup() {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
};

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

// A server that cannot make them (a read-only role) still starts: nobody can
// sign in until an administrator runs "appserver user add".
void addMissingAccessTables(QSqlDatabase& db, const DatabaseConfig& config) {
    try {
        if (schema::addAccessTables(db, config.dialect()))
            calllog::info(QStringLiteral("tabelas de usuários e acessos criadas em %1").arg(config.redacted()));
    } catch (const DatabaseError& e) {
        calllog::info(QString::fromStdString(e.what()));
    }
}

}  // namespace

void initDemoDatabase(const DatabaseConfig& config, int scale) {
    const ConnectionCleanup cleanup{QStringLiteral("appserver-init-demo")};
    if (config.dialect() == SqlDialect::SQLite)
        QDir().mkpath(QFileInfo(config.sqlitePath()).absolutePath());
    QSqlDatabase db = config.addConnection(cleanup.name, DatabaseConfig::Access::ReadWrite);
    if (!db.open())
        throw DatabaseError(QStringLiteral("não foi possível abrir %1: %2")
                                .arg(config.redacted(), db.lastError().text())
                                .toStdString());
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

void upgradeOlderDatabase(const DatabaseConfig& config) {
    if (config.dialect() == SqlDialect::SQLite && !QFileInfo::exists(config.sqlitePath()))
        return;
    const ConnectionCleanup cleanup{QStringLiteral("appserver-upgrade")};
    QSqlDatabase db = config.addConnection(cleanup.name, DatabaseConfig::Access::ReadWrite);
    if (!db.open()) {
        calllog::warning(
            QStringLiteral("esquema de %1 não verificado: %2").arg(config.redacted(), db.lastError().text()));
        return;
    }
    addMissingAccessTables(db, config);
    if (!schema::isOlder(db, config.dialect()))
        return;
    calllog::info(QStringLiteral("atualizando o esquema de %1, feito por uma versão anterior").arg(config.redacted()));
    const auto started = std::chrono::steady_clock::now();
    if (schema::upgrade(db, config.dialect()))
        calllog::info(QStringLiteral("esquema atualizado em %1 s: o registro de atividades traz a ordem da atividade "
                                     "e os índices que faltavam foram criados")
                          .arg(secondsSince(started), 0, 'f', 1));
}
