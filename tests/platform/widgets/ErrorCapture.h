#pragma once

#include "platform/widgets/TApplication.h"

#include <QStringList>

// Collects what the application would show in its error box.
class ErrorCapture {
public:
    ErrorCapture() {
        Application->setErrorDisplay([this](const QString& text) { messages << text; });
    }
    ~ErrorCapture() { Application->setErrorDisplay({}); }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    QStringList messages;
};
