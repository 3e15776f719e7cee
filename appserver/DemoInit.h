#pragma once

#include "db/DatabaseConfig.h"

// Fills an empty database with the demo data; refuses one that holds any
// table. Throws DatabaseError saying why nothing was done.
void initDemoDatabase(const DatabaseConfig& config, int scale);
