#pragma once
// What the benchmarks share: their options, CPU pinning, a real appserver on a
// demo database, the activity request, rounds that alternate two sides call by
// call, and the rows a grid shows.

#include "platform/core/TDateTime.h"
#include "tests/support/AppServerProcess.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

class QApplication;
class QTableView;
class TApplication;

namespace bench {

struct Options {
    int scale = 21;                // demo log rows per day, times
    std::vector<int> days{7, 70};  // periods asked for: about 1,000 and 10,000 rows at scale 21
    int rounds = 9;                // alternating rounds; the ratio is reported as their median, min and max
    int callsPerRound = 20;        // calls of each side in a round
    int workers = 4;
    std::vector<int> clientCpus;  // this process; empty: chosen from the CPUs allowed
    std::vector<int> serverCpus;  // the appserver
    std::vector<int> floorCpus;   // --floor-cpus: where a benchmark's in-process floor runs; empty: the server's
    std::string database;         // --database: a location of the server's form, for benchmarks that take one
};

// The options above, taken out of the command line (the rest is left in it);
// unset CPU sets become two disjoint pairs of the CPUs allowed.
Options parseOptions(int& argc, char** argv);
// Every thread of a process (pid 0: this one) on the CPUs: an affinity set on
// a process id covers only its main thread.
void pinProcess(qint64 pid, const std::vector<int>& cpus);
// The calling thread alone on the CPUs.
void pinThisThread(const std::vector<int>& cpus);

// What a benchmark program starts with: the offscreen application and the
// platform's application object; its own options (--scale, --days 7,70,
// --rounds, --calls, --workers, --client-cpus 2-3, --server-cpus 4-5; unset
// CPU sets become two disjoint pairs of the CPUs allowed), the rest of the
// command line going to Google Benchmark; and a real appserver on a fresh
// demo database of the options' scale, pinned to the server CPUs (every
// thread) once it listens.
class Session {
public:
    Session(int& argc, char** argv);
    ~Session();

    const Options& options() const { return m_options; }
    AppServerProcess& server() { return *m_server; }
    // Pins this process to the client CPUs (after its threads are made) and
    // says where each side runs.
    void pinClient();
    // Runs what was registered.
    void run();

private:
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<TApplication> m_application;
    Options m_options;
    std::unique_ptr<AppServerProcess> m_server;
};

struct Period {
    TDateTime first, last;
};
Period lastDays(int days);  // the last `days` days, today included

// The JSON-RPC request of GetAtividades for a branch and period, every filter "T".
std::string activitiesRequest(const QString& branch, const Period& period);

// The body of GetAtividades for a branch and period, over one plain HTTP
// exchange: the bytes the server wrote.
std::string fetchActivities(quint16 port, const QString& branch, const Period& period);

// The rows a grid shows in its viewport; reading their cells through the model
// is what painting them asks of it.
void readRowsOnShow(QTableView& grid);
// Every row, as if the user had scrolled through all of them.
void readEveryRow(QTableView& grid);

// A thread of its own, on the CPUs given, that makes one call at a time for
// the thread that waits for it, and times the call where it runs. What a call
// creates there (a database connection) stays on that thread.
class PinnedThread {
public:
    explicit PinnedThread(std::vector<int> cpus);
    ~PinnedThread();
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

    // Runs call on the thread, waits for it; gives the call's own time and
    // rethrows what it threw.
    std::chrono::steady_clock::duration run(std::function<void()> call);

private:
    void loop(const std::vector<int>& cpus);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::function<void()> m_call;  // the call pending, empty when none
    std::chrono::steady_clock::duration m_took{};
    std::exception_ptr m_failure;
    bool m_done = false;
    bool m_stop = false;
    std::thread m_thread;
};

// How long a side's call took: its own measure when it gives one (a call
// handed to another thread times itself there, without the handover), else
// the time around it.
template <class Side>
std::chrono::steady_clock::duration timedCall(Side& side) {
    using Clock = std::chrono::steady_clock;
    if constexpr (std::is_same_v<decltype(side()), Clock::duration>) {
        return side();
    } else {
        const auto start = Clock::now();
        side();
        return Clock::now() - start;
    }
}

// Runs a floor and a subject alternately, call by call, one pair per
// iteration (the order flips every iteration), and settle, untimed, after
// each pair; the benchmark's time is the subject's. Counters: floor_ms,
// subject_ms and ratio (subject over floor) of the round. Register with
// asRounds.
template <class Floor, class Subject, class Settle>
void alternate(benchmark::State& state, Floor&& floor, Subject&& subject, Settle&& settle) {
    using Clock = std::chrono::steady_clock;
    Clock::duration floorTime{}, subjectTime{};
    bool floorFirst = true;
    for (auto _ : state) {
        Clock::duration floorCall{}, subjectCall{};
        if (floorFirst) {
            floorCall = timedCall(floor);
            subjectCall = timedCall(subject);
        } else {
            subjectCall = timedCall(subject);
            floorCall = timedCall(floor);
        }
        floorTime += floorCall;
        subjectTime += subjectCall;
        state.SetIterationTime(std::chrono::duration<double>(subjectCall).count());
        floorFirst = !floorFirst;
        settle();
    }
    const double calls = static_cast<double>(state.iterations());
    const double floorMs = std::chrono::duration<double, std::milli>(floorTime).count() / calls;
    const double subjectMs = std::chrono::duration<double, std::milli>(subjectTime).count() / calls;
    state.counters["floor_ms"] = floorMs;
    state.counters["subject_ms"] = subjectMs;
    state.counters["ratio"] = subjectMs / floorMs;
}

template <class Floor, class Subject>
void alternate(benchmark::State& state, Floor&& floor, Subject&& subject) {
    alternate(state, floor, subject, [] {});
}

// Repetitions as rounds, reported as their median, min and max.
benchmark::internal::Benchmark* asRounds(benchmark::internal::Benchmark* benchmark, const Options& options);

}  // namespace bench
