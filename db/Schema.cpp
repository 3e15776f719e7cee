#include "db/Schema.h"

#include "db/NameVersion.h"

#include "db/SchemaSteps.h"
#include "db/SchemaText.h"

#include <QDateTime>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace schema {

// The split goes by every semicolon, so the schema text must not hold one inside a literal or in a
// comment that follows code on its line.
QStringList statements() {
    const QString text = QString::fromUtf8(kSchema);
    QString withoutComments;
    for (const QString& line : text.split('\n')) {
        // Whole comment lines go before the split, since a semicolon in one would cut a statement
        // in two.
        if (!line.trimmed().startsWith(QLatin1String("--")))
            withoutComments += line + '\n';
    }
    QStringList result;
    for (const QString& statement : withoutComments.split(';')) {
        // What follows the last semicolon is usually just a line break; it is dropped rather than
        // run as an empty statement.
        if (!statement.trimmed().isEmpty())
            result.append(statement.trimmed());
    }
    return result;
}

QStringList tableNames() {
    // The anchor works because statements() trims each statement; CREATE INDEX statements do not
    // match and are passed over.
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
    const QStringList all = statements() << versionTableStatement() << nameversion::statements(dialect);
    for (const QString& statement : all) {
        if (!query.exec(statement))
            throw DatabaseError(QStringLiteral("falha ao criar o esquema (%1): %2")
                                    .arg(statement.section('(', 0, 0).simplified(), query.lastError().text())
                                    .toStdString());
    }
    recordVersion(db, currentVersion(), QStringLiteral("esquema criado"));
}

QStringList existingTables(QSqlDatabase& db, SqlDialect dialect) {
    QSqlQuery query(db);
    // SQLite's own tables (sqlite_sequence, for one) are left out. PostgreSQL gives unquoted names
    // in lower case, so callers must compare without regard to case.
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

QString versionTableStatement() {
    return QStringLiteral("CREATE TABLE %1 (NRVERSAO INTEGER NOT NULL PRIMARY KEY, DSVERSAO VARCHAR(200) NOT NULL,"
                          " DTAPLICACAO VARCHAR(30) NOT NULL)")
        .arg(QLatin1String(kVersionTable));
}

void recordVersion(QSqlDatabase& db, int version, const QString& description) {
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO %1 (NRVERSAO, DSVERSAO, DTAPLICACAO) VALUES (?, ?, ?)")
                      .arg(QLatin1String(kVersionTable)));
    query.addBindValue(version);
    query.addBindValue(description.left(200));
    query.addBindValue(QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
    if (!query.exec())
        throw DatabaseError(QStringLiteral("falha ao registrar a versão %1 do esquema: %2")
                                .arg(version)
                                .arg(query.lastError().text())
                                .toStdString());
}

void exec(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw DatabaseError(
            QStringLiteral("%1: %2").arg(sql.section('(', 0, 0).simplified(), query.lastError().text()).toStdString());
}

qint64 number(QSqlDatabase& db, const QString& sql) {
    QSqlQuery query(db);
    if (!query.exec(sql) || !query.next())
        throw DatabaseError(QStringLiteral("%1: %2").arg(sql.simplified(), query.lastError().text()).toStdString());
    return query.value(0).toLongLong();
}

QStringList accessTableNames() { return {QStringLiteral("USUARIOAPP"), QStringLiteral("ACESSOUSUARIO")}; }

bool addAccessTables(QSqlDatabase& db, SqlDialect dialect) {
    const QStringList existing = existingTables(db, dialect);
    bool missing = false;
    for (const QString& table : accessTableNames())
        missing = missing || !existing.contains(table, Qt::CaseInsensitive);
    if (!missing)
        return false;
    if (!db.transaction())
        throw DatabaseError(("falha ao iniciar a transação: " + db.lastError().text()).toStdString());
    try {
        // IF NOT EXISTS: another process may make them first.
        createMissing(db, accessTableNames());
        if (!db.commit())
            throw DatabaseError(("falha ao gravar: " + db.lastError().text()).toStdString());
        return true;
    } catch (...) {
        db.rollback();
        throw;
    }
}

void createMissing(QSqlDatabase& db, const QStringList& tables) {
    static const QRegularExpression statementOf(
        QStringLiteral("^CREATE (TABLE|INDEX|UNIQUE INDEX) (\\w+)( ON (\\w+))?"),
        QRegularExpression::CaseInsensitiveOption);
    for (QString statement : statements()) {
        const QRegularExpressionMatch match = statementOf.match(statement);
        if (!match.hasMatch())
            continue;
        const bool table = match.captured(1).compare(QLatin1String("TABLE"), Qt::CaseInsensitive) == 0;
        if (!tables.contains(table ? match.captured(2) : match.captured(4), Qt::CaseInsensitive))
            continue;
        const QString kind = table ? QStringLiteral("TABLE ") : QStringLiteral("INDEX ");
        exec(db, statement.replace(statement.indexOf(kind), kind.size(), kind + QStringLiteral("IF NOT EXISTS ")));
    }
}

}  // namespace schema
