#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include <stdexcept>

#include "db/DatabaseConfig.h"

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace schema {

// The schema's statements, in order (one text serves both engines).
QStringList statements();

// Creates every table, index and trigger (nameversion's too); throws DatabaseError naming the statement.
void create(QSqlDatabase& db);

// The tables the schema creates, in its order.
QStringList tableNames();

// The names of the tables the database already holds (ours or anyone's).
QStringList existingTables(QSqlDatabase& db, SqlDialect dialect);

// The tables of users and their grants, which databases made by older
// builds lack; addAccessTables makes them.
QStringList accessTableNames();

// Makes the access tables that are missing, in one transaction; false when
// none was. Throws DatabaseError saying why, the database left as it was.
bool addAccessTables(QSqlDatabase& db, SqlDialect dialect);

// Whether the database holds the activity log of an older build: without the
// activity order that the log's index serves the query's order with.
bool isOlder(QSqlDatabase& db, SqlDialect dialect);

// Brings an older database to this schema in one transaction: every log entry
// gets its activity's order (SQLite rebuilds the table, PostgreSQL alters it)
// and every index of the schema that is missing is made. Gives false when
// the database needed nothing (another process may have done it meanwhile).
// Throws DatabaseError saying why, the database left as it was.
bool upgrade(QSqlDatabase& db, SqlDialect dialect);

}  // namespace schema
