#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

// A table meant to be read as a report: every value in its own column, a
// moment as a moment (a TDateTime or null) rather than as a text, and the
// width each column wants, in characters.
struct ReportColumn {
    enum Kind { Text, Moment };
    QString title;
    Kind kind = Text;
    int width = 10;
};

struct ReportTable {
    QList<ReportColumn> columns;
    QList<QVariantList> rows;  // a QString per Text cell, a TDateTime or null per Moment cell
};

// The moments as the screens show them: "DD/MM/YYYY HH:MM:SS"; null is empty.
QString reportCellText(const ReportColumn& column, const QVariant& value);
// A CSV file as the grids export it (see csvBytes), moments as texts.
QByteArray reportCsvBytes(const ReportTable& table);
