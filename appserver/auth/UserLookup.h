#pragma once

#include <QString>

#include <optional>
#include <string>

#include "appserver/auth/AccessGrants.h"

class WorkerDatabase;

// A user of the application database as a call sees it.
struct StoredUser {
    std::string passwordHash;
    bool active = false;
    AccessGrants grants;
};

// Reads one user and their grants in one bound query on the worker's session;
// nullopt for an unknown name. Throws what WorkerDatabase::query throws.
std::optional<StoredUser> lookUpUser(WorkerDatabase& db, const QString& name);
