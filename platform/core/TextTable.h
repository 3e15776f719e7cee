#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A table of texts as a grid shows them: the column titles and the rows.
struct TextTable {
    QStringList titles;
    QList<QStringList> rows;
};

// Tab-separated text, one line per row after the titles, each line ended by
// "\n" (the clipboard turns it into the platform's line end). A text holding
// a tab, a line break or a double quote is put in double quotes, its quotes
// doubled, as spreadsheets write and read it when pasting.
QString tabSeparatedText(const TextTable& table);

// A CSV file that a spreadsheet set up for Brazil opens directly: UTF-8 with a
// byte-order mark (without it the accents are read as Windows-1252), ";"
// between fields (the "," is the decimal separator there), "\r\n" line ends,
// and RFC 4180 quoting of a field that holds ";", a double quote or a line
// break. A text that a spreadsheet would take for a formula (it starts with
// "=", "+", "-", "@", a tab or a carriage return) gets a leading "'", so that
// opening the file never runs what a record holds.
QByteArray csvBytes(const TextTable& table);
