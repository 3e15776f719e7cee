#pragma once

#include <QList>
#include <QString>

#include "platform/core/ColumnStore.h"
#include "platform/core/wire/TDataPacket.h"

class TField;

namespace wire {

// Fills a store, one column per data field, from a decoded data packet. Fields
// bind to the packet's columns by name (case-insensitive); other columns are
// left out. A bound column is taken over as it is, shared with the packet,
// unless its texts must be cut to the field's size. Throws EDatabaseError
// naming the field (or the packet's fault) when it cannot load.
class PacketLoader {
public:
    PacketLoader(const QList<TField*>& dataFields, const QString& dataSetName);

    ColumnStore load(const TDataPacket& packet) const;

private:
    std::vector<const TDataPacket::Field*> bindColumns(const TDataPacket& packet) const;
    void checkRows(const TDataPacket& packet, const std::vector<const TDataPacket::Field*>& columns) const;
    [[noreturn]] void fail(const QString& fault) const;

    const QList<TField*>& m_fields;
    QString m_dataSetName;
};

}  // namespace wire
