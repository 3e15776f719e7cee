#include "appserver/ActivityNames.h"

#include "appserver/WorkerDatabase.h"

namespace {

enum RowKind { VersionRow, ActivityRow, ResponsibleRow, OperatorRow };

// One statement, so one snapshot: the version and every name behind it. Each
// row: its kind, a numeric key (activities, responsibles) and two texts.
const QString kNamesSql = QStringLiteral(
    "SELECT 0, NULL, CDVERSAO, NULL FROM VERSAONOMES"
    " UNION ALL SELECT 1, A.NRATIVIDADEFILIAL, A.NMATIVIDADEFILIAL, P.NMPROCESSOFILIAL"
    " FROM ATIVIDADEFILIAL A JOIN PROCESSOFILIAL P ON P.NRPROCESSOFILIAL = A.NRPROCESSOFILIAL"
    " UNION ALL SELECT 2, R.NRRESPATIVFILIAL, RO.NMOPERADOR, RG.DSGRUPOPER FROM RESPATIVFILIAL R"
    " LEFT JOIN OPERADOR RO ON RO.CDOPERADOR = R.CDOPERADOR LEFT JOIN GRUPOPER RG ON RG.CDGRUPOPER = R.CDGRUPOPER"
    " UNION ALL SELECT 3, NULL, CDOPERADOR, NMOPERADOR FROM OPERADOR");

std::optional<std::string> ownText(const ResultRow& row, int column) {
    if (const std::optional<std::string_view> text = row.text(column))
        return std::string(*text);
    return std::nullopt;
}

std::optional<long long> key(const ResultRow& row, int column) {
    if (const std::optional<double> number = row.number(column))
        return static_cast<long long>(*number);
    return std::nullopt;
}

}  // namespace

ActivityNames ActivityNames::load(WorkerDatabase& db) {
    ActivityNames names;
    bool versioned = false;
    db.query(kNamesSql, {}, [&](const ResultRow& row) {
        switch (int(row.number(0).value_or(-1))) {
            case VersionRow:
                names.m_version = ownText(row, 2).value_or(std::string());
                versioned = true;
                break;
            case ActivityRow:
                names.m_activities[*key(row, 1)] = {ownText(row, 2).value_or(std::string()),
                                                    ownText(row, 3).value_or(std::string())};
                break;
            case ResponsibleRow: names.m_responsibles[*key(row, 1)] = {ownText(row, 2), ownText(row, 3)}; break;
            case OperatorRow:
                names.m_operators.emplace(ownText(row, 2).value_or(std::string()),
                                          ownText(row, 3).value_or(std::string()));
                break;
        }
    });
    if (!versioned)
        throw DatabaseCallError("a versão dos nomes está vazia no banco de dados");
    return names;
}

bool ActivityNames::RowNames::find(const ResultRow& row, int activityColumn, int responsibleColumn) {
    const std::optional<long long> activity = key(row, activityColumn);
    const std::optional<long long> responsible = key(row, responsibleColumn);
    if (!activity || !responsible)
        return false;
    const auto foundActivity = m_names.m_activities.find(*activity);
    const auto foundResponsible = m_names.m_responsibles.find(*responsible);
    if (foundActivity == m_names.m_activities.end() || foundResponsible == m_names.m_responsibles.end())
        return false;
    m_activity = &foundActivity->second;
    m_responsible = &foundResponsible->second;
    return true;
}

std::optional<std::string_view> ActivityNames::RowNames::name(int which, const ResultRow& row, int column) const {
    switch (which) {
        case Activity: return m_activity->activity;
        case Process: return m_activity->process;
        case ResponsibleOperator: return m_responsible->operatorName;
        case ResponsibleGroup: return m_responsible->groupName;
        case Operator: break;
    }
    const std::optional<std::string_view> code = row.text(column);
    if (!code)
        return std::nullopt;
    const auto found = m_names.m_operators.find(*code);
    return found == m_names.m_operators.end() ? std::nullopt : std::optional<std::string_view>(found->second);
}
