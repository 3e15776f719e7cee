#include "appserver/DatabaseStartupCheck.h"

#include "appserver/CallLog.h"
#include "db/Schema.h"

#include <QFileInfo>
#include <QSqlError>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace {

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

QStringList sqliteTables(const DatabaseConfig& config) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(config.sqlitePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, SqliteClose> db(raw);
    if (opened != SQLITE_OK)
        throw DatabaseError(QStringLiteral("recusado: não foi possível abrir o banco %1 (%2)")
                                .arg(config.redacted(), QString::fromUtf8(sqlite3_errmsg(db.get())))
                                .toStdString());
    // The first read of the file: one that is not a database fails here.
    sqlite3_stmt* statement = nullptr;
    QStringList tables;
    bool readable = sqlite3_prepare_v2(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                                       nullptr) == SQLITE_OK;
    if (readable) {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW)
            tables << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        readable = step == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    if (!readable)
        throw DatabaseError(QStringLiteral("recusado: %1 não é um banco de dados SQLite legível (%2); "
                                           "nada foi alterado")
                                .arg(config.redacted(), QString::fromUtf8(sqlite3_errmsg(db.get())))
                                .toStdString());
    return tables;
}

// Empty when the server does not answer: it may come later.
std::optional<QStringList> postgresTables(const DatabaseConfig& config) {
    const QString name = QStringLiteral("appserver-startup-check");
    std::optional<QStringList> tables;
    {
        QSqlDatabase db = config.addConnection(name, DatabaseConfig::Access::ReadOnly);
        if (db.open())
            tables = schema::existingTables(db, config.dialect());
        else
            calllog::warning(QStringLiteral("o banco %1 não respondeu ao iniciar (%2); as chamadas respondem \"Banco "
                                            "de dados indisponível\" até que responda")
                                 .arg(config.redacted(), db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return tables;
}

}  // namespace

void checkDatabaseAtStartup(const DatabaseConfig& config) {
    std::optional<QStringList> tables;
    if (config.dialect() == SqlDialect::PostgreSQL) {
        tables = postgresTables(config);
    } else if (QFileInfo(config.sqlitePath()).isDir()) {
        throw DatabaseError(QStringLiteral("recusado: %1 é uma pasta, não um arquivo de banco de dados")
                                .arg(config.redacted())
                                .toStdString());
    } else if (QFileInfo::exists(config.sqlitePath())) {
        tables = sqliteTables(config);
    } else {
        calllog::warning(QStringLiteral("o banco %1 ainda não existe; as chamadas respondem \"Banco de dados "
                                        "indisponível\" até que exista (--init-demo cria um com os dados de "
                                        "demonstração)")
                             .arg(config.redacted()));
    }
    if (!tables)
        return;
    QStringList missing;
    // The access tables are made at start when an older build's database lacks them.
    for (const QString& table : schema::tableNames()) {
        if (!tables->contains(table, Qt::CaseInsensitive) && !schema::accessTableNames().contains(table))
            missing << table;
    }
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("recusado: o banco %1 não tem o esquema do servidor de aplicação "
                                           "(faltam as tabelas %2); indique o banco certo em --database, ou crie "
                                           "um banco novo com --init-demo; nada foi alterado")
                                .arg(config.redacted(), missing.join(QStringLiteral(", ")))
                                .toStdString());
}
