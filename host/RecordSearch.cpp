/*
 * Scans the displayed text of one field row by row. findFrom does the work on 0-based rows;
 * findFirst and findNext choose where it starts and move the dataset, whose record numbers start
 * at 1. For a search that ignores accents the wanted text is folded once, on construction, and
 * each cell as it is compared.
 */
#include "host/RecordSearch.h"

#include "platform/core/SearchText.h"
#include "platform/core/TDataSet.h"

RecordSearch::RecordSearch(TDataSet* dataSet, int fieldIndex, const QString& text, Match match, Accents accents)
    : m_dataSet(dataSet), m_fieldIndex(fieldIndex), m_text(accents == AccentInsensitive ? foldedForSearch(text) : text),
      m_match(match), m_accents(accents) {}

bool RecordSearch::matches(int row) const {
    QString cell = m_dataSet->displayTextAt(row, m_fieldIndex);
    if (m_accents == AccentInsensitive)
        cell = foldedForSearch(cell);
    return m_match == AtStart ? cell.startsWith(m_text, Qt::CaseInsensitive)
                              : cell.contains(m_text, Qt::CaseInsensitive);
}

int RecordSearch::findFrom(int from) const {
    // An empty text is refused because it would match every row.
    if (!m_dataSet || !m_dataSet->Active() || m_text.isEmpty())
        return -1;
    const int count = m_dataSet->RecordCount();
    for (int row = qMax(0, from); row < count; ++row) {
        if (matches(row))
            return row;
    }
    return -1;
}

bool RecordSearch::findFirst() {
    const int row = findFrom(0);
    if (row < 0)
        return false;
    m_dataSet->SetRecNo(row + 1);
    return true;
}

// With record 3 current (row 2), the scan starts at row 3, and a match there makes record 4
// current. It does not wrap round after the last row.
bool RecordSearch::findNext() {
    const int row = findFrom(m_dataSet ? m_dataSet->RecNo() : 0);  // RecNo is the row after the current
    if (row < 0)
        return false;
    m_dataSet->SetRecNo(row + 1);
    return true;
}
