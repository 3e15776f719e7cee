/*
 * Checks the in-memory data set through packets built in the test. One fixture has two plain
 * fields and records the code that is current at each AfterScroll, which makes visible both how
 * often the event runs and what a handler can read by then. The other adds a calculated field and
 * counts the calls of its handler, to show that values are worked out when read and then kept. Row
 * arguments are 0-based while RecNo starts at 1, and reading a row by index does not move the
 * current record.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "platform/core/TClientDataSet.h"
#include "tests/platform/core/PacketBuilder.h"

namespace {

using boost::json::array;

// An empty list still gives a packet with both columns described, which is how an empty result
// differs from a malformed one.
PacketBuilder branchPacket(std::initializer_list<std::pair<const char*, const char*>> rows) {
    PacketBuilder p;
    p.field("CDFILIAL", "string", 4).field("NMFILIAL", "string", 30);
    for (const auto& [code, name] : rows)
        p.row({code, name});
    return p;
}

// The branch dataset with an AfterScroll counter that records the code seen.
class BranchDataSetTest : public testing::Test {
protected:
    // The order of creation gives the fields their indexes: CDFILIAL is 0, which codes() relies
    // on. The handler is attached last because it reads code.
    BranchDataSetTest() {
        cds.setObjectName("cdsFiliais");
        code = new TStringField(&cds, "CDFILIAL", 4);
        name = new TStringField(&cds, "NMFILIAL", 30);
        attach();
    }
    void attach() {
        cds.AfterScroll = [this](TDataSet* ds) {
            EXPECT_EQ(ds, &cds);
            scrolledTo.push_back(code->AsString());
        };
    }
    // Walks the rows by index and not with Next, so that it neither adds to scrolledTo nor changes
    // RecNo under the test that calls it.
    QStringList codes() {
        QStringList all;
        for (int row = 0; row < cds.RecordCount(); ++row)
            all << cds.displayTextAt(row, 0).trimmed();
        return all;
    }
    // The new row lands before the current one and becomes current itself, so a run of calls
    // yields the rows in reverse.
    void insertRow(const QString& c, const QString& n) {
        cds.Insert();
        code->SetAsString(c);
        name->SetAsString(n);
        cds.Post();
    }

    TClientDataSet cds;
    TStringField* code;
    TStringField* name;
    QStringList scrolledTo;
};

TEST_F(BranchDataSetTest, SetDataOpensOnTheFirstRowInPacketOrder) {
    cds.SetData(branchPacket({{"0003", "Centro"}, {"0001", "Matriz"}, {"0002", "Norte"}}).packet());
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecNo(), 1);
    EXPECT_EQ(code->AsString(), "0003");
    QStringList visited;
    // Next on row 3 finds nothing further and only sets Eof, which ends the loop with RecNo still
    // 3.
    for (cds.First(); !cds.Eof(); cds.Next())
        visited << code->AsString();
    EXPECT_EQ(visited, QStringList({"0003", "0001", "0002"}));
    EXPECT_EQ(cds.RecNo(), 3) << "Next at the last row sets Eof without moving";
}

TEST_F(BranchDataSetTest, AfterScrollRunsOncePerLoadWithRowsAndNeverForAnEmptyOne) {
    cds.SetData(branchPacket({{"0001", "Matriz"}, {"0002", "Norte"}}).packet());
    EXPECT_EQ(scrolledTo, QStringList({"0001"}));
    cds.SetData(branchPacket({}).packet());
    EXPECT_EQ(scrolledTo.size(), 1) << "an empty packet must not run AfterScroll";
    EXPECT_TRUE(cds.IsEmpty());
    EXPECT_EQ(cds.RecNo(), 0);
    // Loaded from the packet's text this time; that form has to work as well as the packet itself.
    cds.SetData(branchPacket({{"0002", "Norte"}}).text());
    EXPECT_EQ(scrolledTo, QStringList({"0001", "0002"}));
}

TEST_F(BranchDataSetTest, DetachedAfterScrollDoesNotRunUntilAttachedAgain) {
    cds.AfterScroll = nullptr;
    cds.SetData(branchPacket({{"0001", "Matriz"}, {"0002", "Norte"}}).packet());
    // Moves to row 2 unrecorded. Once the handler is back, the first Prior goes to row 1 and
    // records "0001", the second has nowhere to go, and Last records "0002".
    cds.Next();
    EXPECT_TRUE(scrolledTo.isEmpty());
    attach();
    cds.Prior();
    cds.Prior();  // already on the first row: no move
    cds.Last();
    EXPECT_EQ(scrolledTo, QStringList({"0001", "0002"}));
}

TEST_F(BranchDataSetTest, LocateMatchesWholeOrPartialCaseInsensitive) {
    cds.SetData(branchPacket({{"0001", "Matriz"}, {"AB12", "Norte"}, {"AB34", "Sul"}}).packet());
    // Loading has already recorded the first row; clearing leaves the moves made by Locate only.
    scrolledTo.clear();
    EXPECT_TRUE(cds.Locate("CDFILIAL", "ab34", loCaseInsensitive));
    EXPECT_EQ(cds.RecNo(), 3);
    EXPECT_EQ(scrolledTo, QStringList({"AB34"})) << "a found row elsewhere is a move";

    EXPECT_FALSE(cds.Locate("CDFILIAL", "ab", loCaseInsensitive)) << "whole value by default";
    // The current row is 3, which also begins with AB, yet row 2 is found: the search does not
    // start at the current row.
    EXPECT_TRUE(cds.Locate("CDFILIAL", "ab", loCaseInsensitive | loPartialKey));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_FALSE(cds.Locate("CDFILIAL", "ab12", 0)) << "case matters without loCaseInsensitive";
    EXPECT_TRUE(cds.Locate("NMFILIAL", "NORTE", loCaseInsensitive));
    EXPECT_EQ(scrolledTo, QStringList({"AB34", "AB12"})) << "the current row found again is no move";
}

TEST_F(BranchDataSetTest, LocateNotFoundKeepsTheCurrentRow) {
    cds.SetData(branchPacket({{"0001", "Matriz"}, {"0002", "Norte"}}).packet());
    cds.Next();
    scrolledTo.clear();
    EXPECT_FALSE(cds.Locate("CDFILIAL", "9999", loCaseInsensitive));
    EXPECT_EQ(cds.RecNo(), 2);
    EXPECT_TRUE(scrolledTo.isEmpty());
    // An unknown field is an error, not a search without a result.
    EXPECT_THROW(cds.Locate("CDGRUPO", "1", 0), EDatabaseError);
}

TEST_F(BranchDataSetTest, InsertPutsTheRecordBeforeTheCurrentRow) {
    cds.CreateDataSet();
    QSignalSpy inserted(&cds, &TDataSet::rowInserted);
    insertRow("O1", "Operador 1");
    insertRow("O2", "Operador 2");
    insertRow("G1", "Grupo 1");
    EXPECT_EQ(codes(), QStringList({"G1", "O2", "O1"}))
        << "each insert goes before the row the previous insert left current";
    EXPECT_EQ(cds.RecNo(), 1);
    ASSERT_EQ(inserted.size(), 3);
    // The signal carries the 0-based row of the new record: the third insert went to the top, so
    // 0, while RecNo is 1 for the same row.
    EXPECT_EQ(inserted.at(2).at(0).toInt(), 0);

    // Goes to O1, so M is put before it as row 3 of 4. Append, in contrast, ignores the current
    // row and adds row 5.
    cds.Last();
    insertRow("M", "Meio");
    EXPECT_EQ(codes(), QStringList({"G1", "O2", "M", "O1"}));
    cds.Append();
    code->SetAsString("FIM");
    cds.Post();
    EXPECT_EQ(codes().last(), "FIM");
    EXPECT_EQ(cds.RecNo(), 5);
}

TEST_F(BranchDataSetTest, CancelDiscardsTheNewRecord) {
    cds.SetData(branchPacket({{"0001", "Matriz"}}).packet());
    cds.Insert();
    EXPECT_EQ(cds.State(), dsInsert);
    // The blank record hides row 1 until Cancel, after which the same field reads "0001" again.
    EXPECT_EQ(code->AsString(), "") << "fields read the new record while inserting";
    code->SetAsString("0009");
    cds.Cancel();
    EXPECT_EQ(cds.State(), dsBrowse);
    EXPECT_EQ(codes(), QStringList({"0001"}));
    EXPECT_EQ(code->AsString(), "0001");
    EXPECT_THROW(cds.Post(), EDatabaseError) << "nothing to post in browse state";
}

TEST_F(BranchDataSetTest, CreateAndEmptyKeepTheDataSetOpen) {
    EXPECT_THROW(cds.EmptyDataSet(), EDatabaseError);
    EXPECT_THROW(cds.Open(), EDatabaseError) << "no packet and not created";
    QSignalSpy reset(&cds, &TDataSet::dataReset);
    cds.CreateDataSet();
    EXPECT_TRUE(cds.Active());
    EXPECT_TRUE(cds.IsEmpty());
    insertRow("0001", "Matriz");
    cds.EmptyDataSet();
    EXPECT_TRUE(cds.Active());
    EXPECT_EQ(cds.RecordCount(), 0);
    EXPECT_EQ(code->AsString(), "");
    // One reset from CreateDataSet and one from EmptyDataSet; the insert between them is announced
    // as an inserted row, not as a reset.
    EXPECT_EQ(reset.size(), 2);
    // AfterScroll ran at Insert, when the new record was still blank, hence the empty code.
    // Neither Post nor EmptyDataSet added an entry.
    EXPECT_EQ(scrolledTo, QStringList({""})) << "only the insert moved the active record";
    cds.Close();
    EXPECT_FALSE(cds.Active());
    EXPECT_THROW(cds.Next(), EDatabaseError);
}

TEST_F(BranchDataSetTest, ExtraPacketColumnsAreIgnored) {
    // The wanted columns stand second and third and in the opposite order to the fields, so
    // matching by position would put the wrong values in them.
    PacketBuilder p;
    p.field("CDGRUPFILI", "string", 10)
        .field("NMFILIAL", "string", 30)
        .field("CDFILIAL", "string", 4)
        .field("NRORDEM", "float")
        .row({"G1", "Matriz", "0001", 3.0});
    cds.SetData(p.packet());
    EXPECT_EQ(cds.Fields().size(), 2);
    EXPECT_EQ(cds.FindField("CDGRUPFILI"), nullptr);
    EXPECT_EQ(code->AsString(), "0001");
    EXPECT_EQ(name->AsString(), "Matriz");
}

struct BadPacket {
    const char* what;
    PacketBuilder packet;
    // A part of the message that is enough to find the fault: the field, the kinds or the row.
    const char* mustName;
};

class SetDataErrorTest : public BranchDataSetTest, public testing::WithParamInterface<BadPacket> {};

TEST_P(SetDataErrorTest, NamesTheFaultAndKeepsThePreviousRows) {
    cds.SetData(branchPacket({{"0001", "Matriz"}, {"0002", "Norte"}}).packet());
    cds.Next();
    // Written as try and catch because the message has to be read, not just the exception type.
    try {
        cds.SetData(GetParam().packet.packet());
        FAIL() << GetParam().what << " must not load";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.text().indexOf(GetParam().mustName), -1) << GetParam().what << ": " << e.what();
    }
    // The refused packet must leave both the rows and the position alone. The case with the bad
    // cell matters most: its first row is valid, so a load that stored rows while checking them
    // would already have replaced something.
    EXPECT_EQ(codes(), QStringList({"0001", "0002"}));
    EXPECT_EQ(cds.RecNo(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Packets, SetDataErrorTest,
    testing::Values(
        BadPacket{"missing column", PacketBuilder().field("NMFILIAL", "string", 30).row({"Matriz"}),
                  "Campo 'CDFILIAL' ausente no pacote de dados"},
        BadPacket{"column of another kind",
                  PacketBuilder().field("CDFILIAL", "string", 4).field("NMFILIAL", "float").row({"1", 2}),
                  "Campo 'NMFILIAL' tem tipo 'float' no pacote de dados, esperado 'string'"},
        BadPacket{
            "cell of another kind",
            PacketBuilder().field("CDFILIAL", "string", 4).field("NMFILIAL", "string").row({"1", "a"}).row({2, "b"}),
            "campo 'CDFILIAL' na linha 2"}));

// In turn: text cut off, no columns, JSON that is not an object, and a variant that holds no
// packet. The data set was closed before and must not be opened by a failed attempt.
TEST_F(BranchDataSetTest, MalformedPacketsAreRefusedWithTheReason) {
    EXPECT_THROW(cds.SetData(QByteArray("{\"fields\": [")), EDatabaseError);
    EXPECT_THROW(cds.SetData(QByteArray("{\"fields\": []}")), EDatabaseError);
    EXPECT_THROW(cds.SetData(QByteArray("[1, 2]")), EDatabaseError);
    EXPECT_THROW(cds.SetData(QVariant(42)), EDatabaseError);
    EXPECT_FALSE(cds.Active());
}

// The activity layout: data fields and the calculated display texts.
class CalcFieldsTest : public testing::Test {
protected:
    CalcFieldsTest() {
        cds.setObjectName("cdsAtividades");
        new TStringField(&cds, "NMOPERCONCL", 40);
        new TDateTimeField(&cds, "DTCONCLUSAO");
        // Being calculated, this field is not expected in the packet, so loadRows can leave it out
        // without the missing column error.
        conclusao = new TStringField(&cds, "CONCLUSAO", 100, fkCalculated);
        cds.OnCalcFields = [this](TDataSet* ds) {
            ++calcCalls;
            // The handler runs in a state of its own, in which calculated fields can be written
            // and data fields cannot.
            EXPECT_EQ(ds->State(), dsCalcFields);
            const QString who = ds->FieldByName("NMOPERCONCL")->AsString();
            if (who.isEmpty()) {
                ds->FieldByName("CONCLUSAO")->Clear();
                return;
            }
            const TDateTime when = ds->FieldByName("DTCONCLUSAO")->AsDateTime();
            ds->FieldByName("CONCLUSAO")->SetAsString(FormatDateTime("DD/MM/YYYY HH:MM:SS", when) + " - " + who);
        };
    }

    void loadRows(int count) {
        PacketBuilder p;
        p.field("NMOPERCONCL", "string", 40).field("DTCONCLUSAO", "datetime");
        // Rows are one minute apart, starting at midnight of 05/03/2004, which is day 38051. Row
        // 5000 is thus 3 days and 680 minutes later: 08/03/2004 11:20:00.
        for (int i = 0; i < count; ++i)
            p.row({"OPERADOR " + std::to_string(i), 38051.0 + i / 1440.0});
        cds.SetData(p.packet());
    }

    TClientDataSet cds;
    TStringField* conclusao;
    int calcCalls = 0;
};

TEST_F(CalcFieldsTest, ComputesOnlyTheRowsThatAreRead) {
    loadRows(10000);
    EXPECT_EQ(calcCalls, 0) << "loading computes nothing";
    const int field = conclusao->Index();
    EXPECT_EQ(cds.displayTextAt(5000, field), "08/03/2004 11:20:00 - OPERADOR 5000");
    EXPECT_EQ(calcCalls, 1);
    for (int i = 0; i < 3; ++i)
        cds.valueAt(5000, field);
    EXPECT_EQ(calcCalls, 1) << "a row's calculated values are cached";
    // RecNo 5001 is row index 5000, the one computed above, so the current record and reads by
    // index share the cache.
    cds.SetRecNo(5001);
    EXPECT_EQ(conclusao->AsString(), "08/03/2004 11:20:00 - OPERADOR 5000");
    EXPECT_EQ(calcCalls, 1) << "moving to a cached row does not recompute";
    // Goes to a row not yet computed. The count stays because nothing reads its calculated field.
    cds.Next();
    EXPECT_EQ(calcCalls, 1) << "a move alone computes nothing";
    loadRows(10);
    cds.valueAt(0, field);
    EXPECT_EQ(calcCalls, 2) << "a new load drops the cache";
}

TEST_F(CalcFieldsTest, EachRowGetsItsOwnValuesWhileTheKeptRowsStartOver) {
    loadRows(3000);
    const int field = conclusao->Index();
    std::vector<int> rows;
    for (int row = 0; row < 3000; ++row)
        rows.push_back(row);
    // Goes 2999, 2996 and so on down to 2, which is 1000 more reads after the 3000 forward ones. A
    // kept row handed out under the wrong number would show another operator's number.
    for (int row = 2999; row >= 0; row -= 3)  // back again, skipping: rows kept, dropped and computed anew
        rows.push_back(row);
    for (int row : rows)
        ASSERT_TRUE(cds.displayTextAt(row, field).endsWith(" - OPERADOR " + QString::number(row)))
            << "row " << row << " shows " << cds.displayTextAt(row, field).toStdString();
}

TEST_F(CalcFieldsTest, ClearedAndUnsetOutputsAreNullAndDataFieldsAreReadOnly) {
    PacketBuilder p;
    p.field("NMOPERCONCL", "string", 40)
        .field("DTCONCLUSAO", "datetime")
        .row({"", 38051.0})
        .row({"SUPERVISOR", nullptr});
    cds.SetData(p.packet());
    EXPECT_TRUE(conclusao->IsNull()) << "no operator: no conclusion text";
    cds.Next();
    // The date is null in this row and reads as 0, which is formatted as the zero point. Only a
    // missing operator leaves the text null.
    EXPECT_EQ(conclusao->AsString(), "30/12/1899 00:00:00 - SUPERVISOR");
    cds.OnCalcFields = [](TDataSet* ds) { ds->FieldByName("NMOPERCONCL")->SetAsString("x"); };
    // Loaded again so that no value computed by the previous handler is still cached; otherwise
    // the new handler might not run.
    cds.SetData(p.packet());
    EXPECT_THROW(conclusao->AsString(), EDatabaseError) << "a data field cannot be written while calculating";
    EXPECT_EQ(cds.State(), dsBrowse) << "the state is restored after a failed calculation";
    // Row 1 has no operator, so the empty text shows that the refused "x" was not stored.
    EXPECT_EQ(cds.FieldByName("NMOPERCONCL")->AsString(), "");
}

}  // namespace
