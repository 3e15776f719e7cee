// JSON-RPC 2.0 as the dispatcher implements it, without a socket.
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/RemoteDataModule.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "platform/core/TDateTime.h"

#include <QTemporaryDir>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

// Appends "!" to its text and adds a day to its date, so by-reference values
// visibly come back changed.
class EchoModule : public RemoteDataModule {
public:
    EchoModule() : RemoteDataModule("Teste.rdmEco") {
        addMethod({"Eco",
                   {{"texto", ArgKind::String}, {"data", ArgKind::Date}},
                   [](std::vector<QVariant>& args, WorkerDatabase&, size_t) -> MethodResult {
                       args[0] = args[0].toString() + '!';
                       args[1] = QVariant::fromValue(TDateTime(args[1].value<TDateTime>().Value + 1));
                       return json::value("feito");
                   }});
        addMethod({"Falha", {}, [](std::vector<QVariant>&, WorkerDatabase&, size_t) -> MethodResult {
                       throw std::runtime_error("detalhe interno");
                   }});
    }
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : db(DatabaseConfig::parse("sqlite:" + dir.filePath("none.sqlite")), "dispatcher-test") {
        registry.add(std::make_unique<EchoModule>());
        registry.add(std::make_unique<rdmGerenciaProcessoUnidade>());
    }

    json::value dispatch(std::string_view body, std::string_view server = "Teste.rdmEco") {
        JsonRpcDispatcher::Result result = dispatcher.dispatch(server, body, db);
        lastCalls = result.calls;
        return result.body ? json::parse(*result.body) : json::value();
    }

    QTemporaryDir dir;
    RemoteDataModuleRegistry registry;
    JsonRpcDispatcher dispatcher{registry};
    WorkerDatabase db;
    std::vector<CallRecord> lastCalls;
};

struct ErrorCase {
    const char* name;
    const char* server;
    const char* body;
    int code;
    const char* messagePart;  // the message must say what was wrong
};

const ErrorCase kErrorCases[] = {
    {"NotJson", "Teste.rdmEco", R"({"jsonrpc":"2.0",)", -32700, "JSON inválido"},
    {"TooDeep", "Teste.rdmEco", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
     -32700, "JSON inválido"},
    {"EmptyBatch", "Teste.rdmEco", "[]", -32600, "lote vazio"},
    {"NotAnObject", "Teste.rdmEco", "42", -32600, "objeto"},
    {"WrongVersion", "Teste.rdmEco", R"({"jsonrpc":"1.0","id":1,"method":"Eco"})", -32600, "\"jsonrpc\""},
    {"MethodNotText", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":5})", -32600, "method"},
    {"IdOfWrongKind", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":{},"method":"Eco"})", -32600, "\"id\""},
    {"ParamsNotList", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":"x"})", -32600, "params"},
    {"UnknownMethod", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Nada","params":[]})", -32601, "Nada"},
    {"UnknownServer", "KPU99999.rdmNada", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":[]})", -32601,
     "KPU99999.rdmNada"},
    {"NamedParams", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":{"texto":"a"}})", -32602,
     "nomeados"},
    {"TooFewArgs", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":["a"]})", -32602, "espera 2"},
    {"NumberForDate", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":["a",46009]})", -32602,
     "argumento 2 (data)"},
    {"DateForText", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":[{"$date":1},{"$date":1}]})",
     -32602, "argumento 1 (texto)"},
    {"UntypedObject", "Teste.rdmEco",
     R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":[{"$ref":"a","x":1},{"$date":1}]})", -32602, "argumento 1"},
    {"MethodThrows", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Falha"})", -32603, "Erro interno"},
    {"BadSelection", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetFiliais","params":[{"$ref":"[\"SUL\""},{"$ref":"T"}]})", -32602,
     "stGrupoFilial"},
    {"EmptySelection", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetFiliais","params":[{"$ref":"T"},{"$ref":""}]})", -32602, "stFilial"},
    {"BadSituation", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",{"$date":1},{"$date":1},"T","X","T","T","T","T"]})",
     -32602, "stConcluida"},
    {"ProcessKeyNotNumber", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",{"$date":1},{"$date":1},"[\"x\"]","T","T","T","T","T"]})",
     -32602, "stProcesso"},
    {"ResponsibleKeyWithoutKind", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetAtividades","params":["0001",{"$date":1},{"$date":1},"T","T","T","T","T","[\"Xana\"]"]})",
     -32602, "stResponsavel"},
};

class DispatcherErrorTest : public DispatcherTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(DispatcherErrorTest, AnswersTheStandardErrorWithAMessageThatSaysWhy) {
    const ErrorCase& c = GetParam();
    const json::value response = dispatch(c.body, c.server);
    ASSERT_TRUE(response.is_object()) << "an error must be answered even without an id";
    EXPECT_EQ(response.at("jsonrpc"), "2.0");
    ASSERT_TRUE(response.as_object().contains("error")) << json::serialize(response);
    EXPECT_EQ(response.at("error").at("code").as_int64(), c.code);
    const std::string message(response.at("error").at("message").as_string());
    EXPECT_NE(message.find(c.messagePart), std::string::npos) << message;
    EXPECT_EQ(message.find("detalhe interno"), std::string::npos) << "internal details must stay in the log";
    ASSERT_EQ(lastCalls.size(), 1u);
    EXPECT_NE(lastCalls[0].outcome.find(std::to_string(c.code)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, DispatcherErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DispatcherTest, ByReferenceValuesComeBackUnderTheirPosition) {
    const json::value response =
        dispatch(R"({"jsonrpc":"2.0","id":"a1","method":"Eco","params":[{"$ref":"oi"},{"$ref":{"$date":46009.5}}]})");
    EXPECT_EQ(response.at("id"), "a1");
    EXPECT_EQ(response.at("result").at("return"), "feito");
    const json::object& refs = response.at("result").at("refs").as_object();
    EXPECT_EQ(refs.at("0"), "oi!");
    EXPECT_DOUBLE_EQ(refs.at("1").at("$date").to_number<double>(), 46010.5);

    const json::value byValue =
        dispatch(R"({"jsonrpc":"2.0","id":2,"method":"Eco","params":["oi",{"$ref":{"$date":1}}]})");
    EXPECT_FALSE(byValue.at("result").at("refs").as_object().contains("0")) << "a by-value argument sends nothing back";
    EXPECT_TRUE(byValue.at("result").at("refs").as_object().contains("1"));
}

TEST_F(DispatcherTest, BatchAnswersItsRequestsInOrderAndSkipsNotifications) {
    const json::value response = dispatch(R"([
        {"jsonrpc":"2.0","id":1,"method":"Eco","params":["a",{"$date":1}]},
        {"jsonrpc":"2.0","method":"Eco","params":["notificação",{"$date":1}]},
        {"jsonrpc":"2.0","id":2,"method":"Nada"},
        7,
        {"jsonrpc":"2.0","id":3,"method":"Eco","params":["c",{"$date":1}]}])");
    ASSERT_TRUE(response.is_array());
    const json::array& replies = response.as_array();
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_EQ(replies[0].at("id"), 1);
    EXPECT_EQ(replies[1].at("error").at("code"), -32601);
    EXPECT_EQ(replies[2].at("id"), nullptr);
    EXPECT_EQ(replies[2].at("error").at("code"), -32600);
    EXPECT_EQ(replies[3].at("id"), 3);
    EXPECT_EQ(lastCalls.size(), 5u) << "every call is logged, the notification too";
}

TEST_F(DispatcherTest, NotificationsGetNoReply) {
    JsonRpcDispatcher::Result single =
        dispatcher.dispatch("Teste.rdmEco", R"({"jsonrpc":"2.0","method":"Eco","params":["a",{"$date":1}]})", db);
    EXPECT_FALSE(single.body);
    JsonRpcDispatcher::Result batch = dispatcher.dispatch(
        "Teste.rdmEco",
        R"([{"jsonrpc":"2.0","method":"Eco","params":["a",{"$date":1}]},{"jsonrpc":"2.0","method":"Nada"}])", db);
    EXPECT_FALSE(batch.body) << "a batch of notifications only gets no reply, even a failing one";
    ASSERT_EQ(batch.calls.size(), 2u);
    EXPECT_EQ(batch.calls[0].outcome, "ok");
}

TEST_F(DispatcherTest, AnUnreachableDatabaseIsAnErrorEnvelope) {
    const json::value response = dispatch(R"({"jsonrpc":"2.0","id":1,"method":"GetGrupoFilial","params":[]})",
                                          "KPU51200.rdmGerenciaProcessoUnidade");
    const json::value& envelope = response.at("result").at("return");
    EXPECT_EQ(envelope.at("ok"), false);
    EXPECT_NE(std::string(envelope.at("error").as_string()).find("Banco de dados indisponível"), std::string::npos);
    EXPECT_EQ(lastCalls.at(0).outcome.rfind("falha: ", 0), 0u);
}

}  // namespace

namespace {

TEST_F(DispatcherTest, EveryModuleAnswersPingAndAnUnknownObjectDoesNot) {
    for (const char* server : {"Teste.rdmEco", "KPU51200.rdmGerenciaProcessoUnidade"}) {
        const json::value response = dispatch(R"({"jsonrpc":"2.0","id":9,"method":"rpc.ping","params":[]})", server);
        EXPECT_EQ(response.at("result"), (json::object{{"return", true}, {"refs", json::object{}}})) << server;
    }
    const json::value unknown = dispatch(R"({"jsonrpc":"2.0","id":9,"method":"rpc.ping","params":[]})", "KPU51200.xyz");
    EXPECT_EQ(unknown.at("error").at("code"), -32601);
}

}  // namespace
