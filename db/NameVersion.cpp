#include "db/NameVersion.h"

#include "db/Schema.h"

namespace nameversion {

namespace {

// A new random code of 32 hexadecimal digits, as each engine makes one.
QString newCode(SqlDialect dialect) {
    return dialect == SqlDialect::SQLite ? QStringLiteral("lower(hex(randomblob(16)))")
                                         : QStringLiteral("md5(random()::text || clock_timestamp()::text)");
}

QString firstRow(SqlDialect dialect) {
    return QStringLiteral("INSERT INTO VERSAONOMES (CDVERSAO) SELECT %1 WHERE NOT EXISTS (SELECT 1 FROM VERSAONOMES)")
        .arg(newCode(dialect));
}

// SQLite has row triggers only: one per table and kind of change.
QStringList sqliteTriggers() {
    QStringList triggers;
    for (const QString& table : nameTables())
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
            triggers << QStringLiteral("CREATE TRIGGER IF NOT EXISTS TG_%1_VERSAONOMES_%2 AFTER %2 ON %1"
                                       " BEGIN UPDATE VERSAONOMES SET CDVERSAO = %3; END")
                            .arg(table, QLatin1String(change), newCode(SqlDialect::SQLite));
    return triggers;
}

// PostgreSQL: one statement trigger per table, TRUNCATE included.
QStringList postgresTriggers() {
    QStringList statements{QStringLiteral("CREATE OR REPLACE FUNCTION FN_VERSAONOMES() RETURNS trigger LANGUAGE plpgsql"
                                          " AS $$ BEGIN UPDATE VERSAONOMES SET CDVERSAO = %1; RETURN NULL; END $$")
                               .arg(newCode(SqlDialect::PostgreSQL))};
    for (const QString& table : nameTables())
        statements << QStringLiteral("CREATE OR REPLACE TRIGGER TG_%1_VERSAONOMES AFTER INSERT OR UPDATE OR DELETE"
                                     " OR TRUNCATE ON %1 FOR EACH STATEMENT EXECUTE FUNCTION FN_VERSAONOMES()")
                          .arg(table);
    return statements;
}

}  // namespace

const QStringList& nameTables() {
    static const QStringList tables{QStringLiteral("PROCESSOFILIAL"), QStringLiteral("ATIVIDADEFILIAL"),
                                    QStringLiteral("OPERADOR"), QStringLiteral("GRUPOPER"),
                                    QStringLiteral("RESPATIVFILIAL")};
    return tables;
}

QStringList statements(SqlDialect dialect) {
    QStringList result = dialect == SqlDialect::SQLite ? sqliteTriggers() : postgresTriggers();
    result << firstRow(dialect);
    return result;
}

void add(QSqlDatabase& db, SqlDialect dialect) {
    schema::createMissing(db, {QStringLiteral("VERSAONOMES")});
    for (const QString& statement : statements(dialect))
        schema::exec(db, statement);
}

}  // namespace nameversion
