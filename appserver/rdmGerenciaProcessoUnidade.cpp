#include "appserver/rdmGerenciaProcessoUnidade.h"

#include "appserver/ActivityFilter.h"
#include "appserver/PacketQuery.h"
#include "appserver/SqlList.h"
#include "appserver/WorkerDatabase.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/PacketWriter.h"
#include "platform/core/wire/ReplyEnvelope.h"

#include <boost/json.hpp>

namespace json = boost::json;
using wire::FieldKind;
using wire::PacketWriter;

namespace {

void addText(PacketWriter& packet, std::optional<std::string_view> text) {
    if (text)
        packet.addString(*text);
    else
        packet.addNull();
}

void addNumber(PacketWriter& packet, std::optional<double> number) {
    if (number)
        packet.addNumber(*number);
    else
        packet.addNull();
}

// The envelope of a method's packet, written up to replyLimit bytes; a failure
// of the database becomes an error envelope whose message the client shows to
// the user. The methods only read, so a call whose session broke under it (a
// restart or a failover of the database) is written again, once, from a new
// session: a standby going away costs its callers nothing while another host
// answers.
template <class Body>
MethodResult replyWith(size_t replyLimit, Body body) {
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
            return attempt();
        }
    } catch (const DatabaseCallError& e) {
        return json::value(wire::errorEnvelope(QString::fromStdString(e.what())));
    }
}

}  // namespace

rdmGerenciaProcessoUnidade::rdmGerenciaProcessoUnidade() : RemoteDataModule(kServerName) {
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
        QString sql = QStringLiteral("SELECT F.CDFILIAL, F.NMFILIAL FROM FILIAL F WHERE 1 = 1");
        QVariantList values;
        if (groups) {
            sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("F.CDGRUPFILI"), db.dialect());
            values.append(sqllist::textsAsJson(*groups));
        }
        if (branches) {
            sql += QStringLiteral(" AND ") + sqllist::textCondition(QStringLiteral("F.CDFILIAL"), db.dialect());
            values.append(sqllist::textsAsJson(*branches));
        }
        sql += QStringLiteral(" ORDER BY F.CDFILIAL");
        packet.addField("CDFILIAL", FieldKind::String, 4);
        packet.addField("NMFILIAL", FieldKind::String, 30);
        writeQueryRows(db, sql, values, packet);
    });
}

MethodResult rdmGerenciaProcessoUnidade::GetAtividades(std::vector<QVariant>& args, WorkerDatabase& db,
                                                       size_t replyLimit) {
    const ActivityFilter filter = ActivityFilter::fromArguments(args);
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        const BoundSql bound = activitySql(filter, db.dialect());
        packet.addField("DTLOGATIVFILIAL", FieldKind::DateTime);
        packet.addField("DTPROCESSA", FieldKind::DateTime);
        packet.addField("NMATIVIDADEFILIAL", FieldKind::String, 100);
        packet.addField("NMPROCESSOFILIAL", FieldKind::String, 100);
        packet.addField("NMOPERCONCL", FieldKind::String, 40);
        packet.addField("NMOPERVALID", FieldKind::String, 40);
        packet.addField("DSLOGATIVFILIAL", FieldKind::String, 4000);
        packet.addField("NMOPERATU", FieldKind::String, 40);
        packet.addField("NMOPERADOR", FieldKind::String, 40);
        packet.addField("DSGRUPOPER", FieldKind::String, 30);
        packet.addField("DTCONCLUSAO", FieldKind::DateTime);
        packet.addField("DTVALIDACAO", FieldKind::DateTime);
        packet.addField("CDFILIAL", FieldKind::String, 4);
        packet.addField("NRORDENAATIVIDADE", FieldKind::Float);
        packet.addField("NRATIVIDADEFILIAL", FieldKind::Float);
        packet.addField("NRRESPATIVFILIAL", FieldKind::Float);
        packet.addField("DTATUALIZACAO", FieldKind::DateTime);
        writeQueryRows(db, bound.sql, bound.values, packet);
    });
}

MethodResult rdmGerenciaProcessoUnidade::GetProcesso(std::vector<QVariant>&, WorkerDatabase& db, size_t replyLimit) {
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        packet.addField("COD", FieldKind::String, 40);
        packet.addField("NMPROCESSOFILIAL", FieldKind::String, 100);
        packet.addField("INICIO", FieldKind::String, 10);
        packet.addField("FIM", FieldKind::String, 10);
        packet.addField("NRPROCESSOFILIAL", FieldKind::Float);
        packet.addField("DTINIVIGENCIA", FieldKind::DateTime);
        packet.addField("DTFINVIGENCIA", FieldKind::DateTime);
        auto addDayText = [&packet](std::optional<double> day) {
            if (!day) {
                packet.addString({});
                return;
            }
            const QByteArray text = FormatDateTime(QStringLiteral("DD/MM/YYYY"), TDateTime(*day)).toUtf8();
            packet.addString(std::string_view(text.constData(), size_t(text.size())));
        };
        db.query(QStringLiteral("SELECT CDPROCESSOFILIAL, NMPROCESSOFILIAL, DTINIVIGENCIA, DTFINVIGENCIA,"
                                " NRPROCESSOFILIAL FROM PROCESSOFILIAL ORDER BY NRPROCESSOFILIAL"),
                 {}, [&](const ResultRow& row) {
                     packet.beginRow();
                     addText(packet, row.text(0));
                     addText(packet, row.text(1));
                     addDayText(row.number(2));
                     addDayText(row.number(3));
                     addNumber(packet, row.number(4));
                     addNumber(packet, row.number(2));
                     addNumber(packet, row.number(3));
                     packet.endRow();
                 });
    });
}

MethodResult rdmGerenciaProcessoUnidade::GetGrupoFilial(std::vector<QVariant>&, WorkerDatabase& db, size_t replyLimit) {
    return replyWith(replyLimit, [&](PacketWriter& packet) {
        packet.addField("CDGRUPFILI", FieldKind::String, 10);
        packet.addField("NMGRUPFILI", FieldKind::String, 40);
        writeQueryRows(db, QStringLiteral("SELECT CDGRUPFILI, NMGRUPFILI FROM GRUPOFILIAL ORDER BY CDGRUPFILI"), {},
                       packet);
    });
}
