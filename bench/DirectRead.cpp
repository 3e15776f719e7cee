#include "bench/DirectRead.h"

#include "appserver/WorkerDatabase.h"
#include "platform/core/DatabaseConfig.h"

namespace bench {

DirectRead::DirectRead(const QString& database)
    : m_db(std::make_unique<WorkerDatabase>(DatabaseConfig::parse(database), QStringLiteral("floor"))) {}

DirectRead::~DirectRead() = default;

std::size_t DirectRead::read(const QString& branch, const Period& period) {
    readActivities(*m_db, branch, period, m_rows);
    return m_rows.rows;
}

}  // namespace bench
