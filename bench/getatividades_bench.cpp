// GetAtividades end to end — appserver over loopback, CheckResultServ, SetData
// into cdsAtividades — against the same rows read by a direct SQLite query in
// this process. Prints both and their ratio (target: at most 2.0).
//
//   build/bin/getatividades_bench [--scale N] [--days D] [--workers N] [benchmark flags]
//
// It starts build/bin/appserver with --init-demo --demo-scale N on a temporary
// SQLite database and asks for branch 0001 over the last D days (about 1,000
// activities with the defaults).
#include "appserver/ActivityFilter.h"
#include "host/CheckResultServ.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/TDateTime.h"
#include "platform/widgets/RemoteDispatch.h"
#include "tests/support/AppServerProcess.h"

#include "platform/core/wire/JsonRpc.h"

#include <QCoreApplication>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

int g_scale = 21;
int g_days = 7;
QString g_workers = QStringLiteral("4");
std::unique_ptr<AppServerProcess> g_server;

struct Period {
    TDateTime first, last;
};

Period period() {
    const TDateTime today = Date();
    return {TDateTime(today.Value - (g_days - 1)), today};
}

// The activity dataset as the management screen declares it (its packet fields).
void declareActivityFields(TClientDataSet& cds) {
    for (const char* name : {"DTLOGATIVFILIAL", "DTPROCESSA"})
        new TDateTimeField(&cds, name);
    new TStringField(&cds, "NMATIVIDADEFILIAL", 100);
    new TStringField(&cds, "NMPROCESSOFILIAL", 100);
    new TStringField(&cds, "NMOPERCONCL", 40);
    new TStringField(&cds, "NMOPERVALID", 40);
    new TStringField(&cds, "DSLOGATIVFILIAL", 4000);
    new TStringField(&cds, "NMOPERATU", 40);
    new TStringField(&cds, "NMOPERADOR", 40);
    new TStringField(&cds, "DSGRUPOPER", 30);
    new TDateTimeField(&cds, "DTCONCLUSAO");
    new TDateTimeField(&cds, "DTVALIDACAO");
    new TStringField(&cds, "CDFILIAL", 4);
    for (const char* name : {"NRORDENAATIVIDADE", "NRATIVIDADEFILIAL", "NRRESPATIVFILIAL"})
        new TFloatField(&cds, name);
    new TDateTimeField(&cds, "DTATUALIZACAO");
}

void BM_EndToEnd(benchmark::State& state) {
    RemoteObject server;
    server.open(g_server->host(), g_server->port(), QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade"), 30000);
    TClientDataSet cdsAtividades;
    declareActivityFields(cdsAtividades);
    const Period p = period();
    TDateTime first = p.first, last = p.last;
    QString processes = "T", concluded = "T", validated = "T", concluders = "T", validators = "T", responsibles = "T";
    for (auto _ : state) {
        const QVariant reply = server.invoke(QStringLiteral("GetAtividades"),
                                             {QStringLiteral("0001"), &first, &last, &processes, &concluded, &validated,
                                              &concluders, &validators, &responsibles});
        cdsAtividades.SetData(CheckResultServ(reply, true, 0));
        benchmark::DoNotOptimize(cdsAtividades.RecordCount());
    }
    state.counters["rows"] = cdsAtividades.RecordCount();
}

// The same query the server runs, through the SQLite C API, every column read.
void BM_DirectSQLite(benchmark::State& state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(g_server->sqlitePath().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the benchmark database");
    const Period p = period();
    std::vector<QVariant> args{QStringLiteral("0001"), QVariant::fromValue(p.first), QVariant::fromValue(p.last),
                               QStringLiteral("T"),    QStringLiteral("T"),          QStringLiteral("T"),
                               QStringLiteral("T"),    QStringLiteral("T"),          QStringLiteral("T")};
    const BoundSql bound = activitySql(ActivityFilter::fromArguments(args), SqlDialect::SQLite);
    const QByteArray sql = bound.sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &statement, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    const QByteArray branch = bound.values[0].toString().toUtf8();
    int rows = 0;
    for (auto _ : state) {
        sqlite3_reset(statement);
        sqlite3_bind_text(statement, 1, branch.constData(), int(branch.size()), SQLITE_STATIC);
        sqlite3_bind_double(statement, 2, bound.values[1].toDouble());
        sqlite3_bind_double(statement, 3, bound.values[2].toDouble());
        rows = 0;
        size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            ++rows;
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
                    benchmark::DoNotOptimize(sqlite3_column_text(statement, c));
                    bytes += size_t(sqlite3_column_bytes(statement, c));
                } else
                    benchmark::DoNotOptimize(sqlite3_column_double(statement, c));
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = rows;
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

// Where the time goes: with argument 0 only the client's decoding of a reply
// captured once (parse, CheckResultServ, SetData); with 1 the same after a
// plain blocking HTTP exchange on this thread (no RemoteObject).
void BM_ClientDecode(benchmark::State& state) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    asio::io_context ioc;
    boost::beast::tcp_stream stream(ioc);
    stream.connect({asio::ip::make_address("127.0.0.1"), g_server->port()});
    const Period p = period();
    const std::string body = wire::buildRequest("GetAtividades",
                                                {{QStringLiteral("0001"), false},
                                                 {QVariant::fromValue(p.first), true},
                                                 {QVariant::fromValue(p.last), true},
                                                 {QStringLiteral("T"), true},
                                                 {QStringLiteral("T"), true},
                                                 {QStringLiteral("T"), true},
                                                 {QStringLiteral("T"), true},
                                                 {QStringLiteral("T"), true},
                                                 {QStringLiteral("T"), true}},
                                                1);
    http::request<http::string_body> request(http::verb::post, "/KPU51200.rdmGerenciaProcessoUnidade", 11, body);
    request.set(http::field::host, "127.0.0.1");
    request.prepare_payload();
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    auto fetch = [&] {
        response = {};
        http::write(stream, request);
        http::read(stream, buffer, response);
    };
    fetch();
    TClientDataSet cdsAtividades;
    declareActivityFields(cdsAtividades);
    const bool withNetwork = state.range(0) != 0;
    for (auto _ : state) {
        if (withNetwork) {
            // No event loop runs here, so nothing reads the server's log pipe;
            // once full, the server would block writing its call log.
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
            fetch();
        }
        const wire::RpcReply reply = wire::parseReply(response.body());
        cdsAtividades.SetData(CheckResultServ(reply.returnValue, true, 0));
        benchmark::DoNotOptimize(cdsAtividades.RecordCount());
    }
    state.counters["rows"] = cdsAtividades.RecordCount();
    state.counters["bytes"] = double(response.body().size());
}

// Console output plus the ratio of the two benchmarks at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                m_times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto endToEnd = m_times.find("BM_EndToEnd"), direct = m_times.find("BM_DirectSQLite");
        if (endToEnd != m_times.end() && direct != m_times.end() && direct->second > 0)
            std::printf("\nGetAtividades end to end: %.3f ms, direct SQLite: %.3f ms, ratio %.2f (target <= 2.0)\n",
                        endToEnd->second, direct->second, endToEnd->second / direct->second);
    }

private:
    std::map<std::string, double> m_times;
};

}  // namespace

BENCHMARK(BM_DirectSQLite)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClientDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            g_scale = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--days") == 0 && i + 1 < argc)
            g_days = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--workers") == 0 && i + 1 < argc)
            g_workers = QString::fromLatin1(argv[++i]);
        else
            rest.push_back(argv[i]);
    }
    int restCount = int(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    AppServerProcess::Options options;
    options.demoScale = g_scale;
    options.extraArgs = {QStringLiteral("--workers"), g_workers};
    g_server = std::make_unique<AppServerProcess>(options);
    g_server->start();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_server.reset();
    benchmark::Shutdown();
    return 0;
}
