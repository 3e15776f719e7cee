#pragma once

#include "db/Schema.h"
#include "platform/core/DatabaseConfig.h"

// The database has a schema version other than this build's: serving it would
// fail, and starting again cannot help until someone upgrades it.
struct SchemaVersionError : DatabaseError {
    using DatabaseError::DatabaseError;
};

// Refuses, before the server listens, a database it could never serve from:
// a file that is not an SQLite database, a database that lacks a table of the
// schema, or one whose schema version is not this build's (SchemaVersionError:
// the server never upgrades it itself, see upgradeSchema). Throws
// DatabaseError saying which and what to do; reads only.
// A database that is not there yet (a missing SQLite file, a PostgreSQL server
// that does not answer) passes: calls answer "Banco de dados indisponível"
// until it comes, as when it goes away while serving.
void checkDatabaseAtStartup(const DatabaseConfig& config);
