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

// Creates every table and index; throws DatabaseError naming the statement.
void create(QSqlDatabase& db);

// The tables the schema creates, in its order.
QStringList tableNames();

// The names of the tables the database already holds (ours or anyone's).
QStringList existingTables(QSqlDatabase& db, SqlDialect dialect);

}  // namespace schema
