#include "appserver/auth/BranchAccess.h"

#include "appserver/WorkerDatabase.h"
#include "appserver/auth/Caller.h"

bool mayReadBranch(WorkerDatabase& db, const QString& branch) {
    const AccessGrants& access = db.caller().access;
    if (access.all)
        return true;
    QVariantList values{branch};
    const QString sql =
        QStringLiteral("SELECT F.CDFILIAL FROM FILIAL F WHERE F.CDFILIAL = ?") +
        access.branchCondition(QStringLiteral("F.CDFILIAL"), QStringLiteral("F.CDGRUPFILI"), db.dialect(), values);
    bool found = false;
    db.query(sql, values, [&found](const ResultRow&) { found = true; });
    return found;
}

QString branchDeniedText(const QString& branch) { return QStringLiteral("Acesso negado à filial %1.").arg(branch); }
