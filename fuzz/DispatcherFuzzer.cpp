// Any request body into the dispatcher, over a small real SQLite database:
// whatever comes in, what goes out is a valid JSON-RPC 2.0 response (or
// nothing, for notifications only).
#include "appserver/JsonRpcDispatcher.h"
#include "appserver/RemoteDataModuleRegistry.h"
#include "appserver/WorkerDatabase.h"
#include "appserver/rdmGerenciaProcessoUnidade.h"
#include "db/DemoData.h"
#include "fuzz/FuzzCheck.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <boost/json.hpp>

namespace json = boost::json;

namespace {

// Built once and shared by all inputs of the run, so whatever one input changes in the database is
// there for the next.
struct Server {
    QTemporaryDir dir;
    RemoteDataModuleRegistry registry;
    std::unique_ptr<JsonRpcDispatcher> dispatcher;
    std::unique_ptr<WorkerDatabase> db;
};

Server* g_server = nullptr;

void createDatabase(const DatabaseConfig& config) {
    {
        // The handle lives in its own block because Qt wants no QSqlDatabase copy left when
        // removeDatabase() is called.
        QSqlDatabase db = config.addConnection(QStringLiteral("fuzz-setup"), DatabaseConfig::Access::ReadWrite);
        fuzzCheck(db.open(), "the fuzz database cannot be created");
        DemoOptions options;
        options.today = Date();
        // Three days of log instead of the default 730 keep the start of the fuzzer short.
        options.days = 3;
        fillDemoDatabase(db, config.dialect(), options);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fuzz-setup"));
}

bool isId(const json::value* id) {
    // A missing id (null pointer) fails, while a JSON null passes, as the protocol uses it when
    // the request's id could not be read. Boost.JSON holds 5 as int64 and 18446744073709551615 as
    // uint64, hence both; a fraction is refused.
    return id && (id->is_string() || id->is_int64() || id->is_uint64() || id->is_null());
}

// fuzzCheck() aborts when a check fails, so each line may rely on the ones before it, such as
// dereferencing a pointer just checked.
void checkResponse(const json::value& response) {
    const json::object* object = response.if_object();
    fuzzCheck(object, "a response is not an object");
    const json::value* version = object->if_contains("jsonrpc");
    fuzzCheck(version && *version == "2.0", "a response without \"jsonrpc\": \"2.0\"");
    fuzzCheck(isId(object->if_contains("id")), "a response without a valid id");
    const json::value* result = object->if_contains("result");
    const json::value* error = object->if_contains("error");
    // Fails when both are present as well as when both are missing, so below, no error means that
    // result is not null.
    fuzzCheck((result == nullptr) != (error == nullptr), "a response needs exactly one of result and error");
    if (error) {
        const json::object* fields = error->if_object();
        fuzzCheck(fields && fields->contains("code") && fields->at("code").is_int64(),
                  "an error without an integer code");
        fuzzCheck(fields->contains("message") && fields->at("message").is_string(), "an error without a message");
    } else {
        fuzzCheck(result->is_object() && result->as_object().contains("return") && result->as_object().contains("refs"),
                  "a result without return and refs");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Static, because it must outlive this function and serve every later input.
    static QCoreApplication app(*argc, *argv);  // Qt SQL finds its drivers through it
    g_server = new Server;
    const DatabaseConfig config =
        DatabaseConfig::parse(QStringLiteral("sqlite:") + g_server->dir.filePath("fuzz.sqlite"));
    // The setup connection creates and fills the file before the worker's database is set up over
    // the same configuration.
    createDatabase(config);
    g_server->registry.add(std::make_unique<rdmGerenciaProcessoUnidade>());
    g_server->dispatcher = std::make_unique<JsonRpcDispatcher>(g_server->registry);
    g_server->db = std::make_unique<WorkerDatabase>(config, QStringLiteral("fuzz-worker"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A view of the fuzzer's own bytes, with no terminating zero and possibly empty; it is valid
    // only during this call.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    const JsonRpcDispatcher::Result result =
        g_server->dispatcher->dispatch(rdmGerenciaProcessoUnidade::kServerName, body, *g_server->db);
    // Holds for malformed bodies and notifications too, so it is checked before the return for a
    // missing body.
    fuzzCheck(!result.calls.empty(), "a request that left no log record");
    if (!result.body)
        return 0;
    // With an error code, parse() reports bad JSON through it instead of throwing, so the failure
    // reaches fuzzCheck() with its message.
    boost::system::error_code ec;
    const json::value response = json::parse(*result.body, ec);
    fuzzCheck(!ec, "the response is not JSON");
    if (const json::array* batch = response.if_array()) {
        // JSON-RPC answers a batch of notifications with nothing at all, never with an empty
        // array.
        fuzzCheck(!batch->empty(), "an empty batch response");
        for (const json::value& member : *batch)
            checkResponse(member);
    } else {
        checkResponse(response);
    }
    return 0;
}
