#include "appserver/DatabaseStartupCheck.h"

#include "appserver/CallLog.h"
#include "db/Schema.h"
#include "db/SchemaSteps.h"
#include "db/SchemaUpgrade.h"

#include <QFileInfo>
#include <QSqlError>

#include <sqlite3.h>

#include <memory>
#include <optional>

namespace {

// Deleter for unique_ptr, which does not call it for a null handle.
struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

void checkSqliteIsReadable(const DatabaseConfig& config) {
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(config.sqlitePath().toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, SqliteClose> db(raw);
    if (opened != SQLITE_OK)
        throw DatabaseError(QStringLiteral("recusado: não foi possível abrir o banco %1 (%2)")
                                .arg(config.redacted(), QString::fromUtf8(sqlite3_errmsg(db.get())))
                                .toStdString());
    // The first read of the file: one that is not a database fails here.
    sqlite3_stmt* statement = nullptr;
    bool readable = sqlite3_prepare_v2(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement,
                                       nullptr) == SQLITE_OK;
    if (readable) {
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        }
        readable = step == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    if (!readable)
        throw DatabaseError(QStringLiteral("recusado: %1 não é um banco de dados SQLite legível (%2); "
                                           "nada foi alterado")
                                .arg(config.redacted(), QString::fromUtf8(sqlite3_errmsg(db.get())))
                                .toStdString());
}

struct Found {
    QStringList tables;
    int version = 0;
};

Found inspect(QSqlDatabase& db, const DatabaseConfig& config) {
    Found found;
    found.tables = schema::existingTables(db, config.dialect());
    found.version = schema::versionOf(db, config.dialect());
    return found;
}

// Empty when the server does not answer: it may come later.
std::optional<Found> inspect(const DatabaseConfig& config) {
    const QString name = QStringLiteral("appserver-startup-check");
    std::optional<Found> found;
    {
        QSqlDatabase db = config.addConnection(name, DatabaseConfig::Access::ReadOnly);
        if (db.open())
            found = inspect(db, config);
        else
            calllog::warning(QStringLiteral("o banco %1 não respondeu ao iniciar (%2); as chamadas respondem \"Banco "
                                            "de dados indisponível\" até que responda")
                                 .arg(config.redacted(), db.lastError().text()));
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

QString upgradeCommand(const DatabaseConfig& config) {
    return QStringLiteral("appserver --upgrade-schema --database %1").arg(config.redacted());
}

void checkVersion(const DatabaseConfig& config, int version) {
    const int current = schema::currentVersion();
    if (version < current)
        throw SchemaVersionError(
            QStringLiteral("recusado: o banco %1 tem a versão %2 do esquema e este servidor precisa da versão %3; "
                           "atualize-o com \"%4\" (no primário, com o papel dono das tabelas) e inicie de novo; "
                           "nada foi alterado")
                .arg(config.redacted())
                .arg(version)
                .arg(current)
                .arg(upgradeCommand(config))
                .toStdString());
    if (version > current)
        throw SchemaVersionError(QStringLiteral("recusado: o banco %1 tem a versão %2 do esquema, mais nova que a %3 "
                                                "deste servidor; instale a versão do servidor que a criou")
                                     .arg(config.redacted())
                                     .arg(version)
                                     .arg(current)
                                     .toStdString());
}

}  // namespace

void checkDatabaseAtStartup(const DatabaseConfig& config) {
    if (config.dialect() == SqlDialect::SQLite) {
        if (QFileInfo(config.sqlitePath()).isDir())
            throw DatabaseError(QStringLiteral("recusado: %1 é uma pasta, não um arquivo de banco de dados")
                                    .arg(config.redacted())
                                    .toStdString());
        if (!QFileInfo::exists(config.sqlitePath())) {
            calllog::warning(QStringLiteral("o banco %1 ainda não existe; as chamadas respondem \"Banco de dados "
                                            "indisponível\" até que exista (--upgrade-schema cria o esquema, "
                                            "--init-demo um banco com os dados de demonstração)")
                                 .arg(config.redacted()));
            return;
        }
        checkSqliteIsReadable(config);
    }
    const std::optional<Found> found = inspect(config);
    if (!found)
        return;
    if (found->version == 0)
        throw DatabaseError(
            QStringLiteral("recusado: o banco %1 não tem o esquema do servidor de aplicação "
                           "(faltam as tabelas %2); indique o banco certo em --database, ou crie o "
                           "esquema com \"%3\" (ou um banco de demonstração com --init-demo); "
                           "nada foi alterado")
                .arg(config.redacted(), schema::tableNames().join(QStringLiteral(", ")), upgradeCommand(config))
                .toStdString());
    checkVersion(config, found->version);
    QStringList missing;
    for (const QString& table : schema::tableNames()) {
        if (!found->tables.contains(table, Qt::CaseInsensitive))
            missing << table;
    }
    if (!missing.isEmpty())
        throw DatabaseError(QStringLiteral("recusado: o banco %1 não tem o esquema do servidor de aplicação "
                                           "(faltam as tabelas %2); indique o banco certo em --database; "
                                           "nada foi alterado")
                                .arg(config.redacted(), missing.join(QStringLiteral(", ")))
                                .toStdString());
}
