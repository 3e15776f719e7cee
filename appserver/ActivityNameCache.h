#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "appserver/ActivityNames.h"

// The activity names of the versions this process read last, shared by its
// workers. A version's names never change (a change makes a new version), so
// finding the version a query read gives exactly its names. Two are kept:
// workers reading a primary and a standby that lags behind it each find theirs.
class ActivityNameCache {
public:
    static ActivityNameCache& instance();

    // The names of that version, or null when they are not held.
    std::shared_ptr<const ActivityNames> find(std::string_view version) const;
    // Keeps the names (dropping the oldest held) and gives them back.
    std::shared_ptr<const ActivityNames> keep(ActivityNames names);

private:
    static constexpr size_t kVersionsKept = 2;
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const ActivityNames>> m_kept;  // oldest first
};
