#pragma once

#include <QString>
#include <QVariantList>

#include "platform/core/wire/DataPacket.h"

class QSqlQuery;
class WorkerDatabase;

// Prepares (once per worker) and runs a query with its bound values.
QSqlQuery& execBound(WorkerDatabase& db, const QString& sql, const QVariantList& values);

// One cell of a packet from a Qt SQL value: null, text or number by the field's kind.
void addCell(wire::PacketWriter& packet, wire::FieldKind kind, const QVariant& value);

// Runs a query whose columns are the packet's fields, one to one and in order,
// and writes every row into the packet. On SQLite the rows are read through
// the C API straight into the packet (the per-cell variants of Qt SQL cost
// more than the query itself on a thousand rows). Throws DatabaseUnavailable.
void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, wire::PacketWriter& packet);
