#include "db/SchemaUpgrade.h"

#include "db/Schema.h"
#include "db/SchemaSteps.h"

#include <QSqlError>
#include <QSqlQuery>

namespace schema {

namespace {

// Any number, the same in every build: the key of the upgrade's advisory lock.
constexpr qint64 kUpgradeLockKey = 5120051200;

bool hasActivityOrder(QSqlDatabase& db, SqlDialect dialect) {
    const QString sql = dialect == SqlDialect::SQLite
                            ? QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('LOGATIVFILIAL')"
                                             " WHERE upper(name) = 'NRORDENAATIVIDADE'")
                            : QStringLiteral("SELECT COUNT(*) FROM information_schema.columns"
                                             " WHERE table_schema = current_schema() AND table_name = 'logativfilial'"
                                             " AND column_name = 'nrordenaatividade'");
    return number(db, sql) > 0;
}

// Takes the write lock for the whole upgrade, so that the version read under
// it sees what another upgrade at the same time may have done.
void begin(QSqlDatabase& db, SqlDialect dialect) {
    if (dialect == SqlDialect::SQLite) {
        exec(db, QStringLiteral("BEGIN IMMEDIATE"));
        return;
    }
    if (!db.transaction())
        throw DatabaseError(("início da transação: " + db.lastError().text()).toStdString());
    // Objects made only where missing would each log a notice otherwise.
    exec(db, QStringLiteral("SET LOCAL client_min_messages TO WARNING"));
    exec(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kUpgradeLockKey));
}

void runSteps(QSqlDatabase& db, SqlDialect dialect, int from) {
    if (!existingTables(db, dialect).contains(QLatin1String(kVersionTable), Qt::CaseInsensitive)) {
        exec(db, versionTableStatement());
        recordVersion(db, from, QStringLiteral("versão encontrada no banco"));
    }
    for (const Step& step : steps()) {
        if (step.version <= from)
            continue;
        step.apply(db, dialect);
        recordVersion(db, step.version, QString::fromUtf8(step.description));
    }
}

}  // namespace

int versionOf(QSqlDatabase& db, SqlDialect dialect) {
    const QStringList tables = existingTables(db, dialect);
    if (tables.contains(QLatin1String(kVersionTable), Qt::CaseInsensitive))
        return int(number(db, QStringLiteral("SELECT COALESCE(MAX(NRVERSAO), 0) FROM %1").arg(kVersionTable)));
    bool any = false;
    for (const QString& table : tableNames())
        any = any || tables.contains(table, Qt::CaseInsensitive);
    if (!any)
        return 0;
    // Made before the version table, or by hand from schema.sql: read from
    // what it holds.
    if (tables.contains(QStringLiteral("LOGATIVFILIAL"), Qt::CaseInsensitive) && !hasActivityOrder(db, dialect))
        return 1;
    for (const QString& table : accessTableNames())
        if (!tables.contains(table, Qt::CaseInsensitive))
            return 2;
    return 3;
}

UpgradeResult upgrade(QSqlDatabase& db, SqlDialect dialect) {
    UpgradeResult result;
    result.to = currentVersion();
    try {
        begin(db, dialect);
        result.from = versionOf(db, dialect);
        if (result.from > result.to)
            throw DatabaseError(QStringLiteral("o banco tem a versão %1 do esquema, mais nova que a %2 deste programa")
                                    .arg(result.from)
                                    .arg(result.to)
                                    .toStdString());
        if (result.from == 0)
            create(db);
        else if (result.from < result.to)
            runSteps(db, dialect, result.from);
        if (!db.commit())
            throw DatabaseError(("gravação: " + db.lastError().text()).toStdString());
        return result;
    } catch (const DatabaseError& e) {
        db.rollback();
        throw DatabaseError(
            QStringLiteral("falha ao atualizar o esquema (%1); o banco não foi alterado").arg(e.what()).toStdString());
    }
}

}  // namespace schema
