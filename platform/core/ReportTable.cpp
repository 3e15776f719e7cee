#include "platform/core/ReportTable.h"

#include "platform/core/TDateTime.h"
#include "platform/core/TextTable.h"

QString reportCellText(const ReportColumn& column, const QVariant& value) {
    if (value.isNull())
        return {};
    if (column.kind == ReportColumn::Moment)
        return FormatDateTime(QStringLiteral("DD/MM/YYYY HH:MM:SS"), value.value<TDateTime>());
    return value.toString();
}

QByteArray reportCsvBytes(const ReportTable& table) {
    TextTable text;
    for (const ReportColumn& column : table.columns)
        text.titles << column.title;
    for (const QVariantList& row : table.rows) {
        QStringList cells;
        for (int i = 0; i < table.columns.size(); ++i)
            cells << reportCellText(table.columns.at(i), row.value(i));
        text.rows << cells;
    }
    return csvBytes(text);
}
