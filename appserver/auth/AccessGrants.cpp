#include "appserver/auth/AccessGrants.h"

#include "appserver/SqlList.h"

#include <boost/json.hpp>

#include <stdexcept>

namespace json = boost::json;

namespace {

// " AND (a OR b ...)"; no alternative at all reads nothing.
QString anyOf(const QStringList& alternatives) {
    if (alternatives.isEmpty())
        return QStringLiteral(" AND 1 = 0");
    return QStringLiteral(" AND (") + alternatives.join(QStringLiteral(" OR ")) + ')';
}

}  // namespace

QString AccessGrants::branchCondition(const QString& branchColumn, const QString& groupColumn, SqlDialect dialect,
                                      QVariantList& values) const {
    if (all)
        return {};
    QStringList alternatives;
    if (!branches.isEmpty()) {
        alternatives << sqllist::textCondition(branchColumn, dialect);
        values << sqllist::textsAsJson(branches);
    }
    if (!groups.isEmpty()) {
        alternatives << sqllist::textCondition(groupColumn, dialect);
        values << sqllist::textsAsJson(groups);
    }
    return anyOf(alternatives);
}

QString AccessGrants::groupCondition(const QString& groupColumn, SqlDialect dialect, QVariantList& values) const {
    if (all)
        return {};
    QStringList alternatives;
    if (!groups.isEmpty()) {
        alternatives << sqllist::textCondition(groupColumn, dialect);
        values << sqllist::textsAsJson(groups);
    }
    if (!branches.isEmpty()) {
        alternatives << QStringLiteral("%1 IN (SELECT GF.CDGRUPFILI FROM FILIAL GF WHERE %2)")
                            .arg(groupColumn, sqllist::textCondition(QStringLiteral("GF.CDFILIAL"), dialect));
        values << sqllist::textsAsJson(branches);
    }
    return anyOf(alternatives);
}

QString AccessGrants::describe() const {
    if (all)
        return QStringLiteral("todas as filiais");
    QStringList parts;
    if (!groups.isEmpty())
        parts << QStringLiteral("grupos %1").arg(groups.join(QStringLiteral(", ")));
    if (!branches.isEmpty())
        parts << QStringLiteral("filiais %1").arg(branches.join(QStringLiteral(", ")));
    return parts.isEmpty() ? QStringLiteral("nenhuma filial") : parts.join(QStringLiteral("; "));
}

namespace {

json::array codesOf(const QStringList& codes) {
    json::array array;
    for (const QString& code : codes)
        array.emplace_back(code.toStdString());
    return array;
}

QStringList codesFrom(const json::object& object, const char* key) {
    QStringList codes;
    const json::value* list = object.if_contains(key);
    if (!list)
        return codes;
    if (!list->is_array())
        throw std::invalid_argument(std::string("acessos: ") + key + " deve ser uma lista");
    for (const json::value& code : list->get_array()) {
        if (!code.is_string())
            throw std::invalid_argument(std::string("acessos: ") + key + " deve conter textos");
        codes << QString::fromUtf8(code.get_string().data(), qsizetype(code.get_string().size()));
    }
    return codes;
}

}  // namespace

json::value AccessGrants::toJson() const {
    if (all)
        return json::object{{"all", true}};
    return json::object{{"groups", codesOf(groups)}, {"branches", codesOf(branches)}};
}

AccessGrants AccessGrants::fromJson(const json::value& value) {
    const json::object* object = value.if_object();
    if (!object)
        throw std::invalid_argument("acessos: esperava um objeto");
    AccessGrants grants;
    if (const json::value* all = object->if_contains("all"))
        grants.all = all->is_bool() && all->get_bool();
    grants.groups = codesFrom(*object, "groups");
    grants.branches = codesFrom(*object, "branches");
    return grants;
}
