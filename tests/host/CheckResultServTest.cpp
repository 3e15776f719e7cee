#include "host/CheckResultServ.h"

#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/ReplyDecoder.h"

#include <gtest/gtest.h>

namespace {

// The envelope as a remote call gives it: read, its packets decoded.
OleVariant replyOf(const char* json) { return toOleVariant(wire::parseEnvelope(json, nullptr)); }

// The two tables differ in fields and in row count, two rows against one, so a packet taken from
// the wrong index shows.
const char* const kTwoTables =
    R"({"ok": true, "data": [
         {"fields": [{"name": "CDFILIAL", "type": "string", "size": 4},
                     {"name": "NMFILIAL", "type": "string", "size": 30}],
          "rows": [["0001", "Matriz"], ["0002", "Filial Sul"]]},
         {"fields": [{"name": "X", "type": "float"}], "rows": [[1.5]]}]})";

// Only EServerReplyError is turned into text. An exception of another type passes through and
// fails the test.
std::string errorOf(const OleVariant& reply, bool raise, int index) {
    try {
        CheckResultServ(reply, raise, index);
    } catch (const EServerReplyError& e) {
        return e.what();
    }
    return "(no error)";
}

}  // namespace

TEST(CheckResultServ, GivesThePacketOfAGoodReplyReadyToLoad) {
    const OleVariant packet = CheckResultServ(replyOf(kTwoTables), true, 0);
    const wire::TDataPacket* decoded = packetOf(packet);
    ASSERT_NE(decoded, nullptr);
    ASSERT_EQ(decoded->fields().size(), 2u);

    TClientDataSet cds;
    new TStringField(&cds, QStringLiteral("CDFILIAL"), 4);
    new TStringField(&cds, QStringLiteral("NMFILIAL"), 30);
    cds.SetData(packet);
    EXPECT_EQ(cds.RecordCount(), 2);
    EXPECT_EQ(cds.FieldByName(QStringLiteral("NMFILIAL"))->AsString(), QStringLiteral("Matriz"));

    const OleVariant secondPacket = CheckResultServ(replyOf(kTwoTables), true, 1);
    const wire::TDataPacket* second = packetOf(secondPacket);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->rowCount(), 1);
}

TEST(CheckResultServ, AnErrorEnvelopeRaisesTheServersMessageOrGivesNull) {
    const OleVariant reply = replyOf(R"({"ok": false, "error": "Banco de dados indisponível: sem conexão"})");
    EXPECT_EQ(errorOf(reply, true, 0), "Banco de dados indisponível: sem conexão");
    OleVariant result;
    EXPECT_NO_THROW(result = CheckResultServ(reply, false, 0));
    EXPECT_FALSE(result.isValid());
}

TEST(CheckResultServ, AMalformedReplyIsAlwaysAnError) {
    const OleVariant cases[] = {
        OleVariant(),
        OleVariant(42),
        OleVariant(QStringLiteral("não é json")),
        replyOf(R"([1, 2])"),
        replyOf(R"({"data": []})"),
        replyOf(R"({"ok": "sim", "data": []})"),
        replyOf(R"({"ok": true})"),
        replyOf(R"({"ok": true, "data": {"fields": []}})"),
        replyOf(R"({"ok": true, "data": [7]})"),
        replyOf(R"({"ok": false})"),
        replyOf(R"({"ok": true, "ok": true, "data": []})"),
        replyOf(R"({"ok": true, "data": [], "data": []})"),
    };
    // Both values of the flag are tried because it applies to errors the server reports, not to
    // replies that cannot be understood. A result of 0 from rfind with start 0 means that the
    // message begins with the given text.
    for (const OleVariant& reply : cases) {
        for (bool raise : {true, false}) {
            const std::string error = errorOf(reply, raise, 0);
            EXPECT_EQ(error.rfind("Resposta inválida do servidor: ", 0), 0u) << error;
        }
    }
}

TEST(CheckResultServ, AMissingTableIndexIsAnError) {
    // The reply has tables 0 and 1, so 2 is the first index past the end. The message must name
    // the index asked for.
    for (int index : {2, -1, 100}) {
        const std::string error = errorOf(replyOf(kTwoTables), true, index);
        EXPECT_NE(error.find("tabela " + std::to_string(index)), std::string::npos) << error;
    }
}

TEST(CheckResultServ, AcceptsTheReplyAsJsonText) {
    const OleVariant packet = CheckResultServ(OleVariant(QString::fromUtf8(kTwoTables)), true, 0);
    ASSERT_NE(packetOf(packet), nullptr);
}
