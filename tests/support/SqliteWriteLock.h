#pragma once

#include <QString>

// A write lock of the test's own on an SQLite file (an open BEGIN EXCLUSIVE),
// held from construction until release() or the destructor: every reader of
// the file, a server's worker included, waits for it. How a test makes a
// call slow for as long as it needs, without filling a table to make a query
// long.
class SqliteWriteLock {
public:
    explicit SqliteWriteLock(const QString& path);  // throws std::runtime_error when it cannot lock
    ~SqliteWriteLock();
    SqliteWriteLock(const SqliteWriteLock&) = delete;
    SqliteWriteLock& operator=(const SqliteWriteLock&) = delete;

    void release();

private:
    QString m_connection;
};
