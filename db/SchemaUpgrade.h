#pragma once

#include <QSqlDatabase>

#include "platform/core/DatabaseConfig.h"

namespace schema {

// The schema version a database has: 0 when it holds none of the schema's
// tables; the highest version its version table records; for a database made
// before that table (or by hand from schema.sql) 1 when the activity log
// lacks the activity's order, 2 without the access tables, else 3. Reads
// only; throws DatabaseError when it cannot read.
int versionOf(QSqlDatabase& db, SqlDialect dialect);

struct UpgradeResult {
    int from = 0;  // 0: the schema was created
    int to = 0;
    bool changed() const { return from != to; }
};

// Creates the schema in a database that has none, or runs the steps it lacks,
// in one transaction that holds the upgrade's lock, so that two upgrades at
// once run it once. Throws DatabaseError saying why, the database left as it
// was; also for a database newer than this build.
UpgradeResult upgrade(QSqlDatabase& db, SqlDialect dialect);

}  // namespace schema
