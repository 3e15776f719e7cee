// The activity query of GetAtividades, names included, against the log
// table's range scan alone (every column of the log, same branch and period),
// and against the query it replaced (the names joined per row), each pair read
// in this process through the server's own connection class into plain
// structs, alternated call by call; on SQLite and on PostgreSQL.
//
//   build/bin/activity_query_bench [--database LOCATION] [--scale 21] [--days 7,70] [--rounds 9]
//                                  [--calls 20] [--client-cpus 2] [benchmark flags]
//
// LOCATION is the server's --database form (sqlite:FILE or postgresql://...)
// and must hold the demo data (appserver --init-demo); without it the program
// makes a fresh SQLite demo database of that scale. bench/activity_query.sh
// runs it on both engines, PostgreSQL pinned to CPUs of its own.
#include "bench/BenchSupport.h"
#include "bench/PlainRows.h"

#include "appserver/WorkerDatabase.h"
#include "platform/core/DatabaseConfig.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

namespace {

const QString kBranch = QStringLiteral("0001");

void BM_QueryOverRangeScan(benchmark::State& state, WorkerDatabase* db, int days) {
    const bench::Period period = bench::lastDays(days);
    bench::PlainRows scanned, rows;
    bench::alternate(
        state, [&] { bench::readLogRange(*db, kBranch, period, scanned); },
        [&] { bench::readActivities(*db, kBranch, period, rows); });
    state.counters["rows"] = double(rows.rows);
    if (rows.rows != scanned.rows)
        state.SkipWithError("the query and the range scan disagree on the rows");
}

// Today's query against the one it replaced, which joined the names.
void BM_QueryOverJoinedQuery(benchmark::State& state, WorkerDatabase* db, int days) {
    const bench::Period period = bench::lastDays(days);
    bench::PlainRows joined, rows;
    bench::alternate(
        state, [&] { bench::readJoined(*db, kBranch, period, joined); },
        [&] { bench::readActivities(*db, kBranch, period, rows); });
    state.counters["rows"] = double(rows.rows);
    if (rows.rows != joined.rows || rows.text != joined.text || rows.numbers != joined.numbers)
        state.SkipWithError("the query and the joined query disagree on the rows");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    bench::Options options = bench::parseOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<AppServerProcess> demo;
    if (options.database.empty()) {
        AppServerProcess::Options server;
        server.demoScale = options.scale;
        demo = std::make_unique<AppServerProcess>(server);
        demo->start();
        demo->terminate();
        options.database = "sqlite:" + demo->sqlitePath().toStdString();
    }
    WorkerDatabase db(DatabaseConfig::parse(QString::fromStdString(options.database)), QStringLiteral("bench"));
    bench::pinProcess(0, options.clientCpus);
    // The names are read once per version of them: not a part of a call.
    bench::PlainRows rows;
    bench::readActivities(db, kBranch, bench::lastDays(1), rows);
    std::printf("%s, this process on CPUs",
                DatabaseConfig::parse(QString::fromStdString(options.database)).redacted().toUtf8().constData());
    for (int cpu : options.clientCpus)
        std::printf(" %d", cpu);
    std::printf("\n");
    using Bench = void (*)(benchmark::State&, WorkerDatabase*, int);
    const std::pair<const char*, Bench> benchmarks[] = {{"BM_QueryOverRangeScan", BM_QueryOverRangeScan},
                                                        {"BM_QueryOverJoinedQuery", BM_QueryOverJoinedQuery}};
    for (int days : options.days)
        for (const auto& [name, run] : benchmarks)
            bench::asRounds(
                benchmark::RegisterBenchmark((name + ("/days:" + std::to_string(days))).c_str(), run, &db, days),
                options);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
