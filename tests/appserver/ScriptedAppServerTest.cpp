// The scripted server the screen tests talk to: handlers, by-reference values,
// faults on cue and the record of calls.
#include "tests/support/ScriptedAppServer.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"

#include "platform/core/TDateTime.h"
#include "platform/core/wire/ReplyEnvelope.h"

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

using rpctest::kTarget;
using rpctest::postHeader;

// Two of the three parameters go by reference, so the reply's refs hold just positions 0 and 1,
// each written as a text key. Position 0 comes back as it was sent because the handler leaves it
// alone; position 2 is a plain date and does not appear.
TEST(ScriptedAppServer, AnswersHandlersAndRecordsDecodedCalls) {
    ScriptedAppServer server;
    server.setHandler("GetFiliais", [](ScriptedAppServer::Call& call) -> json::value {
        // What the handler writes into its call's args goes back to the client under refs key "1",
        // while the recorded call further down still shows "T".
        call.args[1] = QStringLiteral("mudado");
        return wire::okEnvelope(ScriptedAppServer::packet(
            {"CDFILIAL:string:4", "DT:datetime"}, {{QStringLiteral("0001"), QVariant::fromValue(TDateTime(46009.5))}}));
    });
    TestHttpClient client(server.port());
    EXPECT_EQ(
        client.call(kTarget, R"({"jsonrpc":"2.0","id":1,"method":"rpc.ping","params":[]})").at("result").at("return"),
        true);
    const json::value reply = client.call(
        kTarget,
        R"({"jsonrpc":"2.0","id":2,"method":"GetFiliais","params":[{"$ref":"T"},{"$ref":"T"},{"$date":46000}]})");
    EXPECT_EQ(reply.at("result").at("refs"), (json::object{{"0", "T"}, {"1", "mudado"}}));
    EXPECT_EQ(reply.at("result").at("return").at("data").at(0).at("rows").at(0).at(1).to_number<double>(), 46009.5);

    const QList<ScriptedAppServer::Call> calls = server.callsOf("GetFiliais");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].serverName, QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade"));
    EXPECT_EQ(calls[0].byRef, (QList<bool>{true, true, false}));
    EXPECT_EQ(calls[0].args[1].toString(), QStringLiteral("T")) << "the record keeps what was received";
    EXPECT_DOUBLE_EQ(calls[0].args[2].value<TDateTime>().Value, 46000);
    // The rpc.ping at the start is recorded too, so the count over both methods is 2 where callsOf
    // gives 1.
    EXPECT_EQ(server.calls().size(), 2);
    // No handler is set for GetNada, so the answer carries an error member with -32601, the
    // JSON-RPC code for an unknown method, and no result to read.
    EXPECT_EQ(client.call(kTarget, R"({"jsonrpc":"2.0","id":3,"method":"GetNada"})").at("error").at("code"), -32601);
}

TEST(ScriptedAppServer, FailsOnCue) {
    ScriptedAppServer server;
    server.setPacket("GetProcesso", ScriptedAppServer::packet({"COD:string:40"}, {{QStringLiteral("P1")}}));
    const std::string body = R"({"jsonrpc":"2.0","id":1,"method":"GetProcesso","params":[]})";

    server.setFault("GetProcesso", {ScriptedAppServer::Fault::ErrorEnvelope, QStringLiteral("sem banco")}, 1);
    TestHttpClient client(server.port());
    // An ErrorEnvelope fault is still a successful JSON-RPC reply: the failure sits inside
    // result.return. The RpcError fault below uses the top-level error member instead.
    EXPECT_EQ(client.call(kTarget, body).at("result").at("return"),
              (json::object{{"ok", false}, {"error", "sem banco"}}));
    EXPECT_EQ(client.call(kTarget, body).at("result").at("return").at("ok"), true)
        << "the fault was armed for one call";

    server.setFault("GetProcesso", {ScriptedAppServer::Fault::RpcError, QStringLiteral("ruim"), -32602});
    EXPECT_EQ(client.call(kTarget, body).at("error").at("code"), -32602);

    server.setFault("GetProcesso", {ScriptedAppServer::Fault::DropConnection});
    // Sent raw because call() throws when no response comes, and here the missing response is the
    // expected outcome.
    client.sendRaw(postHeader(body.size()) + body);
    EXPECT_FALSE(client.readResponse()) << "a dropped connection gives no answer";

    ScriptedAppServer::Fault delay{ScriptedAppServer::Fault::Delay};
    delay.delay = std::chrono::milliseconds(300);
    server.setFault("GetProcesso", delay);
    // The drop ended the first client's connection, so the delayed call needs a new one.
    TestHttpClient late(server.port());
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(late.call(kTarget, body).at("result").at("return").at("ok"), true);
    // Only a lower bound is checked, so a slow machine cannot fail the test, and the steady clock
    // does not jump when the system time is changed.
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(300));
    server.clearFault("GetProcesso");
    // Faulted calls are recorded as well: the error envelope, the normal answer, the RPC error,
    // the dropped call and the delayed one make 5.
    EXPECT_EQ(server.callsOf("GetProcesso").size(), 5);
}

}  // namespace

namespace {

TEST(ScriptedAppServer, AnswersOnlyForItsServerObject) {
    ScriptedAppServer server;
    TestHttpClient client(server.port());
    const json::value unknown =
        client.call("/KPU51200.rdmInexistente", R"({"jsonrpc":"2.0","id":1,"method":"rpc.ping","params":[]})");
    EXPECT_EQ(unknown.at("error").at("code"), -32601);
    ScriptedAppServer other(QStringLiteral("Outro.rdmTeste"));
    TestHttpClient otherClient(other.port());
    EXPECT_EQ(otherClient.call("/Outro.rdmTeste", R"({"jsonrpc":"2.0","id":1,"method":"rpc.ping"})")
                  .at("result")
                  .at("return"),
              true);
}

}  // namespace
