#include "db/Schema.h"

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
    for (const QString& statement : statements()) {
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

}  // namespace schema
