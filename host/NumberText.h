#pragma once

#include <QString>

#include "host/HostExport.h"

// A count as the screens show it, grouped the Brazilian way ("12.000"),
// whatever the process's locale.
HOST_EXPORT QString numberText(qint64 n);
