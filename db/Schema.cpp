#include "db/Schema.h"

#include "db/NameVersion.h"
#include "db/SchemaText.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace schema {

QStringList statements() {
    const QString text = QString::fromUtf8(kSchema);
    QString withoutComments;
    for (const QString& line : text.split('\n')) {
        if (!line.trimmed().startsWith(QLatin1String("--")))
            withoutComments += line + '\n';
    }
    QStringList result;
    for (const QString& statement : withoutComments.split(';')) {
        if (!statement.trimmed().isEmpty())
            result.append(statement.trimmed());
    }
    return result;
}

QStringList tableNames() {
    static const QRegularExpression createTable(QStringLiteral("^CREATE TABLE (\\w+)"),
                                                QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString& statement : statements()) {
        const QRegularExpressionMatch match = createTable.match(statement);
        if (match.hasMatch())
            names << match.captured(1);
    }
    return names;
}

void create(QSqlDatabase& db) {
    QSqlQuery query(db);
    const SqlDialect dialect =
        db.driverName() == QLatin1String("QSQLITE") ? SqlDialect::SQLite : SqlDialect::PostgreSQL;
    for (const QString& statement : statements() + nameversion::statements(dialect)) {
        if (!query.exec(statement))
            throw DatabaseError(QStringLiteral("falha ao criar o esquema (%1): %2")
                                    .arg(statement.section('(', 0, 0).simplified(), query.lastError().text())
                                    .toStdString());
    }
}

QStringList existingTables(QSqlDatabase& db, SqlDialect dialect) {
    QSqlQuery query(db);
    const QString sql = dialect == SqlDialect::SQLite
                            ? QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                             "AND name NOT LIKE 'sqlite_%' ORDER BY name")
                            : QStringLiteral("SELECT table_name FROM information_schema.tables "
                                             "WHERE table_schema = current_schema() ORDER BY table_name");
    if (!query.exec(sql))
        throw DatabaseError(
            QStringLiteral("falha ao listar as tabelas: %1").arg(query.lastError().text()).toStdString());
    QStringList tables;
    while (query.next())
        tables.append(query.value(0).toString());
    return tables;
}

namespace {

[[noreturn]] void upgradeError(const QString& what, const QString& detail) {
    throw DatabaseError(QStringLiteral("falha ao atualizar o esquema (%1): %2; o banco não foi alterado")
                            .arg(what, detail)
                            .toStdString());
}

void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        upgradeError(sql.section('(', 0, 0).simplified(), query.lastError().text());
}

qint64 count(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        upgradeError(sql.simplified(), query.lastError().text());
    return query.value(0).toLongLong();
}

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
        upgradeError(
            QStringLiteral("LOGATIVFILIAL"),
            QStringLiteral("%1 entradas do registro de atividades citam uma atividade que não existe").arg(entries));
}

// SQLite alters no constraint of a table: the new table is made from the
// schema under another name, filled, and takes the old one's place.
void rebuildSqliteLog(QSqlDatabase& db) {
    run(db,
        statementStarting(QStringLiteral("CREATE TABLE LOGATIVFILIAL "))
            .replace(QLatin1String("CREATE TABLE LOGATIVFILIAL "), QLatin1String("CREATE TABLE LOGATIVFILIAL_NOVA ")));
    run(db, QStringLiteral("INSERT INTO LOGATIVFILIAL_NOVA (%1, NRORDENAATIVIDADE) SELECT L.%2, A.NRORDENAATIVIDADE"
                           " FROM LOGATIVFILIAL L JOIN ATIVIDADEFILIAL A ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL")
                .arg(kOlderLogColumns, QString(kOlderLogColumns).replace(QLatin1String(", "), QLatin1String(", L."))));
    refuseEntriesWithoutActivity(count(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL")) -
                                 count(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL_NOVA")));
    run(db, QStringLiteral("DROP TABLE LOGATIVFILIAL"));
    run(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL_NOVA RENAME TO LOGATIVFILIAL"));
}

void alterPostgresLog(QSqlDatabase& db) {
    run(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ADD COLUMN NRORDENAATIVIDADE INTEGER"));
    run(db, QStringLiteral("UPDATE LOGATIVFILIAL SET NRORDENAATIVIDADE = A.NRORDENAATIVIDADE FROM ATIVIDADEFILIAL A"
                           " WHERE A.NRATIVIDADEFILIAL = LOGATIVFILIAL.NRATIVIDADEFILIAL"));
    refuseEntriesWithoutActivity(
        count(db, QStringLiteral("SELECT COUNT(*) FROM LOGATIVFILIAL WHERE NRORDENAATIVIDADE IS NULL")));
    run(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ALTER COLUMN NRORDENAATIVIDADE SET NOT NULL"));
    run(db, statementStarting(QStringLiteral("CREATE UNIQUE INDEX UQ_ATIVIDADEFILIAL_ORDEM ")));
    const QString table = statementStarting(QStringLiteral("CREATE TABLE LOGATIVFILIAL "));
    run(db, QStringLiteral("ALTER TABLE LOGATIVFILIAL ADD ") +
                table.mid(table.indexOf(QLatin1String("FOREIGN KEY (NRATIVIDADEFILIAL, NRORDENAATIVIDADE)")))
                    .chopped(1)
                    .trimmed());
}

// Takes the write lock for the whole upgrade, so that the check made under it
// sees what another server starting at the same time may have done.
void beginUpgrade(QSqlDatabase& db, SqlDialect dialect) {
    if (dialect == SqlDialect::SQLite) {
        if (!QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE")))
            upgradeError(QStringLiteral("início da transação"), db.lastError().text());
        return;
    }
    if (!db.transaction())
        upgradeError(QStringLiteral("início da transação"), db.lastError().text());
    // Indexes made only where missing would each log a notice otherwise.
    run(db, QStringLiteral("SET LOCAL client_min_messages TO WARNING"));
    run(db, QStringLiteral("LOCK TABLE LOGATIVFILIAL IN ACCESS EXCLUSIVE MODE"));
}

}  // namespace

bool isOlder(QSqlDatabase& db, SqlDialect dialect) {
    if (!existingTables(db, dialect).contains(QStringLiteral("LOGATIVFILIAL"), Qt::CaseInsensitive))
        return false;
    const QString sql = dialect == SqlDialect::SQLite
                            ? QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('LOGATIVFILIAL')"
                                             " WHERE upper(name) = 'NRORDENAATIVIDADE'")
                            : QStringLiteral("SELECT COUNT(*) FROM information_schema.columns"
                                             " WHERE table_schema = current_schema() AND table_name = 'logativfilial'"
                                             " AND column_name = 'nrordenaatividade'");
    return count(db, sql) == 0;
}

QStringList accessTableNames() { return {QStringLiteral("USUARIOAPP"), QStringLiteral("ACESSOUSUARIO")}; }

bool addAccessTables(QSqlDatabase& db, SqlDialect dialect) {
    const QStringList existing = existingTables(db, dialect);
    QStringList missing;
    for (const QString& table : accessTableNames())
        if (!existing.contains(table, Qt::CaseInsensitive))
            missing << table;
    if (missing.isEmpty())
        return false;
    // IF NOT EXISTS: another server starting at the same time may make them first.
    if (!db.transaction())
        upgradeError(QStringLiteral("início da transação"), db.lastError().text());
    try {
        for (const QString& table : missing)
            run(db, statementStarting(QStringLiteral("CREATE TABLE %1 ").arg(table))
                        .replace(QLatin1String("CREATE TABLE "), QLatin1String("CREATE TABLE IF NOT EXISTS ")));
        if (!db.commit())
            upgradeError(QStringLiteral("gravação"), db.lastError().text());
        return true;
    } catch (...) {
        db.rollback();
        throw;
    }
}

bool upgrade(QSqlDatabase& db, SqlDialect dialect) {
    if (!isOlder(db, dialect))
        return false;
    try {
        beginUpgrade(db, dialect);
        const bool older = isOlder(db, dialect);
        if (older) {
            if (dialect == SqlDialect::SQLite)
                rebuildSqliteLog(db);
            else
                alterPostgresLog(db);
            run(db, QStringLiteral("DROP INDEX IF EXISTS IX_LOGATIVFILIAL_FILIAL_DATA"));
            for (const QString& index : missingIndexes())
                run(db, index);
        }
        if (!db.commit())
            upgradeError(QStringLiteral("gravação"), db.lastError().text());
        return older;
    } catch (...) {
        db.rollback();
        throw;
    }
}

}  // namespace schema
