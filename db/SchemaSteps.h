#pragma once

#include <QSqlDatabase>

#include <vector>

#include "platform/core/DatabaseConfig.h"

namespace schema {

// One change of the schema since the first build that had one: the version it
// brings a database to, what it does (the upgrade logs it), and how. The
// upgrade runs the steps a database lacks in order, in one transaction; a step
// throws DatabaseError saying why it cannot be made. A new table or column is
// a new step at the end of the list (and in schema.sql, for new databases).
struct Step {
    int version;
    const char* description;
    void (*apply)(QSqlDatabase& db, SqlDialect dialect);
};

const std::vector<Step>& steps();

// The version this build serves: the last step's.
int currentVersion();

}  // namespace schema
