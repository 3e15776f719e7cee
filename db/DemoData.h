#pragma once

#include <QSqlDatabase>

#include "platform/core/DatabaseConfig.h"
#include "platform/core/TDateTime.h"

// A deterministic demo company: branch groups, a dozen branches, processes and
// their activities, operators, operator groups, responsibles, and two years of
// activity log ending on `today`. `scale` multiplies the log rows per day (for
// benchmarks); the rest stays the same.
struct DemoOptions {
    TDateTime today;
    int scale = 1;
    int days = 730;
};

struct DemoSummary {
    int branchGroups = 0;
    int branches = 0;
    int processes = 0;
    int activities = 0;
    int operators = 0;
    int operatorGroups = 0;
    int responsibles = 0;
    long long logRows = 0;
};

// Creates the schema and fills it in one transaction; throws DatabaseError
// (nothing is left behind then).
DemoSummary fillDemoDatabase(QSqlDatabase& db, SqlDialect dialect, const DemoOptions& options);
