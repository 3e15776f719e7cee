#pragma once

#include <QString>

#include "platform/widgets/PlatformWidgetsExport.h"

class TDataSet;

// A cell's text for a view. A failing calculated-field handler must never
// reach Qt's painting: the cell stays empty and the failure is reported once
// (while `reported` is false), after the paint, through the error display.
PLATFORM_WIDGETS_EXPORT QString cellText(const TDataSet* dataSet, int row, int fieldIndex, bool& reported);
