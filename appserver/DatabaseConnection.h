#pragma once

#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

// One row of a result, readable while the row handler runs. Cells are read
// straight from the engine's buffers: no variant per cell.
class ResultRow {
public:
    // UTF-8 text of a text column; nullopt for NULL.
    virtual std::optional<std::string_view> text(int column) const = 0;
    // A numeric column; nullopt for NULL.
    virtual std::optional<double> number(int column) const = 0;
    // A numeric column's shortest exact decimal text, when the engine hands
    // numbers over as such text (PostgreSQL); empty otherwise and for NULL.
    virtual std::string_view exactNumberText(int) const { return {}; }

protected:
    ~ResultRow() = default;
};

using RowHandler = std::function<void(const ResultRow& row)>;

// Why an engine could not give a statement's rows. `detail` is for the
// server log only: the engine's own text, never an argument value nor a
// password; clients get a message of their own.
struct DatabaseFailure : std::runtime_error {
    enum class Kind {
        Unreachable,     // the connection could not be opened
        ConnectionLost,  // it broke: the server restarted, failed over or went away
        QueryFailed,     // the statement failed on a working connection
        Interrupted,     // interrupt() stopped it
    };
    DatabaseFailure(Kind kind, const QString& detail) : std::runtime_error(detail.toStdString()), kind(kind) {}
    Kind kind;
};

// A worker's connection to one engine, used by its worker thread only, except
// interrupt().
class DatabaseConnection {
public:
    virtual ~DatabaseConnection() = default;

    // Runs sql with its "?" placeholders bound, in order, to values (null,
    // text or number) and hands every row to onRow. Throws DatabaseFailure;
    // anything onRow throws passes through, and the connection stays usable.
    virtual void query(const QString& sql, const QVariantList& values, const RowHandler& onRow) = 0;

    // False once the connection is known to be broken (e.g. the server closed
    // it while it was idle): the worker opens a new one before the next call.
    virtual bool usable() = 0;

    // Thread-safe: stops the statement that query() is running, if any; that
    // query() then throws DatabaseFailure with Kind::Interrupted.
    virtual void interrupt() = 0;
};
