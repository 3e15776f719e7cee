#pragma once

#include <QString>
#include <QVariantList>

class FieldTable;
class WorkerDatabase;
namespace wire {
class PacketWriter;
}

// Declares the table's fields in the packet, runs a query whose SELECT list
// is the table's (FieldTable::select) and writes every row into the packet,
// each cell straight from the engine's buffer. Throws what
// WorkerDatabase::query throws.
void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, const FieldTable& table,
                    wire::PacketWriter& packet);
