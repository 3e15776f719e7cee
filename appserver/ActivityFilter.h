#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>
#include <vector>

#include "appserver/FieldTable.h"
#include "platform/core/DatabaseConfig.h"

// The criteria of GetAtividades, read from its nine arguments and checked.
// A missing list (std::nullopt) means "T": every value passes.
struct ActivityFilter {
    enum class Situation { Any, Yes, No };

    QString branch;
    double firstDay = 0;  // period start, 00:00 of dtDataIni's day
    double endDay = 0;    // period end, exclusive: 00:00 of the day after dtDataFin
    std::optional<std::vector<double>> processes;
    Situation concluded = Situation::Any;
    Situation validated = Situation::Any;
    std::optional<QStringList> concluders;
    std::optional<QStringList> validators;
    // A responsible list in force splits into operator and group codes.
    bool responsibleList = false;
    QStringList responsibleOperators;
    QStringList responsibleGroups;

    // Throws RpcFault (invalid params) naming the argument at fault.
    static ActivityFilter fromArguments(const std::vector<QVariant>& args);
};

struct BoundSql {
    QString sql;
    QVariantList values;
};

// The fields of the activity packet, over the sources of activitySql.
const FieldTable& activityFields();

// The query of the activity packet: activityFields' SELECT list, then the
// version of the names (the column after them), every value bound; rows
// ordered by date, activity order and log number, as the log's index gives them.
BoundSql activitySql(const ActivityFilter& filter, SqlDialect dialect);

// Parses one selection-string argument; throws RpcFault naming it.
std::optional<QStringList> selectionArgument(const QString& method, int position, const char* name,
                                             const QVariant& value);
