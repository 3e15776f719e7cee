// The four display fields each activity row derives from its own data.

#include "Packets.h"

#include "screens/Cli_KPU51200.h"

#include "platform/core/TClientDataSet.h"
#include "platform/core/TDateTime.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

// Gives the moment as a day number whose fraction is the time of day, so 14:00 adds 14/24, about
// 0.583.
double at(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    return EncodeDateTime(year, month, day, hour, minute, second, ms).Value;
}

// An input row and the texts expected from it. For the three event texts nullopt means a null
// field, which is not the same as an empty text. responsavel is compared through AsString, so
// there an empty string stands for no responsible.
struct DisplayCase {
    const char* what;
    ActivityRow row;
    QString responsavel;
    std::optional<QString> conclusao;
    std::optional<QString> validacao;
    std::optional<QString> atualizacao;
};

// Lets a table entry name only the fields that matter to it; the others keep the defaults of
// ActivityRow.
ActivityRow row(std::function<void(ActivityRow&)> fill) {
    ActivityRow value;
    fill(value);
    return value;
}

// AsString alone returns a string even for a null field, so null is tested first to keep the two
// apart.
std::optional<QString> valueOf(TField* field) {
    if (field->IsNull())
        return std::nullopt;
    return field->AsString();
}

TEST(ActivityDisplayFields, EachRowDerivesResponsibleAndEventTexts) {
    const double march5 = at(2004, 3, 5, 14, 7, 9);
    const DisplayCase cases[] = {
        {"operator and group: the operator", row([](ActivityRow& r) {
             r.operatorName = "JOSE";
             r.groupName = "FISCAL";
         }),
         "JOSE", std::nullopt, std::nullopt, std::nullopt},
        {"group only", row([](ActivityRow& r) { r.groupName = "FISCAL"; }), "FISCAL", std::nullopt, std::nullopt,
         std::nullopt},
        {"neither operator nor group", row([](ActivityRow&) {}), "", std::nullopt, std::nullopt, std::nullopt},
        {"concluded, not validated", row([march5](ActivityRow& r) {
             r.concludedBy = "SUPERVISOR";
             // Only the conclusion pair is filled, so the other two texts must stay null: each
             // event text depends on its own name and moment.
             r.concludedAt = march5;
         }),
         "", QStringLiteral("05/03/2004 14:07:09 - SUPERVISOR"), std::nullopt, std::nullopt},
        {"names of blanks count as empty", row([march5](ActivityRow& r) {
             // The blank operator gives way to the group, and the blank concludedBy leaves
             // CONCLUSAO null although its moment is set.
             r.operatorName = "   ";
             r.groupName = "FISCAL";
             r.concludedBy = "  ";
             r.concludedAt = march5;
         }),
         "FISCAL", std::nullopt, std::nullopt, std::nullopt},
        {"a moment without a name shows nothing", row([march5](ActivityRow& r) {
             // All three moments are set without names, so the name alone decides whether a text
             // appears.
             r.concludedAt = march5;
             r.validatedAt = march5;
             r.changedAt = march5;
         }),
         "", std::nullopt, std::nullopt, std::nullopt},
        {"a name without a moment shows the zero date", row([](ActivityRow& r) { r.validatedBy = "ANA"; }), "",
         std::nullopt, QStringLiteral("30/12/1899 00:00:00 - ANA"), std::nullopt},
        {"fractions of a second are cut, not rounded", row([](ActivityRow& r) {
             r.changedBy = "ANA";
             // Rounding 9.8 seconds would give 14:07:10; the expected text keeps 14:07:09.
             r.changedAt = at(2004, 3, 5, 14, 7, 9, 800);
         }),
         "", std::nullopt, std::nullopt, QStringLiteral("05/03/2004 14:07:09 - ANA")},
        {"midnight", row([](ActivityRow& r) {
             r.concludedBy = "ANA";
             // Midnight has no fraction of a day, yet the time must still be written out as
             // 00:00:00.
             r.concludedAt = at(2024, 12, 31, 0, 0, 0);
         }),
         "", QStringLiteral("31/12/2024 00:00:00 - ANA"), std::nullopt, std::nullopt},
        {"2 p.m. on the 24-hour clock", row([](ActivityRow& r) {
             r.validatedBy = "ANA";
             r.validatedAt = at(2024, 1, 2, 14, 0, 0);
         }),
         "", std::nullopt, QStringLiteral("02/01/2024 14:00:00 - ANA"), std::nullopt},
        {"the name as delivered", row([march5](ActivityRow& r) {
             // Trimming serves only to decide whether a name is empty. The text keeps the name's
             // own blanks, hence two spaces after the dash and one at the end.
             r.concludedBy = " Maria da Silva ";
             r.concludedAt = march5;
             r.validatedBy = "joão";
             r.validatedAt = march5;
             r.changedBy = "Zé";
             r.changedAt = march5;
         }),
         "", QStringLiteral("05/03/2004 14:07:09 -  Maria da Silva "), QStringLiteral("05/03/2004 14:07:09 - joão"),
         QStringLiteral("05/03/2004 14:07:09 - Zé")},
    };

    // One screen serves all cases, so each SetData must also replace what the previous row
    // derived; a leftover text would fail a case that expects null.
    TfrmGerenciaProcessoUnidade screen;
    for (const DisplayCase& c : cases) {
        // Puts the case's description into any failure below, since all cases share the same
        // checks.
        SCOPED_TRACE(c.what);
        screen.cdsAtividades->SetData(packetText(activityPacket({c.row})));
        EXPECT_EQ(screen.cdsAtividadesRESPONSAVEL->AsString(), c.responsavel);
        EXPECT_EQ(valueOf(screen.cdsAtividadesCONCLUSAO), c.conclusao);
        EXPECT_EQ(valueOf(screen.cdsAtividadesVALIDACAO), c.validacao);
        EXPECT_EQ(valueOf(screen.cdsAtividadesATUALIZACAO), c.atualizacao);
    }
}

TEST(ActivityDisplayFields, ComputedForEveryRowOfAPacket) {
    TfrmGerenciaProcessoUnidade screen;
    ActivityRow first;
    first.operatorName = "JOSE";
    ActivityRow second;
    second.groupName = "FISCAL";
    second.concludedBy = "ANA";
    second.concludedAt = at(2025, 6, 1, 9, 30, 0);
    // The two rows differ in every derived value tested, so a result computed once and reused for
    // the whole packet would show.
    screen.cdsAtividades->SetData(packetText(activityPacket({first, second})));

    TClientDataSet* activities = screen.cdsAtividades;
    // The positions are asked of the fields themselves, so the test does not depend on their order
    // in the dataset.
    const int responsible = screen.cdsAtividadesRESPONSAVEL->Index();
    const int conclusion = screen.cdsAtividadesCONCLUSAO->Index();
    // valueAt takes the row number, so both rows are checked without the test moving the current
    // record.
    EXPECT_EQ(activities->valueAt(0, responsible).toString(), "JOSE");
    EXPECT_EQ(activities->valueAt(1, responsible).toString(), "FISCAL");
    // The first row has no conclusion and must stay null even though the second row has one.
    EXPECT_TRUE(activities->valueAt(0, conclusion).isNull());
    EXPECT_EQ(activities->displayTextAt(1, conclusion), "01/06/2025 09:30:00 - ANA");
}

}  // namespace
