#pragma once

#include <QString>

#include <stdexcept>

// A JSON-RPC error a method raises on purpose (bad arguments, mostly); the
// dispatcher answers it with its code and message.
struct RpcFault : std::runtime_error {
    RpcFault(int code, const QString& message)
        : std::runtime_error(message.toStdString()), code(code), message(message) {}
    int code;
    QString message;
};
