#include "appserver/ActivityFilter.h"

#include "appserver/ActivityNames.h"

#include "appserver/QuotedValue.h"
#include "appserver/RpcFault.h"
#include "appserver/SqlList.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/SelectionString.h"

#include <QLocale>

#include <cmath>

using wire::RpcErrorCode::InvalidParams;

namespace {

// Positions count from 1 as the client sees them, while the argument vector counts from 0:
// args.at(3) is reported as argument 4.
QString argumentText(const QString& method, int position, const char* name) {
    return QStringLiteral("Parâmetros inválidos em %1: o argumento %2 (%3)")
        .arg(method)
        .arg(position)
        .arg(QLatin1String(name));
}

[[noreturn]] void invalidArgument(const QString& method, int position, const char* name, const QString& what) {
    throw RpcFault(InvalidParams, argumentText(method, position, name) + QStringLiteral(": ") + what);
}

// The client sees a short prefix of the key; the log only what is wrong with it.
[[noreturn]] void invalidKey(const QString& method, int position, const char* name, const QString& key,
                             const QString& problem) {
    const QString where = argumentText(method, position, name);
    throw RpcFault(InvalidParams, QStringLiteral("%1: a chave %2 %3").arg(where, quotedValue(key), problem),
                   QStringLiteral("%1: uma chave %2").arg(where, problem));
}

const QString kMethod = QStringLiteral("GetAtividades");

ActivityFilter::Situation situation(const QVariant& value, int position, const char* name) {
    const QString code = value.toString();
    if (code == QLatin1String("T"))
        return ActivityFilter::Situation::Any;
    if (code == QLatin1String("S"))
        return ActivityFilter::Situation::Yes;
    if (code == QLatin1String("N"))
        return ActivityFilter::Situation::No;
    // The match is exact and there is no default, so an empty or null value ends here too, as does
    // a lower-case "t".
    invalidArgument(kMethod, position, name, QStringLiteral("situação deve ser \"T\", \"S\" ou \"N\""));
}

// Order and duplicates are kept, and a single bad key rejects the whole list instead of being
// skipped.
std::vector<double> processNumbers(const QStringList& keys) {
    std::vector<double> numbers;
    numbers.reserve(size_t(keys.size()));
    for (const QString& key : keys) {
        bool ok = false;
        // The C locale fixes the decimal separator as a point, whatever the locale of the server
        // machine: "12.5" reads the same everywhere.
        const double number = QLocale::c().toDouble(key, &ok);
        // Text such as "nan" or "inf" can convert successfully, so ok alone would let a value
        // through that is no process number.
        if (!ok || !std::isfinite(number))
            invalidKey(kMethod, 4, "stProcesso", key, QStringLiteral("não é um número de processo"));
        numbers.push_back(number);
    }
    return numbers;
}

// The first letter of a key picks the list and is cut off: "O12" adds "12" to the operators, "G3"
// adds "3" to the groups. The prefix is case-sensitive, and any other start is a fault.
void splitResponsibles(const QStringList& keys, ActivityFilter& filter) {
    filter.responsibleList = true;
    for (const QString& key : keys) {
        if (key.startsWith('O'))
            filter.responsibleOperators.append(key.mid(1));
        else if (key.startsWith('G'))
            filter.responsibleGroups.append(key.mid(1));
        else
            invalidKey(kMethod, 9, "stResponsavel", key, QStringLiteral("deve começar por O (operador) ou G (grupo)"));
    }
}

// The day an automation date falls on; its fraction (time of day) is dropped.
double dayOf(const QVariant& value) { return std::trunc(value.value<TDateTime>().Value); }

}  // namespace

// Tells the two empty results of parseSelection apart: no list and no error text means no
// restriction and is returned as it is, while no list with an error text becomes a fault. A key
// holding a NUL is named by its place in the list, counted from 1, and not by its content.
std::optional<QStringList> selectionArgument(const QString& method, int position, const char* name,
                                             const QVariant& value) {
    QString error;
    std::optional<QStringList> keys = wire::parseSelection(value.toString(), &error);
    if (!keys && !error.isEmpty())
        invalidArgument(method, position, name, error);
    // Neither engine compares a NUL literally: SQLite stops comparing at it, PostgreSQL text cannot hold one.
    for (qsizetype i = 0; keys && i < keys->size(); ++i)
        if (keys->at(i).contains(QChar(0)))
            invalidArgument(method, position, name,
                            QStringLiteral("a chave %1 contém o caractere NUL (\\u0000), que não é aceito").arg(i + 1));
    return keys;
}

// The caller has to pass at least nine values: at() throws std::out_of_range for a missing one,
// not an RpcFault. Arguments are checked from left to right, so with several bad ones the client
// hears of the first that fails.
ActivityFilter ActivityFilter::fromArguments(const std::vector<QVariant>& args) {
    ActivityFilter filter;
    filter.branch = args.at(0).toString();
    filter.firstDay = dayOf(args.at(1));
    // The extra day makes the last day count in full under the query's "<" test: an end value of
    // 45292.75 is cut to 45292 and stored as 45293. A last day before the first is not refused;
    // the range is then empty and no row matches.
    filter.endDay = dayOf(args.at(2)) + 1;
    if (auto keys = selectionArgument(kMethod, 4, "stProcesso", args.at(3)))
        filter.processes = processNumbers(*keys);
    filter.concluded = situation(args.at(4), 5, "stConcluida");
    filter.validated = situation(args.at(5), 6, "stValidada");
    filter.concluders = selectionArgument(kMethod, 7, "stOperConcl", args.at(6));
    filter.validators = selectionArgument(kMethod, 8, "stOperValid", args.at(7));
    if (auto keys = selectionArgument(kMethod, 9, "stResponsavel", args.at(8)))
        splitResponsibles(*keys, filter);
    return filter;
}

namespace {

// The column name is pasted into the SQL, so it must be a constant of the code and never request
// text. The result starts with " AND", which needs a condition before it, and holds no
// placeholder, so nothing is bound for it.
QString situationCondition(ActivityFilter::Situation situation, const char* column) {
    switch (situation) {
        case ActivityFilter::Situation::Any: return {};
        case ActivityFilter::Situation::Yes: return QStringLiteral(" AND L.%1 IS NOT NULL").arg(QLatin1String(column));
        case ActivityFilter::Situation::No: return QStringLiteral(" AND L.%1 IS NULL").arg(QLatin1String(column));
    }
    // Reached only by a value outside the three enumerators, which then adds no condition.
    return {};
}

}  // namespace

const FieldTable& activityFields() {
    using wire::FieldKind;
    using Cell = FieldTable::Cell;
    static const FieldTable table{
        {QStringLiteral("L.DTLOGATIVFILIAL"), {"DTLOGATIVFILIAL", FieldKind::DateTime}},
        {QStringLiteral("L.DTPROCESSA"), {"DTPROCESSA", FieldKind::DateTime}},
        {QStringLiteral("L.NRATIVIDADEFILIAL"),
         {"NMATIVIDADEFILIAL", FieldKind::String, 100},
         Cell::Name,
         ActivityNames::Activity},
        {QStringLiteral("L.NRATIVIDADEFILIAL"),
         {"NMPROCESSOFILIAL", FieldKind::String, 100},
         Cell::Name,
         ActivityNames::Process},
        {QStringLiteral("L.CDOPERCONCL"), {"NMOPERCONCL", FieldKind::String, 40}, Cell::Name, ActivityNames::Operator},
        {QStringLiteral("L.CDOPERVALID"), {"NMOPERVALID", FieldKind::String, 40}, Cell::Name, ActivityNames::Operator},
        {QStringLiteral("L.DSLOGATIVFILIAL"), {"DSLOGATIVFILIAL", FieldKind::String, 4000}},
        {QStringLiteral("L.CDOPERATU"), {"NMOPERATU", FieldKind::String, 40}, Cell::Name, ActivityNames::Operator},
        {QStringLiteral("L.NRRESPATIVFILIAL"),
         {"NMOPERADOR", FieldKind::String, 40},
         Cell::Name,
         ActivityNames::ResponsibleOperator},
        {QStringLiteral("L.NRRESPATIVFILIAL"),
         {"DSGRUPOPER", FieldKind::String, 30},
         Cell::Name,
         ActivityNames::ResponsibleGroup},
        {QStringLiteral("L.DTCONCLUSAO"), {"DTCONCLUSAO", FieldKind::DateTime}},
        {QStringLiteral("L.DTVALIDACAO"), {"DTVALIDACAO", FieldKind::DateTime}},
        {QStringLiteral("L.CDFILIAL"), {"CDFILIAL", FieldKind::String, 4}},
        {QStringLiteral("L.NRORDENAATIVIDADE"), {"NRORDENAATIVIDADE", FieldKind::Float}},
        {QStringLiteral("L.NRATIVIDADEFILIAL"), {"NRATIVIDADEFILIAL", FieldKind::Float}},
        {QStringLiteral("L.NRRESPATIVFILIAL"), {"NRRESPATIVFILIAL", FieldKind::Float}},
        {QStringLiteral("L.DTATUALIZACAO"), {"DTATUALIZACAO", FieldKind::DateTime}},
    };
    return table;
}

// Both engines read the log alone by its index on (branch, date, activity
// order, entry), which gives the rows in their order: no engine sorts them.
// The names come from memory (ActivityNames); the statement reads the
// version of the names once, in its own snapshot, as its last column. Lists
// on the activity's process or on the responsible are subqueries on the
// tables of the keys, which no row joins.
BoundSql activitySql(const ActivityFilter& filter, SqlDialect dialect) {
    BoundSql bound;
    QString sql = activityFields().select() +
                  QStringLiteral(", (SELECT CDVERSAO FROM VERSAONOMES) FROM LOGATIVFILIAL L"
                                 " WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?");
    bound.values = {filter.branch, filter.firstDay, filter.endDay};
    if (filter.processes) {
        sql += QStringLiteral(" AND L.NRATIVIDADEFILIAL IN (SELECT A.NRATIVIDADEFILIAL FROM ATIVIDADEFILIAL A WHERE ") +
               sqllist::numberCondition(QStringLiteral("A.NRPROCESSOFILIAL"), dialect) + ')';
        bound.values.append(sqllist::numbersAsJson(*filter.processes));
    }
    sql += situationCondition(filter.concluded, "DTCONCLUSAO");
    sql += situationCondition(filter.validated, "DTVALIDACAO");
    if (filter.concluders) {
        sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("L.CDOPERCONCL"), dialect);
        bound.values.append(sqllist::textsAsJson(*filter.concluders));
    }
    if (filter.validators) {
        sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("L.CDOPERVALID"), dialect);
        bound.values.append(sqllist::textsAsJson(*filter.validators));
    }
    if (filter.responsibleList) {
        QStringList alternatives;
        if (!filter.responsibleOperators.isEmpty()) {
            alternatives.append(sqllist::textCondition(QStringLiteral("R.CDOPERADOR"), dialect));
            bound.values.append(sqllist::textsAsJson(filter.responsibleOperators));
        }
        if (!filter.responsibleGroups.isEmpty()) {
            alternatives.append(sqllist::textCondition(QStringLiteral("R.CDGRUPOPER"), dialect));
            bound.values.append(sqllist::textsAsJson(filter.responsibleGroups));
        }
        sql += QStringLiteral(" AND L.NRRESPATIVFILIAL IN (SELECT R.NRRESPATIVFILIAL FROM RESPATIVFILIAL R WHERE ") +
               alternatives.join(QStringLiteral(" OR ")) + ')';
    }
    sql += QStringLiteral(" ORDER BY L.DTLOGATIVFILIAL, L.NRORDENAATIVIDADE, L.NRLOGATIVFILIAL");
    bound.sql = sql;
    return bound;
}
