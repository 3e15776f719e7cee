#pragma once
// The floor of a GetAtividades call: the same rows read in this process by
// the server's own query (the log by its index, the names from memory) on the
// server's database, into plain structs.

#include "bench/BenchSupport.h"
#include "bench/PlainRows.h"

#include <QString>

#include <memory>

class WorkerDatabase;

namespace bench {

class DirectRead {
public:
    // database: a location of the server's --database form, e.g. "sqlite:FILE".
    explicit DirectRead(const QString& database);
    ~DirectRead();
    DirectRead(const DirectRead&) = delete;
    DirectRead& operator=(const DirectRead&) = delete;

    // Every row of the branch and period, every cell copied; gives the rows.
    std::size_t read(const QString& branch, const Period& period);

private:
    std::unique_ptr<WorkerDatabase> m_db;
    PlainRows m_rows;
};

}  // namespace bench
