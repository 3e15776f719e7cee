#pragma once

// The schema file, embedded at build time (SchemaText.cpp is generated).
extern const char* const kSchema;
