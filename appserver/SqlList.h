#pragma once

#include <QString>
#include <QStringList>

#include <vector>

#include "platform/core/DatabaseConfig.h"

// A list of keys travels to the database as one bound JSON text that the query
// unpacks, so a list of any length is one parameter and no key ever becomes SQL.
namespace sqllist {

// "column IN (<unpack one bound parameter>)" for text keys.
QString textCondition(const QString& column, SqlDialect dialect);
// The same for numeric keys.
QString numberCondition(const QString& column, SqlDialect dialect);

QString textsAsJson(const QStringList& keys);
QString numbersAsJson(const std::vector<double>& keys);

}  // namespace sqllist
