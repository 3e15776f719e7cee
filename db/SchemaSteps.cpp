#include "db/SchemaSteps.h"

#include "db/NameVersion.h"
#include "db/Schema.h"

#include <QStringList>

namespace schema {

namespace {

// The schema's statement that starts so (there is one).
QString statementStarting(const QString& start) {
    for (const QString& statement : statements())
        if (statement.startsWith(start))
            return statement;
    throw DatabaseError(("o esquema não tem " + start).toStdString());
}

// Every index of the schema, made only where it is missing.
QStringList missingIndexes() {
    QStringList indexes;
    for (QString statement : statements()) {
        if (statement.startsWith(QLatin1String("CREATE INDEX")) ||
            statement.startsWith(QLatin1String("CREATE UNIQUE INDEX")))
            indexes.append(statement.replace(QLatin1String("INDEX "), QLatin1String("INDEX IF NOT EXISTS ")));
    }
    return indexes;
}

// The columns the log had before it carried the activity order.
const QString kOlderLogColumns = QStringLiteral(
    "NRLOGATIVFILIAL, CDFILIAL, NRATIVIDADEFILIAL, NRRESPATIVFILIAL, DTLOGATIVFILIAL, DTPROCESSA, DSLOGATIVFILIAL,"
    " CDOPERCONCL, DTCONCLUSAO, CDOPERVALID, DTVALIDACAO, CDOPERATU, DTATUALIZACAO");

void refuseEntriesWithoutActivity(qint64 entries) {
    if (entries > 0)
        throw DatabaseError(
            QStringLiteral("LOGATIVFILIAL: %1 entradas do registro de atividades citam uma atividade que não existe")
                .arg(entries)
                .toStdString());
}

// SQLite alters no constraint of a table: the new table is made from the
// schema under another name, filled, and takes the old one's place.
void rebuildSqliteLog(QSqlDatabase& db) {
    exec(db,
         statementStarting(QStringLiteral("CREATE TABLE LOGATIVFILIAL "))
             .replace(QLatin1String("CREATE TABLE LOGATIVFILIAL "), QLatin1String("CREATE TABLE LOGATIVFILIAL_NOVA ")));
    exec(db, QStringLiteral("INSERT INTO LOGATIVFILIAL_NOVA (%1, NRORDENAATIVIDADE) SELECT L.%2, A.NRORDENAATIVIDADE"
                            " FROM LOGATIVFILIAL L JOIN ATIVIDADEFILIAL A ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL")
                 .arg(kOlderLogColumns, QString(kOlderLogColumns).replace(QLatin1String(", "), QLatin1String(", L."))));
    refuseEntriesWithoutActivity(number(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL")) -
                                 number(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL_NOVA")));
    exec(db, QStringLiteral("DROP TABLE LOGATIVFILIAL"));
    exec(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL_NOVA RENAME TO LOGATIVFILIAL"));
}

void alterPostgresLog(QSqlDatabase& db) {
    exec(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ADD COLUMN NRORDENAATIVIDADE INTEGER"));
    exec(db, QStringLiteral("UPDATE LOGATIVFILIAL SET NRORDENAATIVIDADE = A.NRORDENAATIVIDADE FROM ATIVIDADEFILIAL A"
                            " WHERE A.NRATIVIDADEFILIAL = LOGATIVFILIAL.NRATIVIDADEFILIAL"));
    refuseEntriesWithoutActivity(
        number(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL WHERE NRORDENAATIVIDADE IS NULL")));
    exec(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ALTER COLUMN NRORDENAATIVIDADE SET NOT NULL"));
    exec(db, statementStarting(QStringLiteral("CREATE UNIQUE INDEX UQ_ATIVIDADEFILIAL_ORDEM ")));
    const QString table = statementStarting(QStringLiteral("CREATE TABLE LOGATIVFILIAL "));
    exec(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ADD ") +
                 table.mid(table.indexOf(QLatin1String("FOREIGN KEY (NRATIVIDADEFILIAL, NRORDENAATIVIDADE)")))
                     .chopped(1)
                     .trimmed());
}

// The activity log carries its activity's order, so that the log's index
// serves the query's order: every entry gets it (SQLite rebuilds the table,
// PostgreSQL alters it), and every index of the schema that is missing is made.
void addActivityOrder(QSqlDatabase& db, SqlDialect dialect) {
    if (dialect == SqlDialect::SQLite) {
        rebuildSqliteLog(db);
    } else {
        exec(db, QStringLiteral("LOCK TABLE LOGATIVFILIAL IN ACCESS EXCLUSIVE MODE"));
        alterPostgresLog(db);
    }
    exec(db, QStringLiteral("DROP INDEX IF EXISTS IX_LOGATIVFILIAL_FILIAL_DATA"));
    for (const QString& index : missingIndexes())
        exec(db, index);
}

}  // namespace

const std::vector<Step>& steps() {
    // Version 1 is the first schema: databases made before the version table
    // are read from what they hold (see versionOf).
    static const std::vector<Step> list{
        {2, "o registro de atividades traz a ordem da atividade; índices que faltavam", &addActivityOrder},
        {3, "tabelas de usuários e acessos (USUARIOAPP, ACESSOUSUARIO)",
         [](QSqlDatabase& db, SqlDialect) { createMissing(db, accessTableNames()); }},
        {4, "versão dos nomes das atividades (VERSAONOMES e os gatilhos que a mudam)", &nameversion::add},
    };
    return list;
}

int currentVersion() { return steps().back().version; }

}  // namespace schema
