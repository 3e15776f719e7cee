#pragma once

#include <QString>

#include <stdexcept>

// A JSON-RPC error a method raises on purpose (bad arguments, mostly); the
// dispatcher answers it with its code and message. A message that quotes a
// value from the request comes with a log text that leaves the value out.
struct RpcFault : std::runtime_error {
    RpcFault(int code, const QString& message, const QString& logText = {})
        : std::runtime_error(message.toStdString()), code(code), message(message),
          logText(logText.isEmpty() ? message : logText) {}
    int code;
    QString message;
    QString logText;
};
