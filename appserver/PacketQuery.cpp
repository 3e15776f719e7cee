#include "appserver/PacketQuery.h"

#include "appserver/FieldTable.h"
#include "appserver/WorkerDatabase.h"

void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, const FieldTable& table,
                    wire::PacketWriter& packet) {
    table.declareFields(packet);
    db.query(sql, values, [&](const ResultRow& row) { table.writeRow(row, packet); });
}
