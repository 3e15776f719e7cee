#include "bench/BenchSupport.h"

#include "platform/core/wire/JsonRpc.h"
#include "platform/widgets/TApplication.h"

#include <QApplication>
#include <QDir>
#include <QTableView>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace bench {

namespace {

// Reads single numbers and ranges: 2-3,6 gives 2, 3 and 6. A lone number is its own range; 3-2,
// 1-2-3 and text that is no number throw.
std::vector<int> parseCpuList(const char* text) {
    std::vector<int> cpus;
    for (const QString& part : QString::fromLatin1(text).split(',', Qt::SkipEmptyParts)) {
        const QStringList range = part.split('-');
        bool firstOk = false, lastOk = true;
        const int first = range[0].toInt(&firstOk);
        const int last = range.size() > 1 ? range[1].toInt(&lastOk) : first;
        if (!firstOk || !lastOk || range.size() > 2 || last < first)
            throw std::invalid_argument(std::string("lista de CPUs inválida: ") + text);
        for (int cpu = first; cpu <= last; ++cpu)
            cpus.push_back(cpu);
    }
    return cpus;
}

std::vector<int> parseDays(const char* text) {
    std::vector<int> days;
    for (const QString& part : QString::fromLatin1(text).split(',', Qt::SkipEmptyParts)) {
        bool ok = false;
        days.push_back(part.toInt(&ok));
        if (!ok || days.back() < 1)
            throw std::invalid_argument(std::string("--days inválido: ") + text);
    }
    return days;
}

// The affinity mask of the calling thread, not the machine's CPU count, so under taskset the
// numbers may have gaps. It must be read before pinClient narrows it.
std::vector<int> allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("sched_getaffinity falhou");
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set))
            cpus.push_back(cpu);
    return cpus;
}

// Two disjoint pairs, leaving the first CPU (interrupts) alone where there are enough.
void chooseCpus(Options& options) {
    const std::vector<int> cpus = allowedCpus();
    if (cpus.size() < 2)
        throw std::runtime_error("os benchmarks precisam de ao menos 2 CPUs");
    // Eight CPUs, 0 to 7, give skip 1 and each 2: client 1,2 and server 3,4. With four, skip is 0
    // and the sets are 0,1 and 2,3; with two or three, each side gets one CPU.
    const std::size_t skip = cpus.size() >= 5 ? 1 : 0;
    const std::size_t each = std::min<std::size_t>(2, (cpus.size() - skip) / 2);
    if (options.clientCpus.empty())
        options.clientCpus.assign(cpus.begin() + skip, cpus.begin() + skip + each);
    if (options.serverCpus.empty())
        options.serverCpus.assign(cpus.begin() + skip + each, cpus.begin() + skip + 2 * each);
}

}  // namespace

Options parseOptions(int& argc, char** argv) {
    Options options;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const auto is = [&](const char* name) { return std::strcmp(argv[i], name) == 0 && i + 1 < argc; };
        if (is("--scale"))
            options.scale = std::atoi(argv[++i]);
        else if (is("--days"))
            options.days = parseDays(argv[++i]);
        else if (is("--rounds"))
            options.rounds = std::max(1, std::atoi(argv[++i]));
        else if (is("--calls"))
            options.callsPerRound = std::max(1, std::atoi(argv[++i]));
        else if (is("--workers"))
            options.workers = std::max(1, std::atoi(argv[++i]));
        else if (is("--client-cpus"))
            options.clientCpus = parseCpuList(argv[++i]);
        else if (is("--server-cpus"))
            options.serverCpus = parseCpuList(argv[++i]);
        else if (is("--floor-cpus"))
            options.floorCpus = parseCpuList(argv[++i]);
        else if (is("--database"))
            options.database = argv[++i];
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    chooseCpus(options);
    if (options.floorCpus.empty())
        options.floorCpus = options.serverCpus;
    return options;
}

namespace {

std::string cpuText(const std::vector<int>& cpus) {
    std::string text;
    for (int cpu : cpus)
        text += (text.empty() ? "" : ",") + std::to_string(cpu);
    return text;
}

}  // namespace

// Every thread of a process (pid 0: this one) on the CPUs: an affinity set on
// a process id covers only its main thread.
void pinProcess(qint64 pid, const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    const QString tasks = pid == 0 ? QStringLiteral("/proc/self/task") : QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    if (threads.isEmpty())
        throw std::runtime_error("sem acesso a " + tasks.toStdString());
    // New threads inherit the mask of the thread that makes them, so pinning those listed now also
    // covers threads they start later.
    for (const QString& thread : threads)
        if (sched_setaffinity(thread.toInt(), sizeof set, &set) != 0)
            throw std::runtime_error("não foi possível fixar as CPUs " + cpuText(cpus) + " (" + std::strerror(errno) +
                                     ")");
}

void pinThisThread(const std::vector<int>& cpus) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu : cpus)
        CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        throw std::runtime_error("não foi possível fixar as CPUs " + cpuText(cpus) + " (" + std::strerror(errno) + ")");
}

PinnedThread::PinnedThread(std::vector<int> cpus) : m_thread([this, cpus] { loop(cpus); }) {}

PinnedThread::~PinnedThread() {
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void PinnedThread::loop(const std::vector<int>& cpus) {
    pinThisThread(cpus);
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return m_stop || m_call; });
        if (m_stop)
            return;
        const auto start = std::chrono::steady_clock::now();
        try {
            m_call();
        } catch (...) {
            m_failure = std::current_exception();
        }
        m_took = std::chrono::steady_clock::now() - start;
        m_call = nullptr;
        m_done = true;
        m_changed.notify_all();
    }
}

std::chrono::steady_clock::duration PinnedThread::run(std::function<void()> call) {
    std::unique_lock lock(m_mutex);
    m_call = std::move(call);
    m_done = false;
    m_failure = nullptr;
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return m_done; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    return m_took;
}

Session::Session(int& argc, char** argv) {
    // Qt picks its platform plugin while QApplication is built, so this must come first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    m_app = std::make_unique<QApplication>(argc, argv);
    m_application = std::make_unique<TApplication>();
    // The order matters: QApplication has removed Qt's own options, parseOptions takes the
    // program's, and Google Benchmark gets what is left.
    m_options = parseOptions(argc, argv);
    benchmark::Initialize(&argc, argv);
    AppServerProcess::Options server;
    server.demoScale = m_options.scale;
    server.extraArgs = {QStringLiteral("--workers"), QString::number(m_options.workers)};
    m_server = std::make_unique<AppServerProcess>(server);
    m_server->start();
    pinProcess(m_server->pid(), m_options.serverCpus);
}

// Defaulted here, where QApplication and TApplication are complete types; the header only declares
// them. Members go in reverse order, so the server is destroyed before the application objects.
Session::~Session() = default;

void Session::pinClient() {
    pinProcess(0, m_options.clientCpus);
    std::printf("client CPUs %s, server CPUs %s, in-process floor CPUs %s (of %d), demo scale %d, %d workers\n",
                cpuText(m_options.clientCpus).c_str(), cpuText(m_options.serverCpus).c_str(),
                cpuText(m_options.floorCpus).c_str(), int(sysconf(_SC_NPROCESSORS_ONLN)), m_options.scale,
                m_options.workers);
}

void Session::run() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

Period lastDays(int days) {
    const TDateTime today = Date();
    // A TDateTime counts in days, and both ends belong to the period: for 7 days it runs from
    // today minus 6 to today.
    return {TDateTime(today.Value - (days - 1)), today};
}

std::string activitiesRequest(const QString& branch, const Period& period) {
    return wire::buildRequest("GetAtividades",
                              {{branch, false},
                               {QVariant::fromValue(period.first), true},
                               {QVariant::fromValue(period.last), true},
                               {QStringLiteral("T"), true},
                               {QStringLiteral("T"), true},
                               {QStringLiteral("T"), true},
                               {QStringLiteral("T"), true},
                               {QStringLiteral("T"), true},
                               {QStringLiteral("T"), true}},
                              1);
}

std::string fetchActivities(quint16 port, const QString& branch, const Period& period) {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    asio::io_context ioc;
    boost::beast::tcp_stream stream(ioc);
    stream.connect({asio::ip::make_address("127.0.0.1"), port});
    const std::string body = activitiesRequest(branch, period);
    http::request<http::string_body> request(http::verb::post, "/KPU51200.rdmGerenciaProcessoUnidade", 11, body);
    request.set(http::field::host, "127.0.0.1");
    request.set(http::field::content_type, "application/json");
    request.prepare_payload();
    http::write(stream, request);
    boost::beast::flat_buffer buffer;
    http::response_parser<http::string_body> response;
    response.body_limit(boost::none);
    http::read(stream, buffer, response);
    // A refusal is no reply to measure: its few bytes would make the exchange look fast.
    if (response.get().result() != http::status::ok)
        throw std::runtime_error("GetAtividades: HTTP " + std::to_string(response.get().result_int()) + ": " +
                                 response.get().body().substr(0, 200));
    return response.release().body();
}

namespace {

// DoNotOptimize keeps the reads from being dropped as unused. With last below first, as for an
// empty grid's 0 to -1, nothing is read.
void readRows(QTableView& grid, int first, int last) {
    const QAbstractItemModel& model = *grid.model();
    for (int row = first; row <= last; ++row)
        for (int column = 0; column < model.columnCount(); ++column)
            benchmark::DoNotOptimize(model.data(model.index(row, column), Qt::DisplayRole));
}

}  // namespace

void readRowsOnShow(QTableView& grid) {
    const int rows = grid.model()->rowCount();
    if (rows == 0)
        return;
    const int first = std::max(0, grid.rowAt(0));
    // rowAt gives -1 where no row lies, as when the rows end above the viewport's bottom: five
    // rows in a tall grid give bottom -1, so the last row read is 4.
    const int bottom = grid.rowAt(grid.viewport()->height() - 1);
    readRows(grid, first, bottom < 0 ? rows - 1 : bottom);
}

void readEveryRow(QTableView& grid) { readRows(grid, 0, grid.model()->rowCount() - 1); }

// With manual time the benchmark must call SetIterationTime itself, as alternate does with the
// subject's time. The defaults make 9 rounds of 20 iterations, and an even count lets each side go
// first equally often.
benchmark::internal::Benchmark* asRounds(benchmark::internal::Benchmark* benchmark, const Options& options) {
    return benchmark->Repetitions(options.rounds)
        ->Iterations(options.callsPerRound)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics("max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace bench
