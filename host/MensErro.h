#pragma once

#include <QString>

#include "host/HostExport.h"

// Shows the text as a modal error through the application's error display.
// With stop true it then throws EAbort, which ends the action in progress
// without a second report; with false it returns once the user has seen it.
HOST_EXPORT void MensErro(const QString& text, bool stop);
