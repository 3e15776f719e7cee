#include "appserver/ActivityNameCache.h"

ActivityNameCache& ActivityNameCache::instance() {
    static ActivityNameCache cache;
    return cache;
}

std::shared_ptr<const ActivityNames> ActivityNameCache::find(std::string_view version) const {
    const std::lock_guard lock(m_mutex);
    for (const auto& names : m_kept)
        if (names->version() == version)
            return names;
    return nullptr;
}

std::shared_ptr<const ActivityNames> ActivityNameCache::keep(ActivityNames names) {
    auto kept = std::make_shared<const ActivityNames>(std::move(names));
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_kept, [&](const auto& held) { return held->version() == kept->version(); });
    if (m_kept.size() == kVersionsKept)
        m_kept.erase(m_kept.begin());
    m_kept.push_back(kept);
    return kept;
}
