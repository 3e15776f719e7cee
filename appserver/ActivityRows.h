#pragma once

#include <functional>

struct ActivityFilter;
class NameSource;
class ResultRow;
class WorkerDatabase;
namespace wire {
class PacketWriter;
}

// Hands every row of the filter's activity query to onRow with the names of
// its keys (for activityFields' Cell::Name fields): the names held in memory
// for the version the rows' own statement read (ActivityNameCache). A version
// not held is read (in one statement) and the rows are read again, before any
// row is handed over. Rows whose activity or responsible is gone are left
// out, as joining those tables would. Throws what WorkerDatabase::query
// throws, and DatabaseCallError when the names kept changing between reads.
void readActivityRows(WorkerDatabase& db, const ActivityFilter& filter,
                      const std::function<void(const ResultRow& row, const NameSource& names)>& onRow);

// The activity packet of the filter: its fields, then those rows.
void writeActivityRows(WorkerDatabase& db, const ActivityFilter& filter, wire::PacketWriter& packet);
