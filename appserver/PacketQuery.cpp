/*
 * Streams query rows into a packet from inside the row handler, choosing for each cell between
 * string, exact decimal text, double and null.
 */
#include "appserver/PacketQuery.h"

#include "appserver/WorkerDatabase.h"

using wire::FieldKind;
using wire::PacketWriter;

void writeQueryRows(WorkerDatabase& db, const QString& sql, const QVariantList& values, PacketWriter& packet) {
    const auto& fields = packet.fields();
    db.query(sql, values, [&](const ResultRow& row) {
        packet.beginRow();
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
                // Reached when the exact text is empty or addDecimalText turns it down; the value
                // then goes through a double.
                packet.addNumber(*number);
            } else {
                // A null number ends here: no exact text, and number() gives nullopt.
                packet.addNull();
            }
        }
        packet.endRow();
    });
}
