#pragma once

#include <QString>
#include <QVariantList>

#include "platform/core/wire/PacketWriter.h"

class WorkerDatabase;

// Runs a query whose columns are the packet's fields, one to one and in order,
// and writes every row into the packet, each cell straight from the engine's
// buffer. Throws what WorkerDatabase::query throws.
void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, wire::PacketWriter& packet);
