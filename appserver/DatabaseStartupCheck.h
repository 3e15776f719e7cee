#pragma once

#include "db/DatabaseConfig.h"

// Refuses, before the server listens, a database it could never serve from:
// a file that is not an SQLite database, or a database that lacks a table of
// the schema. Throws DatabaseError saying which and what to do; reads only.
// A database that is not there yet (a missing SQLite file, a PostgreSQL server
// that does not answer) passes: calls answer "Banco de dados indisponível"
// until it comes, as when it goes away while serving.
void checkDatabaseAtStartup(const DatabaseConfig& config);
