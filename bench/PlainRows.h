#pragma once
// Rows as a program that wants nothing but the rows would hold them: every
// cell copied out of the engine's buffer into a plain struct, through the
// server's own connection class, in this process.

#include <QString>

#include <optional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

class WorkerDatabase;

namespace bench {

struct PlainRow {
    std::vector<std::optional<double>> numbers;
    std::vector<std::optional<std::string>> texts;
};

// The activity query's rows with their names, as the server reads them.
std::vector<PlainRow> readActivities(WorkerDatabase& db, const QString& branch, const Period& period);

// The log's own columns for the branch and period, as its index reads them:
// the range scan alone.
std::vector<PlainRow> readLogRange(WorkerDatabase& db, const QString& branch, const Period& period);

}  // namespace bench
