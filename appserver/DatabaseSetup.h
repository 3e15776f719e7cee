#pragma once

#include "db/DatabaseConfig.h"

// What the server does to its database before it serves.

// Fills an empty database with the demo data; refuses one that holds any
// table. Throws DatabaseError saying why nothing was done.
void initDemoDatabase(const DatabaseConfig& config, int scale);

// Brings a database made by an older build to this build's schema
// (schema::upgrade), logging what it does. A database that cannot be reached
// now (or a SQLite file that does not exist) is left for the calls to report.
// Throws DatabaseError when the upgrade fails: the server must not serve an
// older schema. It also adds what a database made by an older build lacks
// and the server needs: the access tables and the version of the names.
void upgradeOlderDatabase(const DatabaseConfig& config);
