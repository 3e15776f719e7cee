#pragma once

#include <QString>
#include <QStringList>

#include "host/HostExport.h"

class TDataSet;

// A list criterion's selection string told to its user: how many entries it
// holds and which. An entry reads as the shown fields of the row it was
// picked from ("0001 – Porto Alegre - Centro") while the picker's rows are at
// hand, else as its key.
class HOST_EXPORT SelectionSummary {
public:
    // candidates may be null or closed: the entries are then the keys.
    SelectionSummary(const QString& selection, const TDataSet* candidates, const QString& keyField,
                     const QStringList& shownFields);

    bool isReadable() const { return m_error.isEmpty(); }
    const QStringList& entries() const { return m_entries; }

    // "nenhum marcado", "1 marcado", "12 marcados", or "seleção inválida".
    QString countText() const;
    // The count and, one a line, the first entries.
    QString toolTip() const;

    static constexpr int kToolTipEntries = 20;

private:
    QStringList m_entries;
    QString m_error;
};
