#pragma once

#include <QString>

#include "host/HostExport.h"

class TDataSet;

// Finds rows of a dataset by the text of one field, case-insensitively, as
// the field displays it. Matches at the start of the text or anywhere in it;
// accents count unless told otherwise.
class HOST_EXPORT RecordSearch {
public:
    enum Match { AtStart, Anywhere };
    enum Accents { AccentSensitive, AccentInsensitive };

    RecordSearch(TDataSet* dataSet, int fieldIndex, const QString& text, Match match,
                 Accents accents = AccentSensitive);

    // The first matching row (0-based) from row `from` on, or -1.
    int findFrom(int from) const;
    // Moves the dataset to the first match / the next match after the current
    // row; false (the row unchanged) when there is none.
    bool findFirst();
    bool findNext();

private:
    bool matches(int row) const;

    TDataSet* m_dataSet;
    int m_fieldIndex;
    QString m_text;
    Match m_match;
    Accents m_accents;
};
