#pragma once

#include <QtCore/qglobal.h>

// Symbols of the widget runtime library, visible to the host and the modules.
#if defined(platform_widgets_EXPORTS)
#define PLATFORM_WIDGETS_EXPORT Q_DECL_EXPORT
#else
#define PLATFORM_WIDGETS_EXPORT Q_DECL_IMPORT
#endif
