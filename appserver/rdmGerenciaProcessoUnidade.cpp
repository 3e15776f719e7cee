#include "appserver/rdmGerenciaProcessoUnidade.h"

#include "appserver/ActivityFilter.h"
#include "appserver/ActivityRows.h"
#include "appserver/FieldTable.h"
#include "appserver/PacketQuery.h"
#include "appserver/SqlList.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/auth/BranchAccess.h"
#include "appserver/auth/Caller.h"
#include "platform/core/wire/PacketWriter.h"
#include "platform/core/wire/ReplyEnvelope.h"

#include <boost/json.hpp>

namespace json = boost::json;
using wire::FieldKind;
using wire::PacketWriter;

namespace {

using Cell = FieldTable::Cell;

const FieldTable kBranchFields{
    {QStringLiteral("F.CDFILIAL"), {"CDFILIAL", FieldKind::String, 4}},
    {QStringLiteral("F.NMFILIAL"), {"NMFILIAL", FieldKind::String, 30}},
};

// The validity dates twice: as the screen's texts and as dates.
const FieldTable kProcessFields{
    {QStringLiteral("CDPROCESSOFILIAL"), {"COD", FieldKind::String, 40}},
    {QStringLiteral("NMPROCESSOFILIAL"), {"NMPROCESSOFILIAL", FieldKind::String, 100}},
    {QStringLiteral("DTINIVIGENCIA"), {"INICIO", FieldKind::String, 10}, Cell::DayText},
    {QStringLiteral("DTFINVIGENCIA"), {"FIM", FieldKind::String, 10}, Cell::DayText},
    {QStringLiteral("NRPROCESSOFILIAL"), {"NRPROCESSOFILIAL", FieldKind::Float}},
    {QStringLiteral("DTINIVIGENCIA"), {"DTINIVIGENCIA", FieldKind::DateTime}},
    {QStringLiteral("DTFINVIGENCIA"), {"DTFINVIGENCIA", FieldKind::DateTime}},
};

const FieldTable kGroupFields{
    {QStringLiteral("CDGRUPFILI"), {"CDGRUPFILI", FieldKind::String, 10}},
    {QStringLiteral("NMGRUPFILI"), {"NMGRUPFILI", FieldKind::String, 40}},
};

// The envelope of a method's packet, written up to replyLimit bytes; a failure
// of the database becomes an error envelope whose message the client shows to
// the user. The methods only read, so a call whose session broke under it (a
// restart or a failover of the database) is written again, once, from a new
// session: a standby going away costs its callers nothing while another host
// answers.
template <class Body>
MethodResult replyWith(size_t replyLimit, Body body) {
    // Each attempt starts with an empty packet, so fields and rows written before the connection
    // broke are thrown away and can't appear twice in the reply.
    const auto attempt = [&] {
        PacketWriter packet;
        packet.setByteLimit(replyLimit);
        body(packet);
        return MethodResult::fromText(wire::okEnvelopeText(packet.takeText()));
    };
    try {
        try {
            return attempt();
        } catch (const DatabaseConnectionLost&) {
            // An exception from this second attempt is not retried: a DatabaseCallError reaches
            // the outer catch and becomes the error envelope, and other types go on to the caller.
            return attempt();
        }
    } catch (const DatabaseCallError& e) {
        return json::value(wire::errorEnvelope(QString::fromStdString(e.what())));
    }
}

}  // namespace

rdmGerenciaProcessoUnidade::rdmGerenciaProcessoUnidade() : RemoteDataModule(kServerName) {
    // The order of the arguments here is their order in args: stGrupoFilial is args[0], stFilial
    // is args[1].
    addMethod({"GetFiliais", {{"stGrupoFilial", ArgKind::String}, {"stFilial", ArgKind::String}}, &GetFiliais});
    addMethod({"GetAtividades",
               {{"CDFILIAL", ArgKind::String},
                {"dtDataIni", ArgKind::Date},
                {"dtDataFin", ArgKind::Date},
                {"stProcesso", ArgKind::String},
                {"stConcluida", ArgKind::String},
                {"stValidada", ArgKind::String},
                {"stOperConcl", ArgKind::String},
                {"stOperValid", ArgKind::String},
                {"stResponsavel", ArgKind::String}},
               &GetAtividades});
    addMethod({"GetProcesso", {}, &GetProcesso});
    addMethod({"GetGrupoFilial", {}, &GetGrupoFilial});
}

MethodResult rdmGerenciaProcessoUnidade::GetFiliais(std::vector<QVariant>& args, WorkerDatabase& db,
                                                    size_t replyLimit) {
    const QString method = QStringLiteral("GetFiliais");
    const std::optional<QStringList> groups = selectionArgument(method, 1, "stGrupoFilial", args[0]);
    const std::optional<QStringList> branches = selectionArgument(method, 2, "stFilial", args[1]);
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        QString sql = kBranchFields.select() + QStringLiteral(" FROM FILIAL F WHERE 1 = 1");
        QVariantList values;
        if (groups) {
            sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("F.CDGRUPFILI"), db.dialect());
            values.append(sqllist::textsAsJson(*groups));
        }
        if (branches) {
            sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("F.CDFILIAL"), db.dialect());
            values.append(sqllist::textsAsJson(*branches));
        }
        sql += db.caller().access.branchCondition(QStringLiteral("F.CDFILIAL"), QStringLiteral("F.CDGRUPFILI"),
                                                  db.dialect(), values);
        sql += QStringLiteral(" ORDER BY F.CDFILIAL");
        writeQueryRows(db, sql, values, kBranchFields, packet);
    });
}

MethodResult rdmGerenciaProcessoUnidade::GetAtividades(std::vector<QVariant>& args, WorkerDatabase& db,
                                                       size_t replyLimit) {
    const ActivityFilter filter = ActivityFilter::fromArguments(args);
    try {
        if (!mayReadBranch(db, filter.branch))
            return json::value(wire::errorEnvelope(branchDeniedText(filter.branch)));
    } catch (const DatabaseCallError& e) {
        return json::value(wire::errorEnvelope(QString::fromStdString(e.what())));
    }
    return replyWith(replyLimit, [&](PacketWriter& packet) { writeActivityRows(db, filter, packet); });
}

MethodResult rdmGerenciaProcessoUnidade::GetProcesso(std::vector<QVariant>&, WorkerDatabase& db, size_t replyLimit) {
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        writeQueryRows(db, kProcessFields.select() + QStringLiteral(" FROM PROCESSOFILIAL ORDER BY NRPROCESSOFILIAL"),
                       {}, kProcessFields, packet);
    });
}

MethodResult rdmGerenciaProcessoUnidade::GetGrupoFilial(std::vector<QVariant>&, WorkerDatabase& db, size_t replyLimit) {
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        QVariantList values;
        const QString sql =
            kGroupFields.select() + QStringLiteral(" FROM GRUPOFILIAL WHERE 1 = 1") +
            db.caller().access.groupCondition(QStringLiteral("GRUPOFILIAL.CDGRUPFILI"), db.dialect(), values) +
            QStringLiteral(" ORDER BY CDGRUPFILI");
        writeQueryRows(db, sql, values, kGroupFields, packet);
    });
}
