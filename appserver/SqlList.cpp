/*
 * Builds the two halves of a key-list filter: an SQL condition with one "?" and the JSON array
 * text to bind to it. Pair textCondition() with textsAsJson() and numberCondition() with
 * numbersAsJson(). An empty list becomes "[]", which unpacks to no rows, so the condition matches
 * nothing.
 */
#include "appserver/SqlList.h"

#include "platform/core/wire/RpcValue.h"

#include <boost/json.hpp>

namespace sqllist {

// column is inserted into the SQL as written; only the keys are bound.
QString textCondition(const QString& column, SqlDialect dialect) {
    return dialect == SqlDialect::SQLite
               ? QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(column)
               : QStringLiteral("%1 IN (SELECT json_array_elements_text(CAST(? AS json)))").arg(column);
}

QString numberCondition(const QString& column, SqlDialect dialect) {
    // PostgreSQL unpacks the elements as text, hence the cast back to numbers; SQLite's
    // json_each() already yields them as numbers.
    return dialect == SqlDialect::SQLite
               ? QStringLiteral("%1 IN (SELECT value FROM json_each(?))").arg(column)
               : QStringLiteral("%1 IN (SELECT CAST(json_array_elements_text(CAST(? AS json)) AS DOUBLE PRECISION))")
                     .arg(column);
}

QString textsAsJson(const QStringList& keys) {
    boost::json::array array;
    array.reserve(size_t(keys.size()));
    for (const QString& key : keys)
        array.emplace_back(wire::toJsonString(key));
    return QString::fromStdString(boost::json::serialize(array));
}

QString numbersAsJson(const std::vector<double>& keys) {
    boost::json::array array(keys.begin(), keys.end());
    return QString::fromStdString(boost::json::serialize(array));
}

}  // namespace sqllist
