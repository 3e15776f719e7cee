#pragma once

#include "platform/core/TextTable.h"
#include "platform/widgets/PlatformWidgetsExport.h"

class QTableView;

// A table view's texts as it displays them, under its column titles.

// The cells selected: the rows and columns that hold a selected cell, in the
// view's order, with an empty text for a cell among them that is not selected.
PLATFORM_WIDGETS_EXPORT TextTable selectedCellsOf(const QTableView& view);
// Every row, every column.
PLATFORM_WIDGETS_EXPORT TextTable allRowsOf(const QTableView& view);
