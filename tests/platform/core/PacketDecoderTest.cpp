// The streaming packet decoder and the load of its columns: the same packet
// whatever pieces its text comes in, and every kind of bad input refused
// with a message that names what is wrong (and the dataset keeps its rows).
#include <gtest/gtest.h>

#include "platform/core/NumberColumn.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/PacketDecoder.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

// Strings with escapes and characters of every UTF-8 length, numbers in
// every JSON form, nulls, an extra member, a column of an unknown type.
const std::string kPacket =
    R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"DTLOG","type":"datetime"},)"
    R"({"name":"NMOBS","type":"string","size":100},{"name":"NR","type":"float"},{"name":"X","type":"blob"}],)"
    R"("extra":{"a":[1,{"b":null}]},)"
    R"("rows":[["0001",46009.5625,"a\"b\\c\nd \u00e9 \ud83d\ude00 ação",12,"?"],)"
    R"(["0002",-1.5e2,null,-0.25,[1]],)"
    R"([null,1E3,"\u0000x",18446744073709551615,null]]})";

// Every cell of a decoded packet, as text, for comparing two decodes.
std::vector<std::string> cellsOf(const wire::TDataPacket& packet) {
    std::vector<std::string> cells{std::to_string(packet.rowCount()), packet.packetFault().toStdString()};
    for (const wire::TDataPacket::Field& field : packet.fields()) {
        cells.push_back(field.name + ":" + field.type + ":" + std::to_string(field.firstBadRow));
        if (!field.column)
            continue;
        for (int row = 0; row < field.column->size(); ++row) {
            const QVariant value = field.column->value(row);
            cells.push_back(!value.isValid() ? "<null>"
                            : value.metaType() == QMetaType::fromType<TDateTime>()
                                ? std::to_string(value.value<TDateTime>().Value)
                                : value.toString().toStdString());
        }
    }
    return cells;
}

DataPacketRef decodeInPieces(const std::string& text, const std::vector<std::size_t>& cuts) {
    std::vector<std::string_view> pieces;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        pieces.emplace_back(text.data() + from, cut - from);
        from = cut;
    }
    pieces.emplace_back(text.data() + from, text.size() - from);
    QString error;
    DataPacketRef packet = wire::decodePacket(pieces, &error);
    EXPECT_TRUE(packet) << error.toStdString();
    return packet;
}

TEST(PacketDecoder, ReadsEveryCellOfItsKind) {
    const DataPacketRef packet = wire::decodePacket(kPacket, nullptr);
    ASSERT_TRUE(packet);
    EXPECT_TRUE(packet->packetFault().isEmpty()) << packet->packetFault().toStdString();
    ASSERT_EQ(packet->fields().size(), 5u);
    ASSERT_EQ(packet->rowCount(), 3);
    const auto& text = *packet->fields()[2].column;
    EXPECT_EQ(text.value(0).toString(), QString::fromUtf8("a\"b\\c\nd é \U0001F600 ação"));
    EXPECT_TRUE(text.isNull(1));
    EXPECT_EQ(text.value(2).toString(), QString(QChar(0)) + 'x');
    const auto& date = *packet->fields()[1].column;
    EXPECT_EQ(date.value(1).value<TDateTime>().Value, -150.0);
    EXPECT_EQ(date.value(2).value<TDateTime>().Value, 1000.0);
    EXPECT_EQ(packet->fields()[3].column->value(2).toDouble(), 18446744073709551615.0);
    EXPECT_FALSE(packet->fields()[4].column) << "a type the platform does not hold has no column";
    EXPECT_EQ(packet->fields()[4].firstBadRow, 0) << "and no bad cell either";
}

TEST(PacketDecoder, GivesTheSamePacketWhereverItsTextIsSplit) {
    const std::vector<std::string> whole = cellsOf(*wire::decodePacket(kPacket, nullptr));
    for (std::size_t cut = 1; cut < kPacket.size(); ++cut)
        ASSERT_EQ(cellsOf(*decodeInPieces(kPacket, {cut})), whole) << "split at byte " << cut;
    for (std::size_t cut = 1; cut + 7 < kPacket.size(); cut += 7)
        ASSERT_EQ(cellsOf(*decodeInPieces(kPacket, {cut, cut + 1, cut + 7})), whole) << "pieces from byte " << cut;
}

TEST(PacketDecoder, TextThatIsNoSingleJsonValueIsRefused) {
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    const std::string tooDeep = R"({"fields":[{"name":"A","type":"string"}],"rows":[[)" + deep + "]]}";
    for (const std::string& text : {kPacket + "x", kPacket + "{}", tooDeep, kPacket.substr(0, 40), std::string()}) {
        QString error;
        EXPECT_FALSE(wire::decodePacket(text, &error)) << text.substr(0, 60);
        EXPECT_FALSE(error.isEmpty()) << "no reason given for " << text.substr(0, 60);
    }
    EXPECT_TRUE(wire::decodePacket(kPacket + " \n\t", nullptr)) << "white space after the packet is no fault";
}

// The branch dataset loading packets that are wrong in one way each.
class BadPacketTest : public testing::Test {
protected:
    // Two good rows are loaded first, so errorOf can tell whether a refused packet disturbed them.
    // The field pointers are not kept; tests look the fields up by name.
    BadPacketTest() {
        cds.setObjectName("cdsFiliais");
        new TStringField(&cds, "CDFILIAL", 4);
        new TDateTimeField(&cds, "DTLOG");
        new TFloatField(&cds, "NR");
        cds.SetData(QByteArray(R"({"fields":[{"name":"CDFILIAL","type":"string"},{"name":"DTLOG","type":"datetime"},)"
                               R"({"name":"NR","type":"float"}],"rows":[["0001",1,2],["0002",3,4]]})"));
    }
    // Gives the error text, or "(loaded)" when SetData accepts the packet, so a test can compare
    // either outcome as a string. The check for two rows holds over a series of calls only as long
    // as none of them loads another packet.
    std::string errorOf(const std::string& packet) {
        try {
            cds.SetData(QByteArray::fromStdString(packet));
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(cds.RecordCount(), 2) << "a refused packet must leave the rows that were there";
            return e.what();
        }
        return "(loaded)";
    }
    TClientDataSet cds;
};

// Z has no field in the dataset, so these packets also carry a column that nothing binds.
const std::string kFields = R"("fields":[{"name":"CDFILIAL","type":"string"},{"name":"DTLOG","type":"datetime"},)"
                            R"({"name":"NR","type":"float"},{"name":"Z","type":"string"}])";

TEST_F(BadPacketTest, EachFaultIsNamed) {
    // Rows and fields in the messages count from 1. 1e400 is valid JSON but too large for a
    // double, and the day numbers 3000000 and -700000 lie after year 9999 and before year 1. Where
    // two rows are bad the earlier one is named: a 7 as row 2 hides the bad date in row 3, and a
    // bad date in row 2 hides the 7 in row 3.
    const struct {
        // One case uses kFields.substr(9), which drops the 9 characters of the member name and its
        // colon and leaves a bare list, so the outermost value is an array instead of an object.
        std::string packet;
        const char* mustSay;
    } cases[] = {
        {"{" + kFields + R"(,"rows":[["1",1,2,"z"],[true,1,2,"z"]]})", "campo 'CDFILIAL' na linha 2"},
        {"{" + kFields + R"(,"rows":[["1","2",2,"z"]]})", "campo 'DTLOG' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",1,{"n":2},"z"]]})", "campo 'NR' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",1,2,"z"],["2",1,[[[[3]]]],"z"]]})", "campo 'NR' na linha 2"},
        {"{" + kFields + R"(,"rows":[["1",1e400,2,"z"]]})", "campo 'DTLOG' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",1,-1e400,"z"]]})", "campo 'NR' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",3000000,2,"z"]]})", "campo 'DTLOG' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",-700000,2,"z"]]})", "campo 'DTLOG' na linha 1"},
        {"{" + kFields + R"(,"rows":[["1",1,2,"z"],7,["2",true,2]]})", "a linha 2 não é uma lista"},
        {"{" + kFields + R"(,"rows":[["1",1,2,"z"],["2",true,2],7]})", "campo 'DTLOG' na linha 2"},
        {"{" + kFields + R"(,"rows":[],"fields":[]})", "o membro \"fields\" aparece mais de uma vez"},
        {"{" + kFields + R"(,"rows":[],"rows":[]})", "o membro \"rows\" aparece mais de uma vez"},
        {R"({"rows":[],)" + kFields + "}", "\"rows\" vem antes de \"fields\""},
        {R"({"fields":[{"name":"CDFILIAL","name":"X","type":"string"}],"rows":[]})", "o campo 1 repete \"name\""},
        {R"({"fields":{},"rows":[]})", "falta a lista \"fields\""},
        {"{" + kFields + "}", "falta a lista \"rows\""},
        {R"({"fields":[{"name":"CDFILIAL","type":"string"}],"rows":[]})", "Campo 'DTLOG' ausente no pacote de dados"},
        {R"({"fields":[{"name":"CDFILIAL","type":"string"},{"name":"DTLOG","type":"datetime"},)"
         R"({"name":"NR","type":"blob"}],"rows":[["1",1,2]]})",
         "Campo 'NR' tem tipo 'blob' no pacote de dados, esperado 'float'"},
        {"[" + kFields.substr(9) + "]", "esperado um objeto JSON"},
        {"{" + kFields + R"(,"rows":[["1",1,2,"z"])", "Pacote de dados inválido em 'cdsFiliais'"},
    };
    for (const auto& c : cases) {
        // A case that loads by mistake gives "(loaded)", which contains neither text, so both
        // checks below fail.
        const std::string error = errorOf(c.packet);
        EXPECT_NE(error.find(c.mustSay), std::string::npos) << c.packet << "\n  gave: " << error;
        EXPECT_NE(error.find("cdsFiliais"), std::string::npos) << error;
    }
}

TEST_F(BadPacketTest, RowsOfAnotherLengthAndCellsOfUnboundColumnsLoad) {
    // Row 1 lacks three cells, row 2 has two too many, and row 3 has an object where the string
    // column Z expects text. Z is bound to no dataset field, so its bad cell does not stop the
    // load.
    EXPECT_EQ(errorOf("{" + kFields + R"(,"rows":[["1"],["2",1,2,"z",9,[10]],["3",1,2,{"z":1}]]})"), "(loaded)");
    ASSERT_EQ(cds.RecordCount(), 3);
    EXPECT_TRUE(cds.FieldByName("NR")->IsNull()) << "a short row has no value in its last cells";
    // The load leaves the first row current, so one Next reaches row 2.
    cds.Next();
    EXPECT_EQ(cds.FieldByName("NR")->AsFloat(), 2.0) << "cells past the descriptors are not read";
}

TEST(PacketColumns, ALoadSharesThePacketsColumnsAndAChangeCopiesThemFirst) {
    const OleVariant packet = toOleVariant(
        wire::decodePacket(R"({"fields":[{"name":"CDFILIAL","type":"string"},{"name":"NR","type":"float"}],)"
                           R"("rows":[["0001",1],["0002",2],["0003",3]]})",
                           nullptr));
    TClientDataSet first, second;
    for (TClientDataSet* cds : {&first, &second}) {
        new TStringField(cds, "CDFILIAL", 4);
        new TFloatField(cds, "NR");
        cds->SetData(packet);
    }
    first.SetRecNo(2);
    first.Edit();
    first.FieldByName("CDFILIAL")->SetAsString("X");
    first.FieldByName("NR")->SetAsFloat(std::numeric_limits<double>::quiet_NaN());
    first.Post();
    first.Insert();
    first.FieldByName("CDFILIAL")->SetAsString("NOVA");
    first.Post();
    QStringList codes;
    for (int row = 0; row < first.RecordCount(); ++row)
        codes << first.valueAt(row, 0).toString();
    EXPECT_EQ(codes, QStringList({"0001", "NOVA", "X", "0003"}));
    EXPECT_TRUE(std::isnan(first.valueAt(2, 1).toDouble())) << "a NaN that was set is a number, not a null";
    EXPECT_TRUE(first.valueAt(1, 1).isNull());
    second.SetRecNo(2);
    EXPECT_EQ(second.FieldByName("CDFILIAL")->AsString(), "0002") << "the other dataset's rows must not change";
    EXPECT_EQ(second.FieldByName("NR")->AsFloat(), 2.0);
    EXPECT_EQ(packetOf(packet)->fields()[0].column->value(1).toString(), "0002") << "nor the packet's";
}

}  // namespace
