#pragma once

#include <QString>

#include "host/HostExport.h"

// The application server's address from the host's settings, read anew at
// each call (see HostSettings). A malformed setting throws
// std::invalid_argument naming it.
HOST_EXPORT QString WebURL();
HOST_EXPORT int WebPort();
