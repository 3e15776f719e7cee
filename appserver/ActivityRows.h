#pragma once

struct ActivityFilter;
class WorkerDatabase;
namespace wire {
class PacketWriter;
}

// Writes the activity packet of the filter: its fields, then the log's rows
// with the names of their keys taken from the names held in memory for the
// version the rows' own statement read (ActivityNameCache). A version not held
// is read (in one statement) and the rows are read again, before any row is
// written. Throws what WorkerDatabase::query throws, and DatabaseCallError
// when the names kept changing between reads.
void writeActivityRows(WorkerDatabase& db, const ActivityFilter& filter, wire::PacketWriter& packet);
