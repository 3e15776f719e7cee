#include "appserver/ReadinessProbe.h"

#include "appserver/CallLog.h"
#include "appserver/PostgresConnection.h"
#include "appserver/SqliteConnection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// Probes that hang at once, at most: each holds a thread and a connection.
constexpr int kMaxProbeThreads = 4;

std::unique_ptr<DatabaseConnection> openConnection(const DatabaseConfig& config) {
    if (config.dialect() == SqlDialect::SQLite)
        return std::make_unique<SqliteConnection>(config.sqlitePath());
    return std::make_unique<PostgresConnection>(config);
}

// SQLite answers SELECT 1 without the file: reading the schema takes the
// file's shared lock, which a writer holding the whole file blocks.
QString probeStatement(const DatabaseConfig& config) {
    return config.dialect() == SqlDialect::SQLite ? QStringLiteral("SELECT 1 FROM sqlite_master LIMIT 1")
                                                  : QStringLiteral("SELECT 1");
}

}  // namespace

struct ReadinessProbe::Shared {
    Shared(DatabaseConfig c, Timing t) : config(std::move(c)), timing(t) {}

    const DatabaseConfig config;
    const Timing timing;
    std::mutex mutex;
    std::condition_variable wake;  // probe threads: a probe is wanted, or stop
    std::condition_variable done;  // stop(): every probe thread has ended
    bool stopping = false;
    int wanted = 0;  // probes asked for and not yet taken
    int threads = 0;
    int idle = 0;
    std::atomic<Clock::rep> lastAnswer{0};  // Clock ticks of the last success; 0: none yet
    std::atomic<bool> answered{false};
    bool reportedDown = false;  // with mutex
    std::function<void()> onFirstAnswer;
    std::thread scheduler;

    bool answersNow() const {
        const Clock::rep last = lastAnswer.load();
        return last != 0 && Clock::now() - Clock::time_point(Clock::duration(last)) < timing.interval + timing.deadline;
    }

    void noteAnswer() {
        lastAnswer = Clock::now().time_since_epoch().count();
        bool first = !answered.exchange(true);
        {
            std::lock_guard lock(mutex);
            if (reportedDown)
                calllog::info(
                    QStringLiteral("banco %1 voltou a responder à verificação de prontidão").arg(config.redacted()));
            reportedDown = false;
        }
        if (first && onFirstAnswer)
            onFirstAnswer();
    }

    // Once per outage, not once per probe.
    void noteFailure(const QString& why) {
        std::lock_guard lock(mutex);
        if (reportedDown)
            return;
        reportedDown = true;
        calllog::error(
            QStringLiteral("banco %1 não responde à verificação de prontidão: %2").arg(config.redacted(), why));
    }

    static void probeThread(std::shared_ptr<Shared> self) {
        std::unique_ptr<DatabaseConnection> connection;
        const QString statement = probeStatement(self->config);
        for (;;) {
            {
                std::unique_lock lock(self->mutex);
                // A thread spawned while another hung keeps no second session
                // once one of them is free again.
                if (self->idle > 0)
                    break;
                ++self->idle;
                self->wake.wait(lock, [&] { return self->stopping || self->wanted > 0; });
                --self->idle;
                if (self->stopping)
                    break;
                --self->wanted;
            }
            try {
                if (!connection || !connection->usable())
                    connection = openConnection(self->config);
                connection->query(statement, {}, [](const ResultRow&) {});
                self->noteAnswer();
            } catch (const DatabaseFailure& failure) {
                connection.reset();
                self->noteFailure(QString::fromUtf8(failure.what()));
            }
        }
        connection.reset();
        std::lock_guard lock(self->mutex);
        --self->threads;
        self->done.notify_all();
    }

    // Every interval one probe is wanted. When none of the probe threads is
    // free (each hangs on a statement), a new one takes it, up to a few.
    static void schedule(std::shared_ptr<Shared> self) {
        std::unique_lock lock(self->mutex);
        while (!self->stopping) {
            if (self->idle == 0 && self->threads < kMaxProbeThreads) {
                ++self->threads;
                std::thread(&Shared::probeThread, self).detach();
            }
            self->wanted = 1;
            self->wake.notify_one();
            self->done.wait_for(lock, self->timing.interval, [&] { return self->stopping; });
            if (!self->answersNow() && self->answered)
                self->noteFailureLocked();
        }
    }

    void noteFailureLocked() {
        if (reportedDown)
            return;
        reportedDown = true;
        calllog::error(QStringLiteral("banco %1 não respondeu à verificação de prontidão em %2 ms")
                           .arg(config.redacted())
                           .arg(timing.deadline.count()));
    }
};

ReadinessProbe::ReadinessProbe(DatabaseConfig config, Timing timing)
    : m_shared(std::make_shared<Shared>(std::move(config), timing)) {}

ReadinessProbe::~ReadinessProbe() { stop(); }

void ReadinessProbe::start(std::function<void()> onFirstAnswer) {
    m_shared->onFirstAnswer = std::move(onFirstAnswer);
    m_shared->scheduler = std::thread(&Shared::schedule, m_shared);
}

void ReadinessProbe::stop() {
    Shared& s = *m_shared;
    {
        std::lock_guard lock(s.mutex);
        s.stopping = true;
    }
    s.wake.notify_all();
    s.done.notify_all();
    if (s.scheduler.joinable())
        s.scheduler.join();
    // Probes that answer end now; one that hangs holds only its own share.
    std::unique_lock lock(s.mutex);
    s.done.wait_for(lock, s.timing.deadline, [&] { return s.threads == 0; });
}

bool ReadinessProbe::databaseAnswers() const { return m_shared->answersNow(); }
