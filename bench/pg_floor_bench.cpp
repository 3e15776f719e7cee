// The floor for appserver on PostgreSQL: the activity query of GetAtividades
// (the server's own SQL text, branch 0001, a period, every criterion "T") run
// in this process through bare libpq by N threads, each with its own
// connection, prepared once, results as text as the server asks for them and
// read row by row as they arrive (libpq's single-row mode, faster here than
// waiting for the whole result), every cell read. Prints queries per second.
//
//   build/bin/pg_floor_bench URL FIRST_DAY LAST_DAY [--threads 6] [--seconds 10]
//
// bench/postgres_vs_libpq.sh runs it against wrk on appserver, round by round.
#include "appserver/ActivityFilter.h"
#include "appserver/PostgresConnection.h"

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Run {
    std::string url;
    QByteArray sql;
    std::vector<std::string> values;
    int threads = 6;
    double seconds = 10;
};

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "pg_floor_bench: %s\n", message.c_str());
    std::exit(1);
}

// Queries done by one connection until the deadline; every cell touched.
long long queryUntil(const Run& run, std::chrono::steady_clock::time_point deadline, std::atomic<long long>& bytes) {
    PGconn* conn = PQconnectdb(run.url.c_str());
    if (PQstatus(conn) != CONNECTION_OK)
        die(std::string("conexão: ") + PQerrorMessage(conn));
    PGresult* prepared = PQprepare(conn, "q", run.sql.constData(), 0, nullptr);
    if (PQresultStatus(prepared) != PGRES_COMMAND_OK)
        die(std::string("prepare: ") + PQerrorMessage(conn));
    PQclear(prepared);
    std::vector<const char*> values;
    for (const std::string& value : run.values)
        values.push_back(value.c_str());
    long long queries = 0;
    long long seen = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!PQsendQueryPrepared(conn, "q", int(values.size()), values.data(), nullptr, nullptr, 0) ||
            !PQsetSingleRowMode(conn))
            die(std::string("consulta: ") + PQerrorMessage(conn));
        while (PGresult* result = PQgetResult(conn)) {
            const ExecStatusType status = PQresultStatus(result);
            if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK)
                die(std::string("consulta: ") + PQerrorMessage(conn));
            for (int c = 0; c < PQnfields(result) && status == PGRES_SINGLE_TUPLE; ++c)
                if (!PQgetisnull(result, 0, c))
                    seen += PQgetlength(result, 0, c) + static_cast<unsigned char>(*PQgetvalue(result, 0, c));
            PQclear(result);
        }
        ++queries;
    }
    PQfinish(conn);
    bytes += seen;
    return queries;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc < 4)
        die("uso: pg_floor_bench URL FIRST_DAY LAST_DAY [--threads N] [--seconds S]");
    Run run;
    run.url = argv[1];
    const double first = std::atof(argv[2]);
    const double last = std::atof(argv[3]);
    for (int i = 4; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--threads") == 0)
            run.threads = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--seconds") == 0)
            run.seconds = std::atof(argv[i + 1]);
        else
            die(std::string("opção desconhecida: ") + argv[i]);
    }

    ActivityFilter filter;
    filter.branch = QStringLiteral("0001");
    filter.firstDay = first;
    filter.endDay = last + 1;
    const BoundSql bound = activitySql(filter, SqlDialect::PostgreSQL);
    run.sql = numberedPlaceholders(bound.sql);
    run.values = {"0001", std::to_string(qint64(first)), std::to_string(qint64(last + 1))};

    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(run.seconds));
    const auto started = std::chrono::steady_clock::now();
    std::atomic<long long> queries{0};
    std::atomic<long long> bytes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < run.threads; ++t)
        threads.emplace_back([&] { queries += queryUntil(run, deadline, bytes); });
    for (std::thread& thread : threads)
        thread.join();
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("queries: %lld, queries/s: %.1f, cell bytes: %lld\n", queries.load(), double(queries) / elapsed,
                bytes.load());
    return 0;
}
