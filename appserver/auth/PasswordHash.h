#pragma once

#include <QString>

#include <string>

// Argon2id password hashes in libsodium's self-describing text form
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash"), at libsodium's INTERACTIVE
// limits: a few tens of milliseconds and 64 MiB per check.
namespace passwordhash {

std::string hash(const QString& password);  // throws std::runtime_error when out of memory
bool verify(const std::string& stored, const QString& password);
// Runs a check of the same cost against a hash no password matches, so an
// unknown name takes as long to refuse as a wrong password.
void verifyAgainstDummy(const QString& password);
// Makes that hash now (at start) rather than at the first unknown name.
void prepareDummy();

}  // namespace passwordhash
