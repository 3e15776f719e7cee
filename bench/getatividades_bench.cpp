// A branch move on the management screen against the same rows read by a
// direct SQLite query into plain structs, and the activity query against the
// log table's range scan alone. The two sides of each alternate call by call;
// a round reports their ratio, the rounds its median, min and max. Two more
// pairs tell where a move's time goes, each against the same direct read: the
// same request as one plain HTTP exchange on this thread (the server and the
// loopback); the call through the screen's connection with the reply read (the
// client's transport and decoding); and that call loaded into the screen's
// dataset with the rows on show (all of a move but its busy animation).
//
//   build/bin/getatividades_bench [--scale 21] [--days 7,70] [--rounds 9] [--calls 20] [--workers 4]
//                                 [--client-cpus 2-3] [--server-cpus 4-5] [benchmark flags]
//
// The module's own screen is opened through IniProc in a host frame and talks
// to a real appserver (a fresh demo database of that scale, pinned to the
// server CPUs; this process to the client CPUs). A move sets the branch row,
// which runs cdsFiliaisAfterScroll: GetAtividades with the busy animation, the
// call, CheckResultServ and SetData; then the rows the activity grid shows are
// read through its model, which computes their calculated fields. Moves
// alternate between branches 0001 and 0002 over the last D days; the direct
// read reads the same branch each time, in this process, from the same file.
#include "bench/BenchSupport.h"
#include "bench/DirectRead.h"
#include "bench/GetAtividadesCall.h"

#include "host/CheckResultServ.h"
#include "host/HostSettings.h"
#include "module/ModuleState.h"
#include "platform/core/TClientDataSet.h"
#include "platform/widgets/TApplication.h"
#include "platform/widgets/TDBGrid.h"
#include "screens/Cli_KPU51200.h"
#include "screens/Cli_KPU51210.h"

#include "host/TNetConnection.h"
#include "platform/widgets/RemoteDispatch.h"

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const QString kBranches[] = {QStringLiteral("0001"), QStringLiteral("0002")};

// The log's own columns for the branch and period, as its index reads them.
const QString kLogRangeScan = QStringLiteral(
    "SELECT L.NRLOGATIVFILIAL, L.CDFILIAL, L.NRATIVIDADEFILIAL, L.NRRESPATIVFILIAL, L.DTLOGATIVFILIAL, L.DTPROCESSA,"
    " L.DSLOGATIVFILIAL, L.CDOPERCONCL, L.DTCONCLUSAO, L.CDOPERVALID, L.DTVALIDACAO, L.CDOPERATU, L.DTATUALIZACAO,"
    " L.NRORDENAATIVIDADE FROM LOGATIVFILIAL L"
    " WHERE L.CDFILIAL = ? AND L.DTLOGATIVFILIAL >= ? AND L.DTLOGATIVFILIAL < ?");

struct Context {
    sqlite3* db = nullptr;
    quint16 port = 0;
    TfrmGerenciaProcessoUnidade* screen = nullptr;
};

// The direct read against a subject that asks for the same branch, alternating
// between the two branches; gives the rows the last direct read had.
template <class Subject, class Settle>
std::size_t againstDirectRead(benchmark::State& state, Context* context, int days, Subject&& subject, Settle&& settle) {
    const bench::Period period = bench::lastDays(days);
    bench::DirectQuery direct(context->db, bench::activityQuery(period));
    int floorBranch = 0, subjectBranch = 0;
    std::size_t rows = 0;
    bench::alternate(
        state,
        [&] {
            rows = direct.read(kBranches[floorBranch], period).size();
            floorBranch ^= 1;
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

void BM_BranchMove(benchmark::State& state, Context* context, int days) {
    const bench::Period period = bench::lastDays(days);
    FiltroAtual.dtDataIni = period.first;
    FiltroAtual.dtDataFin = period.last;
    TfrmGerenciaProcessoUnidade& screen = *context->screen;
    const std::size_t rows = againstDirectRead(
        state, context, days,
        [&](int branch, const bench::Period&) {
            screen.cdsFiliais->SetRecNo(branch + 1);
            bench::readRowsOnShow(*screen.dbgAtividades);
        },
        // The grid's repaint after the load: not a part of the move, and not
        // to be left for the next call's wait to do.
        [] { QApplication::processEvents(); });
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
    againstDirectRead(
        state, context, days,
        [&](int branch, const bench::Period& period) {
            screen.cdsAtividades->SetData(
                CheckResultServ(bench::callGetAtividades(server, kBranches[branch], period), true, 0));
            bench::readRowsOnShow(*screen.dbgAtividades);
        },
        [] { QApplication::processEvents(); });
}

void BM_QueryOverRangeScan(benchmark::State& state, Context* context, int days) {
    const bench::Period period = bench::lastDays(days);
    bench::DirectQuery scan(context->db, kLogRangeScan);
    bench::DirectQuery query(context->db, bench::activityQuery(period));
    std::size_t rows = 0;
    bench::alternate(
        state, [&] { scan.read(kBranches[0], period); }, [&] { rows = query.read(kBranches[0], period).size(); });
    state.counters["rows"] = double(rows);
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
    if (sqlite3_open_v2(session.server().sqlitePath().toUtf8().constData(), &context.db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        throw std::runtime_error("cannot open the benchmark database");
    context.port = session.server().port();
    context.screen = openScreen(context.port);
    session.pinClient();
    const bench::Options& options = session.options();

    using Bench = void (*)(benchmark::State&, Context*, int);
    const std::pair<const char*, Bench> benchmarks[] = {{"BM_BranchMove", BM_BranchMove},
                                                        {"BM_QueryOverRangeScan", BM_QueryOverRangeScan},
                                                        {"BM_PlainExchange", BM_PlainExchange},
                                                        {"BM_CallAndRead", BM_CallAndRead},
                                                        {"BM_CallLoadAndShow", BM_CallLoadAndShow}};
    for (int days : options.days)
        for (const auto& [name, run] : benchmarks)
            bench::asRounds(
                benchmark::RegisterBenchmark((name + ("/days:" + std::to_string(days))).c_str(), run, &context, days),
                options);
    session.run();
    sqlite3_close(context.db);
    return 0;
}
