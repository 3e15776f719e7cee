#pragma once

#include <QSqlDatabase>
#include <QStringList>

#include <stdexcept>

#include "platform/core/DatabaseConfig.h"

struct DatabaseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace schema {

// The schema's statements, in order (one text serves both engines).
QStringList statements();

// Creates every table, index and trigger (the version of the names' too, see
// NameVersion.h), and records the current version (see SchemaSteps.h); throws
// DatabaseError naming the statement.
void create(QSqlDatabase& db);

// The tables the schema creates, in its order.
QStringList tableNames();

// The names of the tables the database already holds (ours or anyone's).
QStringList existingTables(QSqlDatabase& db, SqlDialect dialect);

// The tables of users and their grants (the schema's version 3).
QStringList accessTableNames();

// Makes the access tables that are missing, in one transaction; false when
// none was (the user commands use it). Throws DatabaseError saying why, the
// database left as it was.
bool addAccessTables(QSqlDatabase& db, SqlDialect dialect);

// The table that records each schema version a database reached (one row per
// version, the highest is the database's); made by create() and by the upgrade.
inline constexpr const char* kVersionTable = "VERSAOESQUEMA";
QString versionTableStatement();
// Records that the database now has `version`, described so.
void recordVersion(QSqlDatabase& db, int version, const QString& description);

// The schema's CREATE TABLE and CREATE INDEX statements of these tables, each
// run only where its table or index is missing: how an upgrade step adds
// tables that the schema's text already has.
void createMissing(QSqlDatabase& db, const QStringList& tables);

// Runs one statement; throws DatabaseError naming it and the engine's text.
void exec(QSqlDatabase& db, const QString& sql);
// The first column of the first row of a statement that gives one number.
qint64 number(QSqlDatabase& db, const QString& sql);

}  // namespace schema
