// Loading an activity packet that a real appserver wrote, through the client's
// reply path — parseReply, CheckResultServ, SetData into the management
// screen's cdsAtividades, grid attached — against a no-op streaming pass over
// the same bytes: what reading the JSON costs at all. The two alternate call by
// call; each round reports the ratio, and the rounds their median, min and max.
// Also what the dataset keeps per reply byte after the load and once every row
// has been displayed through the grid (calculated fields included).
//
//   build/bin/dataset_load_bench [--scale 21] [--days 7,70] [--rounds 9] [--calls 20]
//                                [--client-cpus 2-3] [--server-cpus 4-5] [benchmark flags]
//
// The server runs on a fresh demo database of that scale (branch 0001, the
// last D days: about 1,000 and 10,000 rows with the defaults).
#include "bench/BenchSupport.h"

#include "host/CheckResultServ.h"
#include "platform/core/TClientDataSet.h"
#include "platform/core/wire/JsonEvents.h"
#include "platform/core/wire/ReplyDecoder.h"
#include "platform/widgets/TDBGrid.h"
#include "screens/Cli_KPU51200.h"

#include <QApplication>

#include <malloc.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Every event, nothing done: the floor of any streaming decode.
struct NoOpDecoder {
    void objectBegin() {}
    void arrayBegin() {}
    void containerEnd() {}
    void key(std::string_view) {}
    void stringPart(std::string_view) {}
    void string(std::string_view) {}
    void number(double) {}
    void integer(std::int64_t) {}
    void boolean(bool) {}
    void null() {}
};

void noOpPass(const std::string& body) {
    NoOpDecoder decoder;
    const std::string_view text(body);
    if (!wire::jsonevents::parse(std::span<const std::string_view>(&text, 1), decoder).empty())
        throw std::runtime_error("the reply is not JSON");
}

void load(TClientDataSet& dataSet, const std::string& body) {
    const wire::RpcReply reply = wire::parseReply(body);
    dataSet.SetData(CheckResultServ(reply.returnValue, true, 0));
}

std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_ReplyLoad(benchmark::State& state, TfrmGerenciaProcessoUnidade* screen, const std::string* body) {
    bench::alternate(
        state, [&] { noOpPass(*body); }, [&] { load(*screen->cdsAtividades, *body); });
    state.counters["rows"] = screen->cdsAtividades->RecordCount();
    state.counters["reply_bytes"] = static_cast<double>(body->size());
}

// What the dataset keeps, by its own count and as malloc sees it, per reply byte.
void BM_DatasetMemory(benchmark::State& state, TfrmGerenciaProcessoUnidade* screen, const std::string* body) {
    TClientDataSet& dataSet = *screen->cdsAtividades;
    // Once before, so what the first display makes once for the process
    // (fonts, locale data) is not counted as the dataset's.
    load(dataSet, *body);
    bench::readEveryRow(*screen->dbgAtividades);
    double afterLoad = 0, afterDisplay = 0, heapAfterLoad = 0, heapAfterDisplay = 0;
    for (auto _ : state) {
        dataSet.Close();
        const std::size_t before = heapInUse();
        load(dataSet, *body);
        afterLoad = static_cast<double>(dataSet.storageBytes());
        heapAfterLoad = static_cast<double>(heapInUse() - before);
        bench::readEveryRow(*screen->dbgAtividades);
        afterDisplay = static_cast<double>(dataSet.storageBytes());
        heapAfterDisplay = static_cast<double>(heapInUse() - before);
        state.SetIterationTime(1);
    }
    const double reply = static_cast<double>(body->size());
    state.counters["rows"] = dataSet.RecordCount();
    state.counters["reply_bytes"] = reply;
    state.counters["kept_after_load"] = afterLoad / reply;
    state.counters["kept_after_display"] = afterDisplay / reply;
    state.counters["heap_after_load"] = heapAfterLoad / reply;
    state.counters["heap_after_display"] = heapAfterDisplay / reply;
}

}  // namespace

int main(int argc, char** argv) {
    bench::Session session(argc, argv);
    session.pinClient();
    TfrmGerenciaProcessoUnidade screen;
    screen.show();
    QApplication::processEvents();

    std::vector<std::unique_ptr<std::string>> bodies;
    for (int days : session.options().days) {
        bodies.push_back(std::make_unique<std::string>(
            bench::fetchActivities(session.server().port(), QStringLiteral("0001"), bench::lastDays(days))));
        const std::string* body = bodies.back().get();
        const std::string suffix = "/days:" + std::to_string(days);
        bench::asRounds(benchmark::RegisterBenchmark(("BM_ReplyLoad" + suffix).c_str(), BM_ReplyLoad, &screen, body),
                        session.options());
        benchmark::RegisterBenchmark(("BM_DatasetMemory" + suffix).c_str(), BM_DatasetMemory, &screen, body)
            ->Iterations(1)
            ->UseManualTime();
    }
    session.run();
    return 0;
}
