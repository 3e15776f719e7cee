#pragma once

#include <QtCore/qglobal.h>

// Symbols of the host's shared component library, visible to the modules.
#if defined(host_EXPORTS)
#define HOST_EXPORT Q_DECL_EXPORT
#else
#define HOST_EXPORT Q_DECL_IMPORT
#endif
