// The shared wire codec: typed values, selection strings, packets, replies.
#include "platform/core/TDateTime.h"
#include "platform/core/wire/DataPacket.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/ReplyDecoder.h"
#include "platform/core/wire/RpcValue.h"
#include "platform/core/wire/SelectionString.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;

TEST(RpcValue, DatesAreTaggedAndNeverMistakenForNumbers) {
    const json::value date = wire::toJson(QVariant::fromValue(TDateTime(38051.58)));
    EXPECT_EQ(json::serialize(date), R"({"$date":3.805158E4})");
    EXPECT_TRUE(wire::toJson(QVariant(38051.58)).is_number());

    const std::optional<QVariant> back = wire::fromJson(date);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->metaType(), QMetaType::fromType<TDateTime>());
    EXPECT_DOUBLE_EQ(back->value<TDateTime>().Value, 38051.58);

    const std::optional<QVariant> number = wire::fromJson(json::value(38051.58));
    ASSERT_TRUE(number);
    EXPECT_EQ(number->metaType(), QMetaType::fromType<double>());
}

TEST(RpcValue, ScalarsRoundTrip) {
    const QVariant values[] = {QVariant(QStringLiteral("ação \"x\" \\ 'y'")), QVariant(true), QVariant(-2.5),
                               QVariant()};
    for (const QVariant& value : values) {
        const std::optional<QVariant> back = wire::fromJson(wire::toJson(value));
        ASSERT_TRUE(back) << value.typeName();
        EXPECT_EQ(*back, value) << value.typeName();
    }
}

TEST(RpcValue, RejectsWhatIsNoTypedValue) {
    const char* const invalid[] = {R"({"$date":"x"})", R"({"$date":1,"b":2})", R"({"a":1})", "[1]"};
    for (const char* text : invalid) {
        QString error;
        EXPECT_FALSE(wire::fromJson(json::parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    EXPECT_THROW(wire::toJson(QVariant(std::nan(""))), wire::ValueError);
}

TEST(SelectionString, AnyKeyTextRoundTrips) {
    const QStringList keys{
        QStringLiteral("0001"), QStringLiteral("a'b\"c\\d"), QStringLiteral("; DROP TABLE FILIAL; --"),
        QStringLiteral("%_*"),  QStringLiteral("São João"),  QStringLiteral(""),
        QStringLiteral("T"),    QStringLiteral("[\"x\"]"),   QStringLiteral("tab\there\nnl")};
    const QString text = wire::formatSelection(keys);
    EXPECT_NE(text, QStringLiteral("T"));
    QString error;
    const std::optional<QStringList> back = wire::parseSelection(text, &error);
    ASSERT_TRUE(back) << error.toStdString();
    EXPECT_EQ(*back, keys);
    EXPECT_EQ(wire::formatSelection({}), QStringLiteral("T"));
}

TEST(SelectionString, ParsesStrictly) {
    QString error;
    EXPECT_FALSE(wire::parseSelection(QStringLiteral("T"), &error));
    EXPECT_TRUE(error.isEmpty()) << "\"T\" is no list, not an error";

    const char* const malformed[] = {
        "",           "t",          " T",      "T ",     "[]",        "[1]", R"(["a",null])",
        R"(["a"] x)", R"({"a":1})", R"(["a")", R"("a")", R"([["a"]])"};
    for (const char* text : malformed) {
        EXPECT_FALSE(wire::parseSelection(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << "no error text for " << text;
    }
    QStringList tooMany;
    for (int i = 0; i <= wire::kMaxSelectionKeys; ++i)
        tooMany.append(QString::number(i));
    EXPECT_FALSE(wire::parseSelection(wire::formatSelection(tooMany), &error));
    tooMany.removeLast();
    EXPECT_TRUE(wire::parseSelection(wire::formatSelection(tooMany), &error));
}

TEST(DataPacket, WriterOutputPassesTheReader) {
    wire::PacketWriter writer;
    writer.addField("CDFILIAL", wire::FieldKind::String, 4);
    writer.addField("DTLOGATIVFILIAL", wire::FieldKind::DateTime);
    writer.addField("NR", wire::FieldKind::Float);
    writer.beginRow();
    writer.addString("0001");
    writer.addNumber(46009.5);
    writer.addNumber(12);
    writer.endRow();
    writer.beginRow();
    writer.addNull();
    writer.addNull();
    writer.addNumber(std::numeric_limits<double>::infinity());
    writer.endRow();
    const std::string text = writer.takeText();
    EXPECT_EQ(text,
              R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"DTLOGATIVFILIAL","type":"datetime"},)"
              R"({"name":"NR","type":"float"}],"rows":[["0001",46009.5,12],[null,null,null]]})");
    const json::value packet = json::parse(text);

    const wire::PacketReader reader(packet);
    ASSERT_EQ(reader.fields().size(), 3u);
    EXPECT_EQ(reader.fields()[0].size, 4);
    EXPECT_EQ(reader.fields()[1].kind, wire::FieldKind::DateTime);
    EXPECT_EQ(reader.fieldIndex("NR"), 2);
    EXPECT_EQ(reader.rows().size(), 2u);

    writer.addField("A", wire::FieldKind::Float);
    writer.beginRow();
    EXPECT_THROW(writer.endRow(), std::logic_error) << "a row with a missing cell must not pass";
}

TEST(DataPacket, EmptyPacketHasItsDescriptorsAndTheWriterStartsOver) {
    wire::PacketWriter writer;
    writer.addField("CDFILIAL", wire::FieldKind::String, 4);
    EXPECT_EQ(writer.takeText(), R"({"fields":[{"name":"CDFILIAL","type":"string","size":4}],"rows":[]})");

    writer.addField("NR", wire::FieldKind::Float);
    writer.beginRow();
    writer.addNumber(0.1);
    writer.endRow();
    EXPECT_THROW(writer.addField("LATE", wire::FieldKind::Float), std::logic_error);
    EXPECT_EQ(writer.takeText(), R"({"fields":[{"name":"NR","type":"float"}],"rows":[[0.1]]})");
}

TEST(DataPacket, StringCellsAreEscapedAndRoundTrip) {
    const std::string tricky = "aspas \" barra \\ nova\nlinha \x01 ação";
    wire::PacketWriter writer;
    writer.addField("T", wire::FieldKind::String, 100);
    writer.beginRow();
    writer.addString(tricky);
    writer.endRow();
    const json::value packet = json::parse(writer.takeText());
    EXPECT_EQ(packet.at("rows").at(0).at(0).as_string(), tricky);
}

TEST(DataPacket, ReaderRejectsMalformedPackets) {
    const char* const malformed[] = {
        "[]",
        R"({"fields":[]})",
        R"({"fields":[{"name":"A","type":"string"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"blob"}],"rows":[]})",
        R"({"fields":[{"name":"A","type":"float"}],"rows":[[1,2]]})",
        R"({"fields":[{"name":"A","type":"float"}],"rows":[["1"]]})",
        R"({"fields":[{"name":"A","type":"string","size":2}],"rows":[[1]]})",
    };
    for (const char* text : malformed)
        EXPECT_THROW(wire::PacketReader(json::parse(text)), wire::PacketError) << text;
}

TEST(JsonRpc, RequestCarriesTypedAndByReferenceArguments) {
    const std::string request = wire::buildRequest(
        "GetAtividades",
        {{QStringLiteral("0001"), false}, {QVariant::fromValue(TDateTime(46009)), true}, {QStringLiteral("T"), true}},
        7);
    EXPECT_EQ(json::parse(request), json::parse(R"({"jsonrpc":"2.0","id":7,"method":"GetAtividades",
        "params":["0001",{"$ref":{"$date":46009}},{"$ref":"T"}]})"));
}

TEST(JsonRpc, ReplyGivesEnvelopeAndRefs) {
    const wire::RpcReply reply = wire::parseReply(
        R"({"jsonrpc":"2.0","id":7,"result":{"return":{"ok":true,"data":[]},"refs":{"1":{"$date":46010.25},"2":"S"}}})");
    EXPECT_EQ(reply.id, 7);
    EXPECT_FALSE(reply.error);
    const wire::ReplyEnvelope* envelope = envelopeOf(reply.returnValue);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->ok, true);
    EXPECT_DOUBLE_EQ(reply.refs.value(1).value<TDateTime>().Value, 46010.25);
    EXPECT_EQ(reply.refs.value(2).toString(), QStringLiteral("S"));

    const wire::RpcReply failed =
        wire::parseReply(R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"argumento 2"}})");
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, -32602);
    EXPECT_EQ(failed.error->message, QStringLiteral("argumento 2"));

    const char* const broken[] = {"x", "[]", R"({"jsonrpc":"1.0","id":1,"result":{"return":1}})",
                                  R"({"jsonrpc":"2.0","id":1})",
                                  R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"a":1}}})"};
    for (const char* text : broken)
        EXPECT_THROW(wire::parseReply(text), wire::ProtocolError) << text;
}
