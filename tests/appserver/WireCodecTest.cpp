// The shared wire codec: typed values, selection strings, packets, replies.
#include "platform/core/StringColumn.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/JsonRpc.h"
#include "platform/core/wire/JsonText.h"
#include "platform/core/wire/PacketDecoder.h"
#include "platform/core/wire/PacketWriter.h"
#include "platform/core/wire/ReplyDecoder.h"
#include "platform/core/wire/RpcValue.h"
#include "platform/core/wire/SelectionString.h"

#include <boost/json.hpp>

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace json = boost::json;

// A date and a number are both doubles inside, so the wire tags the date with a $date object and
// leaves the number bare. After decoding, the metatype tells which of the two it was.
TEST(RpcValue, DatesAreTaggedAndNeverMistakenForNumbers) {
    const json::value date = wire::toJson(QVariant::fromValue(TDateTime(38051.58)));
    // Boost.JSON writes a double in exponent form, so 38051.58 appears as 3.805158E4.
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
        // The optional and the value in it are separate answers: for the empty QVariant the
        // optional must still be set, or a null would look like a refusal.
        ASSERT_TRUE(back) << value.typeName();
        EXPECT_EQ(*back, value) << value.typeName();
    }
}

TEST(RpcValue, RejectsWhatIsNoTypedValue) {
    // A $date that is no number, a $date with a second member, an object without $date, and a
    // list.
    const char* const invalid[] = {R"({"$date":"x"})", R"({"$date":1,"b":2})", R"({"a":1})", "[1]"};
    for (const char* text : invalid) {
        QString error;
        EXPECT_FALSE(wire::fromJson(json::parse(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
    }
    // JSON has no way to write NaN, so the encoder throws instead of sending something the other
    // side would misread.
    EXPECT_THROW(wire::toJson(QVariant(std::nan(""))), wire::ValueError);
}

TEST(SelectionString, AnyKeyTextRoundTrips) {
    // The keys include the empty text, SQL pieces, control characters and two that look like the
    // format itself: "T" and a bracketed list. A key "T" travels inside a list and so stays apart
    // from the bare T.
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
    // An empty list is written as T and not as [], which the parser refuses in the next test.
    EXPECT_EQ(wire::formatSelection({}), QStringLiteral("T"));
}

TEST(SelectionString, ParsesStrictly) {
    QString error;
    // The parser has three outcomes: a list, no list with an empty error for T, and no list with
    // an error text for malformed input. A caller must look at the error to tell the last two
    // apart.
    EXPECT_FALSE(wire::parseSelection(QStringLiteral("T"), &error));
    EXPECT_TRUE(error.isEmpty()) << "\"T\" is no list, not an error";

    // T must match exactly, so a lower-case t or a blank beside it is refused. A list must hold at
    // least one key, nothing but strings, and no text after its end.
    const char* const malformed[] = {
        "",           "t",          " T",      "T ",     "[]",        "[1]", R"(["a",null])",
        R"(["a"] x)", R"({"a":1})", R"(["a")", R"("a")", R"([["a"]])"};
    for (const char* text : malformed) {
        EXPECT_FALSE(wire::parseSelection(QString::fromUtf8(text), &error)) << text;
        EXPECT_FALSE(error.isEmpty()) << "no error text for " << text;
    }
    QStringList tooMany;
    // The <= makes one key more than the limit, which must be refused; taking one away lands
    // exactly on the limit, which must pass. formatSelection writes the longer list all the same,
    // so it is the parser that enforces the limit.
    for (int i = 0; i <= wire::kMaxSelectionKeys; ++i)
        tooMany.append(QString::number(i));
    EXPECT_FALSE(wire::parseSelection(wire::formatSelection(tooMany), &error));
    tooMany.removeLast();
    EXPECT_TRUE(wire::parseSelection(wire::formatSelection(tooMany), &error));
}

namespace {

// The writer's packet as the client decodes it; null, with a failure, when it is refused.
DataPacketRef decodedByTheClient(const std::string& text) {
    QString error;
    DataPacketRef packet = wire::decodePacket(text, &error);
    EXPECT_TRUE(packet) << error.toStdString() << "\n  in: " << text;
    if (packet && !packet->packetFault().isEmpty()) {
        ADD_FAILURE() << packet->packetFault().toStdString() << "\n  in: " << text;
        return nullptr;
    }
    return packet;
}

}  // namespace

TEST(DataPacket, WriterOutputLoadsIntoTheClientsDataSet) {
    wire::PacketWriter writer;
    writer.addField("CDFILIAL", wire::FieldKind::String, 4);
    writer.addField("DTLOGATIVFILIAL", wire::FieldKind::DateTime);
    writer.addField("NR", wire::FieldKind::Float);
    // Cells carry no names: they follow the order of the addField calls, with one add per field
    // between beginRow and endRow.
    writer.beginRow();
    writer.addString("0001");
    writer.addNumber(46009.5);
    writer.addNumber(12);
    writer.endRow();
    writer.beginRow();
    writer.addNull();
    writer.addNull();
    // Infinity cannot be written in JSON; the packet writer puts null in its place, where toJson
    // throws for NaN. The second row thus becomes [null,null,null].
    writer.addNumber(std::numeric_limits<double>::infinity());
    writer.endRow();
    const std::string text = writer.takeText();
    EXPECT_EQ(text,
              R"({"fields":[{"name":"CDFILIAL","type":"string","size":4},{"name":"DTLOGATIVFILIAL","type":"datetime"},)"
              R"({"name":"NR","type":"float"}],"rows":[["0001",46009.5,12],[null,null,null]]})");

    // Bound by name and kind as the client binds a packet: a kind name the
    // client does not know, or a cell of another kind, would not load.
    TClientDataSet cds;
    cds.setObjectName(QStringLiteral("cdsFiliais"));
    new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
    new TDateTimeField(&cds, QStringLiteral("DTLOGATIVFILIAL"));
    new TFloatField(&cds, QStringLiteral("NR"));
    cds.SetData(QByteArray::fromStdString(text));
    ASSERT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("CDFILIAL"))->AsString(), QStringLiteral("0001"));
    EXPECT_EQ(cds.FieldByName(QStringLiteral("DTLOGATIVFILIAL"))->AsDateTime().Value, 46009.5);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NR"))->AsFloat(), 12.0);
    // Loading left the data set on its first row; the second one holds nulls only, the infinite
    // number included.
    cds.Next();
    for (const char* name : {"CDFILIAL", "DTLOGATIVFILIAL", "NR"})
        EXPECT_TRUE(cds.FieldByName(QString::fromLatin1(name))->IsNull()) << name;

    // takeText() emptied the writer, field descriptors included, so A is the single field of a new
    // packet and the row below lacks its one cell.
    writer.addField("A", wire::FieldKind::Float);
    writer.beginRow();
    EXPECT_THROW(writer.endRow(), std::logic_error) << "a row with a missing cell must not pass";
}

TEST(DataPacket, EmptyPacketHasItsDescriptorsAndTheWriterStartsOver) {
    wire::PacketWriter writer;
    writer.addField("CDFILIAL", wire::FieldKind::String, 4);
    // A packet without rows still describes its fields and has an empty rows list, so a result
    // with no data keeps its columns.
    EXPECT_EQ(writer.takeText(), R"({"fields":[{"name":"CDFILIAL","type":"string","size":4}],"rows":[]})");

    writer.addField("NR", wire::FieldKind::Float);
    writer.beginRow();
    writer.addNumber(0.1);
    writer.endRow();
    // Fields are fixed once a row is written, since a later one would leave earlier rows a cell
    // short. The refused call leaves no trace: the text below has NR alone.
    EXPECT_THROW(writer.addField("LATE", wire::FieldKind::Float), std::logic_error);
    EXPECT_EQ(writer.takeText(), R"({"fields":[{"name":"NR","type":"float"}],"rows":[[0.1]]})");
}

TEST(DataPacket, StringCellsAreEscapedAndRoundTrip) {
    // Escapes anywhere in a run of plain text (the writer skips plain text eight bytes at a time).
    const std::string tricky[] = {
        "aspas \" barra \\ nova\nlinha \x01 ação",
        "1234567\"",
        "12345678\\",
        "123456789012345\x1f",
        "1234567890123456\n",
        "\"1234567890123456",
        "ação ação ação \x7f sem escape \xe2\x82\xac",
        std::string("nul \0 no meio", 14),
    };
    // The plain runs put the special character on both sides of an eight-byte edge: after 7, 8, 15
    // and 16 plain bytes, and at the very start before 16 of them. Accents, the euro sign and \x7f
    // need no escape, and the zero byte must not end the text early.
    for (const std::string& text : tricky) {
        SCOPED_TRACE(text);
        wire::PacketWriter writer;
        writer.addField("T", wire::FieldKind::String, 100);
        writer.beginRow();
        writer.addString(text);
        writer.endRow();
        const DataPacketRef packet = decodedByTheClient(writer.takeText());
        ASSERT_TRUE(packet);
        ASSERT_EQ(packet->rowCount(), 1);
        // The field was declared as a string, which is what makes the cast to StringColumn valid.
        EXPECT_EQ(static_cast<const StringColumn&>(*packet->fields().at(0).column).text(0), text);
    }
    std::string out;
    wire::appendJsonString(out, "abcdefgh\"ijklmnop\x02");
    EXPECT_EQ(out, R"("abcdefgh\"ijklmnop\u0002")");
}

TEST(DataPacket, DecimalTextIsTakenOnlyWhenItIsAPlainJsonNumber) {
    const struct {
        std::string_view text;
        bool taken;
    } cases[] = {
        {"46009", true}, {"-12", true},       {"0", true},      {"0.25", true}, {"46009.5625", true}, {"-0.5", true},
        {"", false},     {"-", false},        {"007", false},   {"1.", false},  {".5", false},        {"1e+16", false},
        {"NaN", false},  {"Infinity", false}, {"1.2.3", false}, {"12a", false}, {"+1", false},        {"1 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        wire::PacketWriter writer;
        writer.addField("N", wire::FieldKind::Float);
        writer.beginRow();
        EXPECT_EQ(writer.addDecimalText(c.text), c.taken);
        if (!c.taken)
            writer.addNull();  // nothing was written: the row still needs its cell
        writer.endRow();
        const DataPacketRef packet = decodedByTheClient(writer.takeText());
        ASSERT_TRUE(packet);
        const wire::TDataPacket::Field& field = packet->fields().at(0);
        EXPECT_EQ(field.firstBadRow, 0);
        if (c.taken)
            EXPECT_EQ(field.column->value(0).toDouble(), std::stod(std::string(c.text)));
        else
            EXPECT_TRUE(field.column->isNull(0)) << "a text not taken must leave only the null";
    }
}

TEST(JsonRpc, RequestCarriesTypedAndByReferenceArguments) {
    // Each argument is a value with a flag that says whether it goes by reference. The $ref
    // wrapper goes around the date tag, giving {"$ref":{"$date":46009}}, and the first argument,
    // with false, stays bare.
    const std::string request = wire::buildRequest(
        "GetAtividades",
        {{QStringLiteral("0001"), false}, {QVariant::fromValue(TDateTime(46009)), true}, {QStringLiteral("T"), true}},
        7);
    // Both sides are parsed before comparing, so white space and the order of members do not
    // matter.
    EXPECT_EQ(json::parse(request), json::parse(R"({"jsonrpc":"2.0","id":7,"method":"GetAtividades",
        "params":["0001",{"$ref":{"$date":46009}},{"$ref":"T"}]})"));
}

TEST(JsonRpc, ReplyGivesEnvelopeAndRefs) {
    // The refs keys are argument positions: 1 is the date and 2 the text. Position 0 is absent, as
    // in a call whose first argument went by value.
    const wire::RpcReply reply = wire::parseReply(
        R"({"jsonrpc":"2.0","id":7,"result":{"return":{"ok":true,"data":[]},"refs":{"1":{"$date":46010.25},"2":"S"}}})");
    EXPECT_EQ(reply.id, 7);
    EXPECT_FALSE(reply.error);
    const wire::ReplyEnvelope* envelope = envelopeOf(reply.returnValue);
    ASSERT_TRUE(envelope);
    // ok is an optional, so comparing it with true also demands that the member was there.
    EXPECT_EQ(envelope->ok, true);
    EXPECT_DOUBLE_EQ(reply.refs.value(1).value<TDateTime>().Value, 46010.25);
    EXPECT_EQ(reply.refs.value(2).toString(), QStringLiteral("S"));

    const wire::RpcReply failed =
        wire::parseReply(R"({"jsonrpc":"2.0","id":8,"error":{"code":-32602,"message":"argumento 2"}})");
    // A JSON-RPC error is part of a valid reply and comes back in the error field; ProtocolError
    // is kept for replies that break the format, as below.
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->code, -32602);
    EXPECT_EQ(failed.error->message, QStringLiteral("argumento 2"));

    // In turn: no JSON, no object, a wrong version, neither result nor error, and a refs key that
    // is not a position.
    const char* const broken[] = {"x", "[]", R"({"jsonrpc":"1.0","id":1,"result":{"return":1}})",
                                  R"({"jsonrpc":"2.0","id":1})",
                                  R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"a":1}}})"};
    for (const char* text : broken)
        EXPECT_THROW(wire::parseReply(text), wire::ProtocolError) << text;
}

namespace {

// A reply that is accepted gives "(parsed)", which matches none of the expected messages, so a
// missing error fails the test and shows in its output.
std::string protocolErrorOf(const std::string& text) {
    try {
        wire::parseReply(text);
    } catch (const wire::ProtocolError& e) {
        return e.what();
    }
    return "(parsed)";
}

// A reply with every part the reader handles: members in an unusual order,
// by-reference values of each kind, two packets and an entry that is none.
const std::string kFullReply =
    R"({"result":{"refs":{"0":"T","1":{"$date":46010.25},"2":12.5,"3":null,"4":true},"return":{"data":[)"
    R"({"fields":[{"name":"A","type":"string","size":9},{"name":"B","type":"float"}],)"
    R"("rows":[["x\u00e9\"",1],[null,-2.5e-3]]},7,)"
    R"({"fields":[{"name":"C","type":"datetime"}],"rows":[[46009]]}],"ok":true}},"id":42,"jsonrpc":"2.0"})";

// The type name follows the value, so the number 12.5 and the text "12.5" do not look alike. Dates
// get a word of their own in front.
std::string textOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<TDateTime>())
        return "date " + std::to_string(value.value<TDateTime>().Value);
    return value.isValid() ? value.toString().toStdString() + "/" + value.typeName() : "null";
}

std::string describe(const wire::RpcReply& reply) {
    std::string text = std::to_string(reply.id);
    for (auto it = reply.refs.cbegin(); it != reply.refs.cend(); ++it)
        text += " " + std::to_string(it.key()) + "=" + textOf(it.value());
    const wire::ReplyEnvelope* envelope = envelopeOf(reply.returnValue);
    if (!envelope)
        return text + " no envelope";
    text += envelope->ok && *envelope->ok ? " ok" : " not ok";
    for (const DataPacketRef& table : envelope->tables) {
        text += table ? " packet:" : " none";
        if (!table)
            continue;
        for (const wire::TDataPacket::Field& field : table->fields())
            for (int row = 0; row < table->rowCount(); ++row)
                text += " " + textOf(field.column->value(row));
    }
    return text;
}

}  // namespace

TEST(JsonRpc, AReplyReadsTheSameWhereverItIsSplit) {
    // The unsplit reply is checked against a written-out text first; otherwise the loop could
    // compare equal but wrong readings.
    const std::string whole = describe(wire::parseReply(kFullReply));
    EXPECT_EQ(whole, "42 0=T/QString 1=date 46010.250000 2=12.5/double 3=null 4=true/bool ok packet: xé\"/QString "
                     "null 1/double -0.0025/double none packet: date 46009.000000");
    for (std::size_t cut = 1; cut < kFullReply.size(); ++cut) {
        const std::string_view text(kFullReply);
        const std::string_view pieces[] = {text.substr(0, cut), text.substr(cut)};
        // ASSERT stops at the first bad cut, which keeps one fault from filling the output with a
        // failure for each later byte.
        ASSERT_EQ(describe(wire::parseReply(pieces)), whole) << "split at byte " << cut;
    }
}

TEST(JsonRpc, EachFaultOfAReplyIsNamed) {
    // Seventy nested lists are well-formed JSON, correctly closed, so this case is refused for its
    // depth alone.
    const std::string deep = std::string(70, '[') + std::string(70, ']');
    const struct {
        std::string reply;
        const char* mustSay;
    } cases[] = {
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1}} x)", "JSON inválido (dados depois do fim do JSON)"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":)" + deep + "}}", "JSON inválido"},
        {R"({"jsonrpc":"2.0","jsonrpc":"2.0","id":1,"result":{"return":1}})", "\"jsonrpc\" aparece mais de uma vez"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"return":2}})", "\"return\" aparece mais de uma vez"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"1":"a","1":"b"}}})", "\"1\" de \"refs\""},
        {R"({"jsonrpc":"2.0","id":18446744073709551615,"result":{"return":1}})", "\"id\" não é um número inteiro"},
        {R"({"jsonrpc":"2.0","id":1.5,"result":{"return":1}})", "\"id\" não é um número inteiro"},
        {R"({"jsonrpc":"2.0","result":{"return":1}})", "falta o membro \"id\""},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1e400}})", "número fora do intervalo"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":{"$date":9e9}}})", "\"$date\" fora das datas"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"1":-1e999}}})", "valor de \"refs\" inválido"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"1":{"$date":"x"}}}})",
         "\"$date\" deve ser um número"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"1":{"$date":1,"x":2}}}})",
         "objeto não é um valor tipado"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"1":[1]}}})", "lista não é um valor tipado"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":[]}})", "\"refs\" não é um objeto"},
        {R"({"jsonrpc":"2.0","id":1,"result":{"return":1,"refs":{"-1":1}}})", "posição de argumento"},
        {R"({"jsonrpc":"2.0","id":1,"error":{"code":1.5,"message":"m"}})", "\"error\" sem \"code\" inteiro"},
        {R"({"jsonrpc":"2.0","id":1,"result":[]})", "falta \"result\" com \"return\""},
    };
    // Some cases are good JSON with a value out of range: the id 18446744073709551615 is 2^64 - 1,
    // too large for a signed 64-bit integer, and 1e400 exceeds the largest double, about 1.8e308.
    // The same overflow inside refs, -1e999, is reported as a fault of refs.
    for (const auto& c : cases) {
        const std::string error = protocolErrorOf(c.reply);
        // rfind with start 0 can match only at the beginning, so this checks the common prefix.
        // The part in mustSay may stand anywhere in the message.
        EXPECT_EQ(error.rfind("Resposta inválida do servidor: ", 0), 0u) << c.reply << "\n  gave: " << error;
        EXPECT_NE(error.find(c.mustSay), std::string::npos) << c.reply << "\n  gave: " << error;
    }
    const wire::RpcReply date = wire::parseReply(R"({"jsonrpc":"2.0","id":null,"result":{"return":{"$date":46009}}})");
    EXPECT_EQ(date.returnValue.value<TDateTime>(), TDateTime(46009))
        << "{\"$date\": n} alone is a date, not an envelope";
    // An id of null is accepted and read as 0, whereas a reply without the member is refused
    // above.
    EXPECT_EQ(date.id, 0);
}
