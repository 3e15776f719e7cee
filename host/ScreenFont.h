#pragma once

#include <QFont>

#include "host/HostExport.h"

// The screens' font: an installed sans-serif at 8 points (the classic
// "MS Sans Serif" 8 where the system has it).
HOST_EXPORT QFont screenFont(bool bold = false);
