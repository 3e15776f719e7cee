// JSON-RPC 2.0 as the dispatcher implements it, without a socket.
#include "appserver/CallCancellation.h"
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/RemoteDataModule.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "platform/core/TDateTime.h"
#include "platform/core/wire/PacketWriter.h"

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
        // Changes its second argument only when the first asks for it.
        addMethod({"Talvez",
                   {{"mudar", ArgKind::String}, {"texto", ArgKind::String}},
                   [](std::vector<QVariant>& args, WorkerDatabase&, size_t) -> MethodResult {
                       if (args[0].toString() == "S")
                           args[1] = args[1].toString() + '!';
                       return json::value("feito");
                   }});
        addMethod({"Falha", {}, [](std::vector<QVariant>&, WorkerDatabase&, size_t) -> MethodResult {
                       throw std::runtime_error("detalhe interno");
                   }});
        // A packet of 1,000 rows of 100 bytes each; counts the rows it wrote.
        addMethod({"Linhas", {}, [this](std::vector<QVariant>&, WorkerDatabase&, size_t replyLimit) -> MethodResult {
                       wire::PacketWriter packet;
                       packet.setByteLimit(replyLimit);
                       packet.addField("TEXTO", wire::FieldKind::String, 100);
                       for (int i = 0; i < 1000; ++i) {
                           packet.beginRow();
                           packet.addString(std::string(95, 'x'));
                           packet.endRow();
                           ++rowsWritten;
                       }
                       return MethodResult::fromText(packet.takeText());
                   }});
        // Stands for a client that goes away while its call runs.
        addMethod({"Abandona", {}, [this](std::vector<QVariant>&, WorkerDatabase&, size_t) -> MethodResult {
                       cancellation.cancel();
                       return json::value("tarde demais");
                   }});
    }

    int rowsWritten = 0;
    CallCancellation cancellation;
};

class DispatcherTest : public ::testing::Test {
protected:
    DispatcherTest() : db(DatabaseConfig::parse("sqlite:" + dir.filePath("none.sqlite")), "dispatcher-test") {
        auto module = std::make_unique<EchoModule>();
        echo = module.get();
        registry.add(std::move(module));
        registry.add(std::make_unique<rdmGerenciaProcessoUnidade>());
    }

    json::value dispatch(std::string_view body, std::string_view server = "Teste.rdmEco") {
        return parsed(dispatcher.dispatch(server, body, db));
    }

    json::value parsed(const JsonRpcDispatcher::Result& result) {
        lastCalls = result.calls;
        return result.body ? json::parse(*result.body) : json::value();
    }

    QTemporaryDir dir;
    RemoteDataModuleRegistry registry;
    EchoModule* echo = nullptr;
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
    {"FractionalId", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1.5,"method":"Eco"})", -32600, "número inteiro"},
    {"NonFiniteId", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1e400,"method":"Eco"})", -32600, "número inteiro"},
    {"IdWithExponent", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1e2,"method":"Eco"})", -32600, "expoente"},
    {"NonFiniteDate", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":["a",{"$date":1e400}]})",
     -32602, "argumento 2 (data) não é um valor válido: \"$date\" não é um número finito"},
    {"NulInText", "Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Eco","params":["0001\u0000x",{"$date":1}]})",
     -32602, "argumento 1 (texto) contém o caractere NUL"},
    {"NulInKey", "KPU51200.rdmGerenciaProcessoUnidade",
     R"({"jsonrpc":"2.0","id":1,"method":"GetFiliais","params":[{"$ref":"T"},{"$ref":"[\"0002\",\"0001\\u0000x\"]"}]})",
     -32602, "argumento 2 (stFilial): a chave 2 contém o caractere NUL"},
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
    ASSERT_TRUE(response.is_object()) << "an error must be answered, as JSON, even without a usable id";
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

TEST_F(DispatcherTest, OnlyByReferenceValuesTheMethodChangedComeBack) {
    const json::value unchanged =
        dispatch(R"({"jsonrpc":"2.0","id":1,"method":"Talvez","params":[{"$ref":"N"},{"$ref":"oi"}]})");
    EXPECT_EQ(unchanged.at("result").at("refs"), json::object{}) << "a value the method left as sent is not echoed";

    const json::value changed =
        dispatch(R"({"jsonrpc":"2.0","id":2,"method":"Talvez","params":[{"$ref":"S"},{"$ref":"oi"}]})");
    EXPECT_EQ(changed.at("result").at("refs"), (json::object{{"1", "oi!"}}));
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

namespace {

TEST_F(DispatcherTest, IntegerIdsComeBackAsTheRequestWroteThem) {
    for (const char* id : {"0", "-7", "9007199254740993", "18446744073709551615", "-9223372036854775808"}) {
        const std::string body = std::string(R"({"jsonrpc":"2.0","method":"rpc.ping","id":)") + id + "}";
        const JsonRpcDispatcher::Result result = dispatcher.dispatch("Teste.rdmEco", body, db);
        ASSERT_TRUE(result.body);
        EXPECT_NE(result.body->find(std::string("\"id\":") + id + ","), std::string::npos)
            << "id " << id << " must be echoed digit for digit: " << *result.body;
    }
}

TEST_F(DispatcherTest, AReplyOverItsByteBudgetIsAnErrorAndStopsTheWriting) {
    JsonRpcDispatcher limited(registry, DispatchLimits{100, 20'000, 1'000'000});
    const json::value response =
        parsed(limited.dispatch("Teste.rdmEco", R"({"jsonrpc":"2.0","id":1,"method":"Linhas"})", db));
    EXPECT_EQ(response.at("error").at("code"), -32001) << json::serialize(response);
    const std::string message(response.at("error").at("message").as_string());
    EXPECT_NE(message.find("Linhas passaria do limite de 20000 bytes por chamada"), std::string::npos) << message;
    EXPECT_LE(echo->rowsWritten, 20'000 / 100 + 1) << "the packet must stop once past the budget, not be built whole";
    EXPECT_EQ(lastCalls.at(0).outcome.rfind("erro -32001", 0), 0u);
}

TEST_F(DispatcherTest, ABatchStopsRunningOnceItsRepliesReachTheBatchBudget) {
    // Each reply is about 100 kB: two fit in the batch's 250 kB, the third does not.
    JsonRpcDispatcher limited(registry, DispatchLimits{100, 200'000, 250'000});
    const json::value response = parsed(limited.dispatch("Teste.rdmEco", R"([
        {"jsonrpc":"2.0","id":1,"method":"Linhas"},
        {"jsonrpc":"2.0","id":2,"method":"Linhas"},
        {"jsonrpc":"2.0","id":3,"method":"Linhas"},
        {"jsonrpc":"2.0","method":"Linhas"},
        {"jsonrpc":"2.0","id":5,"method":"Linhas"}])",
                                                         db));
    const json::array& replies = response.as_array();
    ASSERT_EQ(replies.size(), 4u);
    EXPECT_TRUE(replies[0].as_object().contains("result"));
    EXPECT_TRUE(replies[1].as_object().contains("result"));
    EXPECT_EQ(replies[2].at("error").at("code"), -32001);
    EXPECT_NE(std::string(replies[2].at("error").at("message").as_string())
                  .find("limite de 250000 bytes de resposta por lote"),
              std::string::npos)
        << json::serialize(replies[2]);
    EXPECT_EQ(replies[3].at("id"), 5);
    EXPECT_NE(std::string(replies[3].at("error").at("message").as_string()).find("não foi executada"),
              std::string::npos);
    // Two whole packets, the third cut at the 50 kB left of the budget, nothing after it.
    EXPECT_LE(echo->rowsWritten, 2 * 1000 + 500 + 1) << "calls after the budget is spent must not run";
}

TEST_F(DispatcherTest, NoCallStartsOnceTheClientHasGoneAway) {
    const JsonRpcDispatcher::Result result = dispatcher.dispatch("Teste.rdmEco", R"([
        {"jsonrpc":"2.0","id":1,"method":"Abandona"},
        {"jsonrpc":"2.0","id":2,"method":"Linhas"}])",
                                                                 db, &echo->cancellation);
    ASSERT_EQ(result.calls.size(), 1u) << "the call after the client left must not run";
    EXPECT_EQ(result.calls[0].outcome, "abandonada: o cliente fechou a conexão");
    EXPECT_EQ(echo->rowsWritten, 0);

    const JsonRpcDispatcher::Result single =
        dispatcher.dispatch("Teste.rdmEco", R"({"jsonrpc":"2.0","id":3,"method":"Linhas"})", db, &echo->cancellation);
    EXPECT_EQ(single.calls.at(0).outcome, "abandonada: o cliente fechou a conexão");
    EXPECT_EQ(echo->rowsWritten, 0) << "a request whose client has left must not run";
}

// A batch of `calls` Linhas requests, the last `notifications` of them without an id.
std::string linesBatch(size_t calls, size_t notifications) {
    json::array batch;
    for (size_t i = 0; i < calls; ++i) {
        json::object call{{"jsonrpc", "2.0"}, {"method", "Linhas"}};
        if (i + notifications < calls)
            call["id"] = i;
        batch.push_back(std::move(call));
    }
    return json::serialize(batch);
}

TEST_F(DispatcherTest, ABatchOfTheCallLimitIsServedAndOneMoreIsRefusedWithoutRunningAny) {
    struct Case {
        size_t limit;  // 0: the default
        size_t calls;
        size_t notifications;
        bool refused;
    };
    const Case cases[] = {
        {3, 3, 0, false},   {3, 3, 1, false},  {3, 4, 0, true}, {3, 4, 1, true},  // a notification counts as a call
        {0, 100, 0, false}, {0, 101, 0, true},
    };
    for (const Case& c : cases) {
        const size_t limit = c.limit ? c.limit : DispatchLimits{}.maxBatchCalls;
        SCOPED_TRACE(testing::Message() << c.calls << " calls, " << c.notifications << " notifications, limit "
                                        << limit);
        DispatchLimits limits;
        if (c.limit)
            limits.maxBatchCalls = c.limit;
        limits.maxBatchReplyBytes = 64 << 20;  // the count is under test here, not the reply budget
        const JsonRpcDispatcher limited(registry, limits);
        echo->rowsWritten = 0;
        const json::value response = parsed(limited.dispatch("Teste.rdmEco", linesBatch(c.calls, c.notifications), db));
        if (!c.refused) {
            ASSERT_TRUE(response.is_array()) << json::serialize(response).substr(0, 300);
            EXPECT_EQ(response.as_array().size(), c.calls - c.notifications);
            for (const json::value& reply : response.as_array())
                EXPECT_TRUE(reply.as_object().contains("result")) << json::serialize(reply).substr(0, 300);
            EXPECT_EQ(echo->rowsWritten, int(c.calls) * 1000);
            continue;
        }
        ASSERT_TRUE(response.is_object()) << "a refused batch is one error, not a reply per call";
        EXPECT_EQ(response.at("id"), nullptr);
        EXPECT_EQ(response.at("error").at("code"), -32600);
        const std::string message(response.at("error").at("message").as_string());
        EXPECT_NE(message.find("lote com mais de " + std::to_string(limit) + " chamadas"), std::string::npos)
            << message;
        EXPECT_EQ(echo->rowsWritten, 0) << "no call of a refused batch may run";
        ASSERT_EQ(lastCalls.size(), 1u);
        EXPECT_EQ(lastCalls[0].outcome.rfind("erro -32600", 0), 0u) << lastCalls[0].outcome;
    }
}

}  // namespace
