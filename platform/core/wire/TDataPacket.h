#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

#include <memory>
#include <string>
#include <vector>

#include "platform/core/Column.h"

namespace wire {

// A data packet {"fields": [...], "rows": [[...], ...]} decoded straight into
// columns, one per descriptor, in packet order. A dataset's SetData binds its
// fields to these columns by name and takes them over without copying a cell
// (PacketLoader). What was wrong with the packet is kept, not thrown: only
// the dataset that loads it knows which columns it needs and whose name to
// give in the error.
class TDataPacket {
public:
    struct Field {
        std::string name;                // empty when the descriptor gave none
        std::string type;                // as written: "string", "datetime", "float" or anything else
        std::shared_ptr<Column> column;  // null for a type the platform does not hold
        int firstBadRow = 0;             // 1-based row of the first cell not of the field's kind; 0 = none
    };

    const std::vector<Field>& fields() const { return m_fields; }
    int rowCount() const { return m_rowCount; }

    // A fault of the packet as a whole (no "fields" list, a member twice, ...);
    // empty when there is none.
    const QString& packetFault() const { return m_packetFault; }
    // The first row that is not a list (1-based, 0 = none) and what is wrong
    // with it. Rows after it were not read.
    int badRow() const { return m_badRow; }
    const QString& badRowFault() const { return m_badRowFault; }

private:
    friend class PacketDecoder;

    std::vector<Field> m_fields;
    int m_rowCount = 0;
    QString m_packetFault;
    int m_badRow = 0;
    QString m_badRowFault;
};

}  // namespace wire

// A packet travels inside an OleVariant as a shared, read-only reference.
using DataPacketRef = std::shared_ptr<const wire::TDataPacket>;
Q_DECLARE_METATYPE(DataPacketRef)

inline const wire::TDataPacket* packetOf(const QVariant& value) {
    return value.metaType() == QMetaType::fromType<DataPacketRef>()
               ? static_cast<const DataPacketRef*>(value.constData())->get()
               : nullptr;
}
inline QVariant toOleVariant(DataPacketRef packet) { return QVariant::fromValue(std::move(packet)); }
