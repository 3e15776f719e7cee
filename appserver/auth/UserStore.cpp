#include "appserver/auth/UserStore.h"

#include "db/Schema.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace {

QString kindCode(GrantKind kind) {
    switch (kind) {
        case GrantKind::All: return QStringLiteral("T");
        case GrantKind::Group: return QStringLiteral("G");
        case GrantKind::Branch: return QStringLiteral("F");
    }
    return {};
}

[[noreturn]] void fail(const QString& message) { throw UserStoreError(message.toStdString()); }

}  // namespace

UserStore::UserStore(const DatabaseConfig& config)
    : m_config(config),
      m_connectionName(QStringLiteral("appserver-users-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (config.dialect() == SqlDialect::SQLite && !QFileInfo(config.sqlitePath()).isFile())
        throw DatabaseError(QStringLiteral("o banco %1 não existe; indique o banco certo em --database")
                                .arg(config.redacted())
                                .toStdString());
    m_db = config.addConnection(m_connectionName, DatabaseConfig::Access::ReadWrite);
    if (!m_db.open())
        throw DatabaseError(QStringLiteral("não foi possível abrir %1: %2")
                                .arg(config.redacted(), m_db.lastError().text())
                                .toStdString());
    const QStringList tables = schema::existingTables(m_db, config.dialect());
    if (!tables.contains(QStringLiteral("FILIAL"), Qt::CaseInsensitive))
        throw DatabaseError(QStringLiteral("o banco %1 não tem o esquema do servidor de aplicação (falta a tabela "
                                           "FILIAL); indique o banco certo em --database")
                                .arg(config.redacted())
                                .toStdString());
    schema::addAccessTables(m_db, config.dialect());
}

UserStore::~UserStore() {
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
}

bool UserStore::validName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._@-]{1,64}$"));
    return pattern.match(name).hasMatch();
}

int UserStore::exec(const QString& sql, const QVariantList& values) {
    QSqlQuery query(m_db);
    query.prepare(sql);
    for (const QVariant& value : values)
        query.addBindValue(value);
    if (!query.exec())
        throw DatabaseError(
            QStringLiteral("falha no banco %1: %2").arg(m_config.redacted(), query.lastError().text()).toStdString());
    return query.numRowsAffected();
}

void UserStore::requireUser(const QString& name) {
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT 1 FROM USUARIOAPP WHERE NMUSUARIO = ?"));
    query.addBindValue(name);
    if (!query.exec() || !query.next())
        fail(QStringLiteral("usuário desconhecido: %1").arg(name));
}

void UserStore::requireCode(GrantKind kind, const QString& code) {
    if (kind == GrantKind::All)
        return;
    QSqlQuery query(m_db);
    query.prepare(kind == GrantKind::Group ? QStringLiteral("SELECT 1 FROM GRUPOFILIAL WHERE CDGRUPFILI = ?")
                                           : QStringLiteral("SELECT 1 FROM FILIAL WHERE CDFILIAL = ?"));
    query.addBindValue(code);
    if (!query.exec() || !query.next())
        fail(kind == GrantKind::Group ? QStringLiteral("o grupo de filiais %1 não existe").arg(code)
                                      : QStringLiteral("a filial %1 não existe").arg(code));
}

void UserStore::add(const QString& name, const std::string& passwordHash) {
    if (!validName(name))
        fail(QStringLiteral("nome de usuário inválido: use de 1 a 64 letras sem acento, algarismos, \".\", \"_\", "
                            "\"-\" ou \"@\""));
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT 1 FROM USUARIOAPP WHERE NMUSUARIO = ?"));
    query.addBindValue(name);
    if (query.exec() && query.next())
        fail(QStringLiteral("o usuário %1 já existe (para trocar a senha: appserver user passwd %1)").arg(name));
    exec(QStringLiteral("INSERT INTO USUARIOAPP (NMUSUARIO, DSHASHSENHA, FLATIVO) VALUES (?, ?, 'S')"),
         {name, QString::fromStdString(passwordHash)});
}

void UserStore::setPassword(const QString& name, const std::string& passwordHash) {
    requireUser(name);
    exec(QStringLiteral("UPDATE USUARIOAPP SET DSHASHSENHA = ? WHERE NMUSUARIO = ?"),
         {QString::fromStdString(passwordHash), name});
}

void UserStore::setActive(const QString& name, bool active) {
    requireUser(name);
    exec(QStringLiteral("UPDATE USUARIOAPP SET FLATIVO = ? WHERE NMUSUARIO = ?"),
         {active ? QStringLiteral("S") : QStringLiteral("N"), name});
}

void UserStore::grant(const QString& name, GrantKind kind, const QString& code) {
    requireUser(name);
    requireCode(kind, code);
    const QString storedCode = kind == GrantKind::All ? QString(QLatin1String("")) : code;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT 1 FROM ACESSOUSUARIO WHERE NMUSUARIO = ? AND TPACESSO = ? AND CDACESSO = ?"));
    query.addBindValue(name);
    query.addBindValue(kindCode(kind));
    query.addBindValue(storedCode);
    if (query.exec() && query.next())
        return;
    exec(QStringLiteral("INSERT INTO ACESSOUSUARIO (NMUSUARIO, TPACESSO, CDACESSO) VALUES (?, ?, ?)"),
         {name, kindCode(kind), storedCode});
}

void UserStore::revoke(const QString& name, GrantKind kind, const QString& code) {
    requireUser(name);
    const QString storedCode = kind == GrantKind::All ? QString(QLatin1String("")) : code;
    if (exec(QStringLiteral("DELETE FROM ACESSOUSUARIO WHERE NMUSUARIO = ? AND TPACESSO = ? AND CDACESSO = ?"),
             {name, kindCode(kind), storedCode}) == 0)
        fail(QStringLiteral("%1 não tinha esse acesso").arg(name));
}

std::vector<UserStore::User> UserStore::list() {
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("SELECT U.NMUSUARIO, U.FLATIVO, G.TPACESSO, G.CDACESSO FROM USUARIOAPP U"
                                   " LEFT JOIN ACESSOUSUARIO G ON G.NMUSUARIO = U.NMUSUARIO"
                                   " ORDER BY U.NMUSUARIO, G.TPACESSO, G.CDACESSO")))
        throw DatabaseError(
            QStringLiteral("falha no banco %1: %2").arg(m_config.redacted(), query.lastError().text()).toStdString());
    std::vector<User> users;
    while (query.next()) {
        const QString name = query.value(0).toString();
        if (users.empty() || users.back().name != name)
            users.push_back({name, query.value(1).toString() == QLatin1String("S"), {}});
        const QString kind = query.value(2).toString();
        const QString code = query.value(3).toString();
        if (kind == QLatin1String("T"))
            users.back().grants.all = true;
        else if (kind == QLatin1String("G"))
            users.back().grants.groups << code;
        else if (kind == QLatin1String("F"))
            users.back().grants.branches << code;
    }
    return users;
}
