#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include "platform/core/DatabaseConfig.h"

// The version of the names the activity log shows: VERSAONOMES holds one
// code, which a trigger on every table of those names replaces with a new
// random one at each change. Random rather than counted, so that two
// databases (or the timelines before and after a failover) never share a
// code with different names behind it.
namespace nameversion {

// The tables whose changes move the version.
const QStringList& nameTables();

// The triggers (and PostgreSQL's trigger function) and the first row, run
// after the schema's tables exist.
QStringList statements(SqlDialect dialect);

// Adds the version (table, row and triggers) to a database of an older
// schema, inside the upgrade's transaction (a step of schema::steps()).
// Throws DatabaseError naming the statement.
void add(QSqlDatabase& db, SqlDialect dialect);

}  // namespace nameversion
