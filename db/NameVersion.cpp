#include "db/NameVersion.h"

#include "db/Schema.h"

#include <QSqlError>
#include <QSqlQuery>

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

[[noreturn]] void fail(const QString& what, const QString& detail) {
    throw DatabaseError(QStringLiteral("falha ao criar a versão dos nomes (%1): %2; o banco não foi alterado")
                            .arg(what, detail)
                            .toStdString());
}

void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        fail(sql.section(' ', 0, 3), query.lastError().text());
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

bool addToOlderDatabase(QSqlDatabase& db, SqlDialect dialect) {
    if (schema::existingTables(db, dialect).contains(QStringLiteral("VERSAONOMES"), Qt::CaseInsensitive))
        return false;
    // Another server starting at the same time may add it first: every
    // statement makes only what is missing, under the write lock.
    const bool begun =
        dialect == SqlDialect::SQLite ? QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")) : db.transaction();
    if (!begun)
        fail(QStringLiteral("início da transação"), db.lastError().text());
    try {
        run(db, QStringLiteral("CREATE TABLE IF NOT EXISTS VERSAONOMES (CDVERSAO VARCHAR(32) NOT NULL)"));
        if (dialect == SqlDialect::PostgreSQL)
            run(db, QStringLiteral("LOCK TABLE VERSAONOMES IN EXCLUSIVE MODE"));
        for (const QString& statement : statements(dialect))
            run(db, statement);
        if (!db.commit())
            fail(QStringLiteral("gravação"), db.lastError().text());
        return true;
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace nameversion
