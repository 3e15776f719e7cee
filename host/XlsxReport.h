#pragma once

#include <QByteArray>
#include <QString>

#include "host/HostExport.h"
#include "platform/core/ReportTable.h"

// A report as an XLSX workbook of one sheet: the titles in bold in a frozen
// first row with a filter, moments as real dates in "dd/mm/yyyy hh:mm:ss",
// each column as wide as the table says. The title goes into the workbook's
// properties. Throws std::runtime_error when the workbook cannot be made.
HOST_EXPORT QByteArray xlsxBytes(const ReportTable& table, const QString& sheetName, const QString& title);
