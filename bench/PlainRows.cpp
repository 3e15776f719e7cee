#include "bench/PlainRows.h"

#include "appserver/ActivityFilter.h"
#include "appserver/ActivityNames.h"
#include "appserver/ActivityRows.h"
#include "appserver/WorkerDatabase.h"

#include <cmath>

namespace bench {

namespace {

ActivityFilter filterFor(const QString& branch, const Period& period) {
    const QString any = QStringLiteral("T");
    return ActivityFilter::fromArguments(
        {branch, QVariant::fromValue(period.first), QVariant::fromValue(period.last), any, any, any, any, any, any});
}

std::optional<std::string> copied(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(std::in_place, *text) : std::nullopt;
}

const QString kLogRangeScan = QStringLiteral(
    "SELECT L.NRLOGATIVFILIAL, L.CDFILIAL, L.NRATIVIDADEFILIAL, L.NRRESPATIVFILIAL, L.DTLOGATIVFILIAL, L.DTPROCESSA,"
    " L.DSLOGATIVFILIAL, L.CDOPERCONCL, L.DTCONCLUSAO, L.CDOPERVALID, L.DTVALIDACAO, L.CDOPERATU, L.DTATUALIZACAO,"
    " L.NRORDENAATIVIDADE FROM LOGATIVFILIAL L"
    " WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?");
// Which of the range scan's columns hold text.
const bool kLogTexts[] = {false, true, false, false, false, false, true, true, false, true, false, true, false, false};

}  // namespace

std::vector<PlainRow> readActivities(WorkerDatabase& db, const QString& branch, const Period& period) {
    const FieldTable& table = activityFields();
    std::vector<PlainRow> rows;
    readActivityRows(db, filterFor(branch, period), [&](const ResultRow& row, const ActivityNames& names) {
        PlainRow& plain = rows.emplace_back();
        for (size_t f = 0; f < table.fields().size(); ++f) {
            const FieldTable::Field& field = table.fields()[f];
            const int column = table.columnOfField(f);
            if (field.cell == FieldTable::Cell::Name)
                plain.texts.push_back(copied(names.name(field.name, row, column)));
            else if (field.descriptor.kind == wire::FieldKind::String)
                plain.texts.push_back(copied(row.text(column)));
            else
                plain.numbers.push_back(row.number(column));
        }
    });
    return rows;
}

std::vector<PlainRow> readLogRange(WorkerDatabase& db, const QString& branch, const Period& period) {
    std::vector<PlainRow> rows;
    db.query(kLogRangeScan, {branch, std::trunc(period.first.Value), std::trunc(period.last.Value) + 1},
             [&](const ResultRow& row) {
                 PlainRow& plain = rows.emplace_back();
                 for (int c = 0; c < int(std::size(kLogTexts)); ++c) {
                     if (kLogTexts[c])
                         plain.texts.push_back(copied(row.text(c)));
                     else
                         plain.numbers.push_back(row.number(c));
                 }
             });
    return rows;
}

}  // namespace bench
