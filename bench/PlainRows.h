#pragma once
// Rows as a program that wants nothing but the rows would hold them: every
// cell copied out of the engine's buffer, numbers into one array and texts
// one after another into one buffer (as a reply is written), read through the
// server's own connection class in this process.

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"

class WorkerDatabase;

namespace bench {

struct PlainRows {
    size_t rows = 0;
    std::vector<std::optional<double>> numbers;  // every row's, in column order
    std::string text;                            // every text cell's bytes, one after another
    struct Text {
        std::uint32_t offset = 0, size = 0;
        bool null = true;
    };
    std::vector<Text> texts;  // every row's, in column order

    void addText(std::optional<std::string_view> cell);
    // Empties it, keeping its buffers: a reader that reads again and again
    // reuses them, as the server's writer does.
    void clear();
};

// The activity query's rows with their names, as the server reads them, into rows (emptied first).
void readActivities(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows);

// The log's own columns for the branch and period, as its index reads them:
// the range scan alone.
void readLogRange(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows);

// The same rows as readActivities by the query of the build before the names
// held in memory: the names joined, one lookup per name and row.
void readJoined(WorkerDatabase& db, const QString& branch, const Period& period, PlainRows& rows);

}  // namespace bench
