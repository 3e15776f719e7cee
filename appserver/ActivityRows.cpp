#include "appserver/ActivityRows.h"

#include "appserver/ActivityFilter.h"
#include "appserver/ActivityNameCache.h"
#include "appserver/WorkerDatabase.h"
#include "platform/core/wire/PacketWriter.h"

namespace {

// The statement read a version whose names this process does not hold.
struct NamesNotHeld {};

// Reads of the names before the call gives up: each one follows a change of
// the names between the read of the names and the read of the rows.
constexpr int kNameReads = 3;

}  // namespace

void readActivityRows(WorkerDatabase& db, const ActivityFilter& filter,
                      const std::function<void(const ResultRow& row, const NameSource& names)>& onRow) {
    const FieldTable& table = activityFields();
    const BoundSql bound = activitySql(filter, db.dialect());
    const int versionColumn = table.columnCount();
    const int activityColumn = table.columnOf(QStringLiteral("L.NRATIVIDADEFILIAL"));
    const int responsibleColumn = table.columnOf(QStringLiteral("L.NRRESPATIVFILIAL"));
    ActivityNameCache& cache = ActivityNameCache::instance();
    for (int reads = 0;; ++reads) {
        try {
            std::shared_ptr<const ActivityNames> names;
            std::optional<ActivityNames::RowNames> rowNames;
            db.query(bound.sql, bound.values, [&](const ResultRow& row) {
                if (!names) {
                    const std::string_view version = row.text(versionColumn).value_or(std::string_view());
                    names = cache.find(version);
                    if (!names)
                        throw NamesNotHeld{};
                    rowNames.emplace(*names);
                }
                if (rowNames->find(row, activityColumn, responsibleColumn))
                    onRow(row, *rowNames);
            });
            return;
        } catch (const NamesNotHeld&) {
            if (reads == kNameReads)
                throw DatabaseCallError("os nomes das atividades mudaram durante a consulta; tente de novo");
            cache.keep(ActivityNames::load(db));
        }
    }
}

void writeActivityRows(WorkerDatabase& db, const ActivityFilter& filter, wire::PacketWriter& packet) {
    const FieldTable& table = activityFields();
    table.declareFields(packet);
    readActivityRows(db, filter,
                     [&](const ResultRow& row, const NameSource& names) { table.writeRow(row, packet, &names); });
}
