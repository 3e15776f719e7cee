#pragma once

// The schema files, embedded at build time (SchemaText.cpp is generated).
extern const char* const kSchemaSqlite;
extern const char* const kSchemaPostgresql;
