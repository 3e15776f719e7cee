#pragma once

#include "platform/widgets/TApplication.h"

#include <QStringList>

// Captures what the application would show in error boxes while alive.
class ErrorCapture {
public:
    ErrorCapture() {
        Application->setErrorDisplay([this](const QString& text) { texts << text; });
    }
    ~ErrorCapture() { Application->setErrorDisplay({}); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QStringList texts;
};
