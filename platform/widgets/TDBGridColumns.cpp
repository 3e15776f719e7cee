/*
 * Adds and clears persistent columns, calling back after each so the owner reapplies them.
 */
#include "platform/widgets/TDBGridColumns.h"

TColumn& TDBGridColumns::add(const QString& fieldName, int width) {
    m_columns.append(TColumn{fieldName, width});
    m_changed();
    return m_columns.last();
}

void TDBGridColumns::clear() {
    m_columns.clear();
    m_changed();
}
