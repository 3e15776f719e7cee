#include "appserver/PacketQuery.h"

#include "appserver/WorkerDatabase.h"

#include <algorithm>

using wire::FieldKind;
using wire::PacketWriter;

namespace {

// Room for the whole packet once its first row shows what a row takes, with a
// margin for longer rows: the text grows in one allocation instead of by
// doubling. Never more than a bound at once, whatever a huge result promises.
constexpr double kRowSizeMargin = 1.25;
constexpr size_t kMaxReserve = 16 << 20;

void reserveForRows(PacketWriter& packet, size_t firstRowStart, size_t rows) {
    const size_t rowSize = packet.textSize() - firstRowStart + 2;  // with its "[" and ","
    const double estimate = double(rowSize) * double(rows - 1) * kRowSizeMargin;
    packet.reserve(packet.textSize() + size_t(std::min(estimate, double(kMaxReserve))));
}

}  // namespace

void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, PacketWriter& packet) {
    const auto& fields = packet.fields();
    db.query(sql, values, [&](const ResultRow& row) {
        packet.beginRow();
        const size_t rowStart = packet.textSize();  // after the descriptors, which come with the first row
        for (int c = 0; c < int(fields.size()); ++c) {
            if (fields[size_t(c)].kind == FieldKind::String) {
                if (const std::optional<std::string_view> text = row.text(c))
                    packet.addString(*text);
                else
                    packet.addNull();
            } else if (const std::string_view exact = row.exactNumberText(c);
                       !exact.empty() && packet.addDecimalText(exact)) {
                // Written as the database printed it.
            } else if (const std::optional<double> number = row.number(c)) {
                packet.addNumber(*number);
            } else {
                packet.addNull();
            }
        }
        packet.endRow();
        if (packet.rowCount() == 1 && row.resultRows() > 1)
            reserveForRows(packet, rowStart, row.resultRows());
    });
}
