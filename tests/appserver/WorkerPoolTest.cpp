// The worker queue's bound: a full queue refuses at once, and jobs whose
// clients have gone make room instead of counting against it.
#include "appserver/WorkerPool.h"
#include "appserver/CallCancellation.h"
#include "tests/appserver/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

class Recorder {
public:
    WorkerPool::Job job(const std::string& name) {
        WorkerPool::Job job;
        job.cancellation = std::make_shared<CallCancellation>();
        job.run = [this, name](WorkerDatabase&) { add("ran " + name); };
        job.drop = [this, name] { add("dropped " + name); };
        return job;
    }
    std::vector<std::string> events() {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void add(std::string event) {
        std::lock_guard lock(m_mutex);
        m_events.push_back(std::move(event));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

TEST(WorkerPoolTest, AFullQueueRefusesAtOnceAndAbandonedJobsMakeRoom) {
    TestDatabase database(Backend::SQLite);
    database.createFixture();
    WorkerPool pool(database.config(), 1, 2);
    Recorder recorder;

    // The one worker is held until the test lets it go.
    std::promise<void> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    WorkerPool::Job blocker = recorder.job("blocker");
    blocker.run = [&started, released](WorkerDatabase&) {
        started.set_value();
        released.wait();
    };
    ASSERT_TRUE(pool.tryPost(std::move(blocker)));
    ASSERT_EQ(started.get_future().wait_for(10s), std::future_status::ready);

    WorkerPool::Job first = recorder.job("first");
    const std::shared_ptr<CallCancellation> firstCancellation = first.cancellation;
    EXPECT_TRUE(pool.tryPost(std::move(first)));
    EXPECT_TRUE(pool.tryPost(recorder.job("second")));
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(pool.tryPost(recorder.job("refused"))) << "the queue holds two";
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "a full queue refuses at once";

    // The first's client leaves: its place goes to a newcomer, and it is dropped unrun.
    EXPECT_FALSE(firstCancellation->cancel()) << "a queued job is not running";
    EXPECT_TRUE(pool.tryPost(recorder.job("third")));
    EXPECT_EQ(recorder.events(), std::vector<std::string>{"dropped first"});

    release.set_value();
    pool.stop();
    EXPECT_EQ(recorder.events(), (std::vector<std::string>{"dropped first", "ran second", "ran third"}))
        << "stop() runs what is queued; the refused job never ran";
    EXPECT_FALSE(pool.tryPost(recorder.job("late"))) << "a stopped pool takes nothing";
}

}  // namespace
