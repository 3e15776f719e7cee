#include "appserver/auth/UserLookup.h"

#include "appserver/WorkerDatabase.h"

std::optional<StoredUser> lookUpUser(WorkerDatabase& db, const QString& name) {
    std::optional<StoredUser> user;
    db.query(QStringLiteral("SELECT U.DSHASHSENHA, U.FLATIVO, G.TPACESSO, G.CDACESSO FROM USUARIOAPP U"
                            " LEFT JOIN ACESSOUSUARIO G ON G.NMUSUARIO = U.NMUSUARIO WHERE U.NMUSUARIO = ?"
                            " ORDER BY G.TPACESSO, G.CDACESSO"),
             {name}, [&user](const ResultRow& row) {
                 if (!user) {
                     user.emplace();
                     user->passwordHash = std::string(row.text(0).value_or(""));
                     user->active = row.text(1).value_or("") == "S";
                 }
                 const std::string_view kind = row.text(2).value_or("");
                 const std::string_view code = row.text(3).value_or("");
                 const QString codeText = QString::fromUtf8(code.data(), qsizetype(code.size()));
                 if (kind == "T")
                     user->grants.all = true;
                 else if (kind == "G")
                     user->grants.groups << codeText;
                 else if (kind == "F")
                     user->grants.branches << codeText;
             });
    return user;
}
