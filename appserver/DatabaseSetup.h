#pragma once

#include "platform/core/DatabaseConfig.h"

// What the server does to its database on request, before serving or instead of it.

// Fills an empty database with the demo data; refuses one that holds any
// table. Throws DatabaseError saying why nothing was done.
void initDemoDatabase(const DatabaseConfig& config, int scale);

// Creates the schema in an empty database or brings an older one to this
// build's version, through a read-write session (the primary, with a role that
// owns the tables), and logs what it did. Throws DatabaseError saying why
// nothing was changed. Serving never changes the schema.
void upgradeSchema(const DatabaseConfig& config);
