#pragma once
// The floor of a GetAtividades call: the same rows read in this process by a
// direct SQLite query on the server's database file into plain structs.

#include "bench/BenchSupport.h"

#include <QString>

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace bench {

// A row as a program that wants nothing but the rows would hold it: its
// numbers and its texts, each in column order.
struct PlainRow {
    std::optional<double> numbers[9];
    std::optional<std::string> texts[9];
};

// A statement of this process on the benchmark's database file.
class DirectQuery {
public:
    DirectQuery(sqlite3* db, const QString& sql);
    ~DirectQuery();
    DirectQuery(const DirectQuery&) = delete;
    DirectQuery& operator=(const DirectQuery&) = delete;

    // Every row of the branch and period, every column copied into a plain struct.
    std::vector<PlainRow> read(const QString& branch, const Period& period);

private:
    sqlite3_stmt* m_statement = nullptr;
    std::vector<bool> m_isText;  // per column: declared as text
};

// The server's own activity query for a period, every filter "T" (all), the
// branch its first parameter.
QString activityQuery(const Period& period);

}  // namespace bench
