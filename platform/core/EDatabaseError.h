#pragma once

#include <QString>

#include <stdexcept>

// A dataset operation that cannot be done; the message is for the user and
// names the dataset or field at fault.
struct EDatabaseError : std::runtime_error {
    explicit EDatabaseError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
