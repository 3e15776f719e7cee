#pragma once

#include <exception>

#include "platform/widgets/PlatformWidgetsExport.h"

// The silent exception: it ends the operation in progress and is never reported,
// because whoever raised it has already told the user why.
class PLATFORM_WIDGETS_EXPORT EAbort : public std::exception {
public:
    const char* what() const noexcept override;
};

[[noreturn]] PLATFORM_WIDGETS_EXPORT void Abort();
