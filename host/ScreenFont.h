#pragma once

#include <QFont>

#include "host/HostExport.h"

// The screens' font: an installed sans-serif at 8 points (the classic
// "MS Sans Serif" 8 where the system has it).
HOST_EXPORT QFont screenFont(bool bold = false);

// The data grids' font: a narrow sans-serif at 8 points. The classic font
// fits a date and time ("18/12/2026 07:15:00") into a 100-pixel column; the
// installed wide sans-serifs do not, so grids use a narrow face where there is one.
HOST_EXPORT QFont gridFont();
