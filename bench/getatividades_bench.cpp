// A branch move on the management screen against the same rows read in-process
// by the server's own query (the log by its index, the names from memory) into
// plain structs. The two sides of each alternate call by call; a round reports
// their ratio, the rounds its median, min and max. The direct read runs on a
// thread pinned to the server's CPUs, where the server's query runs (or to
// --floor-cpus, to see what placement does), and is timed there. The move is timed with the repaint that follows it
// (what the user waits for), which is also reported alone (repaint_ms) and left out (ratio_without_repaint). Three more
// pairs tell where a move's time goes, each against the same direct read: the same request as one plain HTTP exchange
// on this thread (the server and the loopback); the call through the screen's connection with the reply read (the
// client's transport and decoding); and that call loaded into the screen's dataset with the rows on show and the
// repaint (all of a move but its busy animation).
//
//   build/bin/getatividades_bench [--scale 21] [--days 7,70] [--rounds 9] [--calls 20] [--workers 4]
//                                 [--client-cpus 2-3] [--server-cpus 4-5] [--floor-cpus 4-5] [benchmark flags]
//
// The module's own screen is opened through IniProc in a host frame and talks
// to a real appserver (a fresh demo database of that scale, pinned to the
// server CPUs; this process to the client CPUs). A move sets the branch row,
// which runs cdsFiliaisAfterScroll: GetAtividades with the busy animation, the
// call, CheckResultServ and SetData; then the rows the activity grid shows are
// read through its model, which computes their calculated fields, and the
// events are processed (the grid repaints). Moves alternate between branches
// 0001 and 0002 over the last D days; the direct read reads the same branch
// each time, from the same file. bench/activity_query.sh compares the query
// with the log's range scan (activity_query_bench).
#include "bench/BenchSupport.h"
#include "bench/GetAtividadesCall.h"
#include "bench/PlainRows.h"

#include "appserver/WorkerDatabase.h"
#include "host/CheckResultServ.h"
#include "host/HostSettings.h"
#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"

#include "host/TNetConnection.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const QString kBranches[] = {QStringLiteral("0001"), QStringLiteral("0002")};

struct Context {
    QString database;  // the server's, as a --database location
    bench::PinnedThread* serverCpus = nullptr;
    std::unique_ptr<WorkerDatabase> db;  // made and used on serverCpus' thread
    bench::PlainRows rows;               // the direct read's, on that thread too
    quint16 port = 0;
    TfrmGerenciaProcessoUnidade* screen = nullptr;
};

// The direct read of a branch, on the server's CPUs, timed there.
std::chrono::steady_clock::duration directRead(Context* context, const QString& branch, const bench::Period& period,
                                               std::size_t& rows) {
    return context->serverCpus->run([&] {
        if (!context->db)
            context->db =
                std::make_unique<WorkerDatabase>(DatabaseConfig::parse(context->database), QStringLiteral("floor"));
        bench::readActivities(*context->db, branch, period, context->rows);
        rows = context->rows.rows;
    });
}

// The direct read against a subject that asks for the same branch, alternating
// between the two branches; gives the rows the last direct read had.
template <class Subject, class Settle>
std::size_t againstDirectRead(benchmark::State& state, Context* context, int days, Subject&& subject, Settle&& settle) {
    const bench::Period period = bench::lastDays(days);
    int floorBranch = 0, subjectBranch = 0;
    std::size_t rows = 0;
    bench::alternate(
        state,
        [&] {
            const auto took = directRead(context, kBranches[floorBranch], period, rows);
            floorBranch ^= 1;
            return took;
        },
        [&] {
            subject(subjectBranch, period);
            subjectBranch ^= 1;
        },
        settle);
    state.counters["rows"] = double(rows);
    return rows;
}

template <class Subject>
std::size_t againstDirectRead(benchmark::State& state, Context* context, int days, Subject&& subject) {
    return againstDirectRead(state, context, days, subject, [] {});
}

// Processes the events a call left (the grid's repaint); gives how long it took.
double repaintMs() {
    const auto start = std::chrono::steady_clock::now();
    QApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_BranchMove(benchmark::State& state, Context* context, int days) {
    const bench::Period period = bench::lastDays(days);
    FiltroAtual.dtDataIni = period.first;
    FiltroAtual.dtDataFin = period.last;
    TfrmGerenciaProcessoUnidade& screen = *context->screen;
    double repaint = 0;
    const std::size_t rows = againstDirectRead(state, context, days, [&](int branch, const bench::Period&) {
        screen.cdsFiliais->SetRecNo(branch + 1);
        bench::readRowsOnShow(*screen.dbgAtividades);
        repaint += repaintMs();
    });
    const double calls = double(state.iterations());
    state.counters["repaint_ms"] = repaint / calls;
    state.counters["ratio_without_repaint"] =
        (state.counters["subject_ms"] - repaint / calls) / state.counters["floor_ms"];
    if (std::size_t(screen.cdsAtividades->RecordCount()) != rows)
        state.SkipWithError("the screen and the direct read disagree on the rows");
}

void BM_PlainExchange(benchmark::State& state, Context* context, int days) {
    std::size_t bytes = 0;
    againstDirectRead(state, context, days, [&](int branch, const bench::Period& period) {
        bytes = bench::fetchActivities(context->port, kBranches[branch], period).size();
    });
    state.counters["reply_bytes"] = double(bytes);
}

void BM_CallAndRead(benchmark::State& state, Context* context, int days) {
    RemoteObject& server = context->screen->netGerenciaProcessoUnidade->AppServer();
    againstDirectRead(state, context, days, [&](int branch, const bench::Period& period) {
        benchmark::DoNotOptimize(bench::callGetAtividades(server, kBranches[branch], period));
    });
}

// The move's data path without its busy animation: the call, the reply
// check, the load into the screen's dataset and the rows on show.
void BM_CallLoadAndShow(benchmark::State& state, Context* context, int days) {
    TfrmGerenciaProcessoUnidade& screen = *context->screen;
    RemoteObject& server = screen.netGerenciaProcessoUnidade->AppServer();
    againstDirectRead(state, context, days, [&](int branch, const bench::Period& period) {
        screen.cdsAtividades->SetData(
            CheckResultServ(bench::callGetAtividades(server, kBranches[branch], period), true, 0));
        bench::readRowsOnShow(*screen.dbgAtividades);
        repaintMs();
    });
}

// The host's main window, as hostapp makes it, with the module's screen in it.
TfrmGerenciaProcessoUnidade* openScreen(quint16 port) {
    auto* frame = new QMainWindow;
    frame->setCentralWidget(new QMdiArea(frame));
    frame->resize(1280, 800);
    Application->setMainForm(frame);
    frame->show();
    HostSettings::setCommandLine({QStringLiteral("--server"), QStringLiteral("127.0.0.1:%1").arg(port)});
    IniProc();
    if (!frmGerenciaProcessoUnidade || frmGerenciaProcessoUnidade->cdsFiliais->RecordCount() < 2)
        throw std::runtime_error("the management screen did not open with the demo branches");
    QApplication::processEvents();
    return frmGerenciaProcessoUnidade;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Session session(argc, argv);
    Context context;
    context.database = QStringLiteral("sqlite:") + session.server().sqlitePath();
    context.port = session.server().port();
    context.screen = openScreen(context.port);
    session.pinClient();
    // Made after pinClient, which pins every thread of the process there.
    bench::PinnedThread serverCpus(session.options().floorCpus);
    context.serverCpus = &serverCpus;
    std::size_t rows = 0;
    directRead(&context, kBranches[0], bench::lastDays(1), rows);  // the names, read once per version of them
    const bench::Options& options = session.options();

    using Bench = void (*)(benchmark::State&, Context*, int);
    const std::pair<const char*, Bench> benchmarks[] = {{"BM_BranchMove", BM_BranchMove},
                                                        {"BM_PlainExchange", BM_PlainExchange},
                                                        {"BM_CallAndRead", BM_CallAndRead},
                                                        {"BM_CallLoadAndShow", BM_CallLoadAndShow}};
    for (int days : options.days)
        for (const auto& [name, run] : benchmarks)
            bench::asRounds(
                benchmark::RegisterBenchmark((name + ("/days:" + std::to_string(days))).c_str(), run, &context, days),
                options);
    session.run();
    serverCpus.run([&] { context.db.reset(); });
    return 0;
}
