#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

struct SecretFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Reads a small file that holds a secret (a key, a password), its ends
// trimmed. Refuses, saying why, a file that is missing, unreadable, larger
// than maxBytes or readable by others than its owner; what names it so.
QByteArray readSecretFile(const QString& path, const QString& what, qint64 maxBytes = 4096);
