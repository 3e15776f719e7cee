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

// The activity query as the build before the names held in memory wrote it:
// one lookup per name and row (for SQLite in covering indexes, for PostgreSQL
// as lateral subqueries kept in the log's index order).
const QString kJoinedSelect = QStringLiteral(
    "SELECT L.DTLOGATIVFILIAL, L.DTPROCESSA, A.NMATIVIDADEFILIAL, A.NMPROCESSOFILIAL, OC.NMOPERADOR, OV.NMOPERADOR,"
    " L.DSLOGATIVFILIAL, OA.NMOPERADOR, R.NMOPERADOR, R.DSGRUPOPER, L.DTCONCLUSAO, L.DTVALIDACAO, L.CDFILIAL,"
    " L.NRORDENAATIVIDADE, L.NRATIVIDADEFILIAL, L.NRRESPATIVFILIAL, L.DTATUALIZACAO");
const QString kJoinedSqlite = QStringLiteral(
    " FROM LOGATIVFILIAL L"
    " JOIN (SELECT A.NRATIVIDADEFILIAL, A.NMATIVIDADEFILIAL, A.NRPROCESSOFILIAL, P.NMPROCESSOFILIAL"
    " FROM ATIVIDADEFILIAL A JOIN PROCESSOFILIAL P ON P.NRPROCESSOFILIAL = A.NRPROCESSOFILIAL) A"
    " ON A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL"
    " JOIN (SELECT R.NRRESPATIVFILIAL, R.CDOPERADOR, R.CDGRUPOPER, RO.NMOPERADOR, RG.DSGRUPOPER"
    " FROM RESPATIVFILIAL R LEFT JOIN OPERADOR RO INDEXED BY IX_OPERADOR_NOME ON RO.CDOPERADOR = R.CDOPERADOR"
    " LEFT JOIN GRUPOPER RG INDEXED BY IX_GRUPOPER_DESCRICAO ON RG.CDGRUPOPER = R.CDGRUPOPER) R"
    " ON R.NRRESPATIVFILIAL = L.NRRESPATIVFILIAL"
    " LEFT JOIN OPERADOR OC INDEXED BY IX_OPERADOR_NOME ON OC.CDOPERADOR = L.CDOPERCONCL"
    " LEFT JOIN OPERADOR OV INDEXED BY IX_OPERADOR_NOME ON OV.CDOPERADOR = L.CDOPERVALID"
    " LEFT JOIN OPERADOR OA INDEXED BY IX_OPERADOR_NOME ON OA.CDOPERADOR = L.CDOPERATU");
const QString kJoinedPostgres = QStringLiteral(
    " FROM LOGATIVFILIAL L"
    " JOIN LATERAL (SELECT A.NMATIVIDADEFILIAL, A.NRPROCESSOFILIAL, P.NMPROCESSOFILIAL"
    " FROM ATIVIDADEFILIAL A JOIN PROCESSOFILIAL P ON P.NRPROCESSOFILIAL = A.NRPROCESSOFILIAL"
    " WHERE A.NRATIVIDADEFILIAL = L.NRATIVIDADEFILIAL OFFSET 0) A ON TRUE"
    " JOIN LATERAL (SELECT R.CDOPERADOR, R.CDGRUPOPER, RO.NMOPERADOR, RG.DSGRUPOPER"
    " FROM RESPATIVFILIAL R LEFT JOIN OPERADOR RO ON RO.CDOPERADOR = R.CDOPERADOR"
    " LEFT JOIN GRUPOPER RG ON RG.CDGRUPOPER = R.CDGRUPOPER"
    " WHERE R.NRRESPATIVFILIAL = L.NRRESPATIVFILIAL OFFSET 0) R ON TRUE"
    " LEFT JOIN LATERAL (SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = L.CDOPERCONCL OFFSET 0) OC ON TRUE"
    " LEFT JOIN LATERAL (SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = L.CDOPERVALID OFFSET 0) OV ON TRUE"
    " LEFT JOIN LATERAL (SELECT NMOPERADOR FROM OPERADOR WHERE CDOPERADOR = L.CDOPERATU OFFSET 0) OA ON TRUE");
const QString kJoinedWhere = QStringLiteral(" WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?"
                                            " ORDER BY L.DTLOGATIVFILIAL, L.NRORDENAATIVIDADE, L.NRLOGATIVFILIAL");
const bool kJoinedTexts[] = {false, false, true,  true, true,  true,  true,  true, true,
                             true,  false, false, true, false, false, false, false};

// Every row of a query into rows, each column as text or as a number.
template <size_t N>
void readColumns(WorkerDatabase& db, const QString& sql, const QString& branch, const Period& period,
                 const bool (&isText)[N], PlainRows& rows) {
    rows.clear();
    db.query(sql, {branch, std::trunc(period.first.Value), std::trunc(period.last.Value) + 1},
             [&](const ResultRow& row) {
                 ++rows.rows;
                 for (int c = 0; c < int(N); ++c) {
                     if (isText[c])
                         rows.addText(row.text(c));
                     else
                         rows.numbers.push_back(row.number(c));
                 }
             });
}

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
    readColumns(db, kLogRangeScan, branch, period, kLogTexts, rows);
}

void readJoined(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows) {
    const QString& sources = db.dialect() == SqlDialect::SQLite ? kJoinedSqlite : kJoinedPostgres;
    readColumns(db, kJoinedSelect + sources + kJoinedWhere, branch, period, kJoinedTexts, rows);
}

}  // namespace bench
