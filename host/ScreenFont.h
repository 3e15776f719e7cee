#pragma once

#include <QFont>

#include "host/HostExport.h"

// The screens' font: "MS Sans Serif" at 8 points where the system has it,
// else an installed sans-serif at 8 points.
HOST_EXPORT QFont screenFont(bool bold = false);

// A text meant for a fixed width (a screen code in its label) gets a
// condensed face, then a smaller size, until it fits instead of being clipped.
HOST_EXPORT QFont fontFitting(QFont font, const QString& text, int width);

// The data grids' font: a narrow sans-serif at 8 points, so that a date and
// time ("18/12/2026 07:15:00") fits a 100-pixel column, which the installed
// wide sans-serifs do not.
HOST_EXPORT QFont gridFont();
