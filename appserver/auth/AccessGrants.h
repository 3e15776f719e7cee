#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <boost/json/value.hpp>

#include "platform/core/DatabaseConfig.h"

// What branches one user may read: every branch, the branches of some branch
// groups, and single branches. No grant at all reads nothing. The conditions
// go into the methods' queries with every code bound, never as SQL text.
struct AccessGrants {
    bool all = false;
    QStringList groups;    // CDGRUPFILI codes
    QStringList branches;  // CDFILIAL codes

    static AccessGrants everything() { return {true, {}, {}}; }

    // " AND (...)" limiting rows to granted branches, given the columns that
    // hold the branch code and its group code; empty for every branch.
    QString branchCondition(const QString& branchColumn, const QString& groupColumn, SqlDialect dialect,
                            QVariantList& values) const;
    // " AND (...)" limiting branch groups to those granted or holding a
    // granted branch; empty for every branch.
    QString groupCondition(const QString& groupColumn, SqlDialect dialect, QVariantList& values) const;

    // "todas as filiais", "grupos SUL; filiais 0001" or "nenhuma filial".
    QString describe() const;

    // The form tokens carry: {"all": true} or {"groups": [...], "branches": [...]}.
    boost::json::value toJson() const;
    // Throws std::invalid_argument when the value has not that form.
    static AccessGrants fromJson(const boost::json::value& value);

    bool operator==(const AccessGrants&) const = default;
};
