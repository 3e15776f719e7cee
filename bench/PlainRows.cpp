#include "bench/PlainRows.h"

#include "appserver/ActivityFilter.h"
#include "appserver/ActivityRows.h"
#include "appserver/FieldTable.h"
#include "appserver/WorkerDatabase.h"

#include <cmath>

namespace bench {

namespace {

ActivityFilter filterFor(const QString& branch, const Period& period) {
    const QString any = QStringLiteral("T");
    return ActivityFilter::fromArguments(
        {branch, QVariant::fromValue(period.first), QVariant::fromValue(period.last), any, any, any, any, any, any});
}

const QString kLogRangeScan = QStringLiteral(
    "SELECT L.NRLOGATIVFILIAL, L.CDFILIAL, L.NRATIVIDADEFILIAL, L.NRRESPATIVFILIAL, L.DTLOGATIVFILIAL, L.DTPROCESSA,"
    " L.DSLOGATIVFILIAL, L.CDOPERCONCL, L.DTCONCLUSAO, L.CDOPERVALID, L.DTVALIDACAO, L.CDOPERATU, L.DTATUALIZACAO,"
    " L.NRORDENAATIVIDADE FROM LOGATIVFILIAL L"
    " WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?");
// Which of the range scan's columns hold text.
const bool kLogTexts[] = {false, true, false, false, false, false, true, true, false, true, false, true, false, false};

}  // namespace

void PlainRows::addText(std::optional<std::string_view> cell) {
    if (!cell) {
        texts.push_back({});
        return;
    }
    texts.push_back({std::uint32_t(text.size()), std::uint32_t(cell->size()), false});
    text.append(*cell);
}

void PlainRows::clear() {
    rows = 0;
    numbers.clear();
    text.clear();
    texts.clear();
}

void readActivities(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows) {
    const FieldTable& table = activityFields();
    rows.clear();
    readActivityRows(db, filterFor(branch, period), [&](const ResultRow& row, const NameSource& names) {
        ++rows.rows;
        for (size_t f = 0; f < table.fields().size(); ++f) {
            const FieldTable::Field& field = table.fields()[f];
            const int column = table.columnOfField(f);
            if (field.cell == FieldTable::Cell::Name)
                rows.addText(names.name(field.name, row, column));
            else if (field.descriptor.kind == wire::FieldKind::String)
                rows.addText(row.text(column));
            else
                rows.numbers.push_back(row.number(column));
        }
    });
}

void readLogRange(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows) {
    rows.clear();
    db.query(kLogRangeScan, {branch, std::trunc(period.first.Value), std::trunc(period.last.Value) + 1},
             [&](const ResultRow& row) {
                 ++rows.rows;
                 for (int c = 0; c < int(std::size(kLogTexts)); ++c) {
                     if (kLogTexts[c])
                         rows.addText(row.text(c));
                     else
                         rows.numbers.push_back(row.number(c));
                 }
             });
}

}  // namespace bench
