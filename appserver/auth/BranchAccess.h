#pragma once

#include <QString>

class WorkerDatabase;

// Whether the session's caller may read that branch: granted itself or
// through its group. A code that names no branch is not readable either, so a
// refusal never tells which branches exist. Throws what WorkerDatabase::query throws.
bool mayReadBranch(WorkerDatabase& db, const QString& branch);

// The application failure a call on a branch not granted gets.
QString branchDeniedText(const QString& branch);
