#pragma once

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/core/DatabaseConfig.h"

// Whether the database answers this server now, asked on connections of the
// probe's own (never a worker's): a trivial statement every interval, and the
// database answers while the last success is younger than interval + deadline.
// A statement that hangs (the network to the database cut, the server stopped
// without closing) thus reads as "not answering" after the deadline, without
// waiting for the statement; the next probe then runs on a new thread and
// connection, so an answering database is seen again within an interval of
// coming back. A stall inside the database (a table held by a lock) does not
// touch the probe: the whole estate would wait for it alike.
class ReadinessProbe {
public:
    struct Timing {
        std::chrono::milliseconds interval{500};
        std::chrono::milliseconds deadline{1000};
    };

    ReadinessProbe(DatabaseConfig config, Timing timing);
    ~ReadinessProbe();  // stops; a probe that still hangs is left to end on its own
    ReadinessProbe(const ReadinessProbe&) = delete;
    ReadinessProbe& operator=(const ReadinessProbe&) = delete;

    // Runs once, on the probe's thread, at the first answer.
    void start(std::function<void()> onFirstAnswer);
    void stop();

    // Any thread, without waiting.
    bool databaseAnswers() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
