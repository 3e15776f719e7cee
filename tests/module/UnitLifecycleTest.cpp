// A screen unit's start-up and shutdown: counted requests, only the first
// start-up and the balancing shutdown act.

#include "module/UnitLifecycle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct LifecycleCase {
    const char* what;
    std::string requests;  // 'u' start-up request, 'd' shutdown request
    std::vector<std::string> done;
};

TEST(UnitLifecycle, OnlyTheFirstStartUpAndTheBalancingShutdownAct) {
    // Only the steps from 0 to 1 and from 1 to 0 act. In "uudd" the count goes 1, 2, 1, 0, so
    // start runs at the first request and stop at the fourth. A shutdown at 0 leaves it at 0: were
    // it to fall to -1, the start-up in "dud" would only bring it back to 0 and nothing would
    // start.
    const LifecycleCase cases[] = {
        {"one load", "ud", {"start", "stop"}},
        {"repeated start-up requests only count", "uuud", {"start"}},
        {"the last shutdown balances the first start-up", "uudd", {"start", "stop"}},
        {"a shutdown without start-up does nothing", "d", {}},
        {"nor does it hold back the next start-up", "dud", {"start", "stop"}},
        {"an extra shutdown does nothing", "uddd", {"start", "stop"}},
        {"a new start-up after the shutdown acts again", "udud", {"start", "stop", "start", "stop"}},
    };
    for (const LifecycleCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared before the unit, whose callbacks hold a reference to it.
        std::vector<std::string> done;
        UnitLifecycle unit([&done] { done.push_back("start"); }, [&done] { done.push_back("stop"); });
        for (char request : c.requests) {
            if (request == 'u')
                unit.requestStartUp();
            else
                unit.requestShutDown();
        }
        EXPECT_EQ(done, c.done);
    }
}

}  // namespace
