// What compressing a reply costs and saves: a real appserver's GetAtividades
// body (about 1,000 and 10,000 rows with the defaults) through each coding and
// level, timed against copying the same bytes once (the floor of any pass over
// them). Counters per case: compressed bytes, ratio to the plain body, and the
// milliseconds a 10 Mbit/s link needs for the plain and the compressed bytes,
// beside the CPU the compression took.
//
//   build/bin/compression_bench [--scale 21] [--days 7,70] [--rounds 9] [--calls 20]
//                               [--client-cpus 2-3] [--server-cpus 4-5] [benchmark flags]
#include "bench/BenchSupport.h"

#include "platform/core/wire/ContentEncoding.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using wire::ContentCoding;

constexpr double kLinkBitsPerMs = 10e6 / 1000;  // 10 Mbit/s

struct Level {
    ContentCoding coding;
    int level;
};

void BM_Compress(benchmark::State& state, const std::string* body, Level level) {
    std::string copy, packed;
    bench::alternate(
        state, [&] { copy.assign(*body); }, [&] { packed = wire::compressBody(level.coding, *body, level.level); });
    const double plain = double(body->size());
    state.counters["plain_bytes"] = plain;
    state.counters["packed_bytes"] = double(packed.size());
    state.counters["size_ratio"] = plain / double(packed.size());
    state.counters["link_plain_ms"] = plain * 8 / kLinkBitsPerMs;
    state.counters["link_packed_ms"] = double(packed.size()) * 8 / kLinkBitsPerMs;
}

void BM_Decompress(benchmark::State& state, const std::string* body, Level level) {
    const std::string packed = wire::compressBody(level.coding, *body, level.level);
    std::string copy;
    QString error;
    bench::alternate(
        state, [&] { copy.assign(*body); },
        [&] {
            if (!wire::decompressBody(wire::codingName(level.coding), packed, body->size(), &error))
                state.SkipWithError(error.toStdString().c_str());
        });
}

}  // namespace

int main(int argc, char** argv) {
    bench::Session session(argc, argv);
    session.pinClient();
    const Level levels[] = {{ContentCoding::Zstd, 1},
                            {ContentCoding::Zstd, 3},
                            {ContentCoding::Zstd, 6},
                            {ContentCoding::Gzip, 1},
                            {ContentCoding::Gzip, 6}};
    std::vector<std::unique_ptr<std::string>> bodies;
    for (int days : session.options().days) {
        bodies.push_back(std::make_unique<std::string>(
            bench::fetchActivities(session.server().port(), QStringLiteral("0001"), bench::lastDays(days))));
        for (const Level& level : levels) {
            const std::string suffix = "/" + std::string(wire::codingName(level.coding)) + ":" +
                                       std::to_string(level.level) + "/days:" + std::to_string(days);
            bench::asRounds(
                benchmark::RegisterBenchmark(("BM_Compress" + suffix).c_str(), BM_Compress, bodies.back().get(), level),
                session.options());
            bench::asRounds(benchmark::RegisterBenchmark(("BM_Decompress" + suffix).c_str(), BM_Decompress,
                                                         bodies.back().get(), level),
                            session.options());
        }
    }
    session.run();
    return 0;
}
