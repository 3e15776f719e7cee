#pragma once

#include <QString>

#include "host/HostExport.h"

// The address of the application server in use, from the host's settings,
// read anew at each call (see HostSettings): with a list of servers, the one
// the connection last moved to, else the first. A malformed setting throws
// std::invalid_argument naming it. WebURL gives a TLS server as
// "https://NAME", which the connection reads back as such.
HOST_EXPORT QString WebURL();
HOST_EXPORT int WebPort();
