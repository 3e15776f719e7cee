/*
 * Turns a selection string into readable entries, a count and a tooltip. The constructor does all
 * the reading: it parses the string into keys and replaces each by the text of its candidate row,
 * if there is one. A parse error stays in m_error, which is what isReadable tests and what both
 * texts check before they use the entries.
 */
#include "host/SelectionSummary.h"

#include "host/NumberText.h"
#include "platform/core/TDataSet.h"
#include "platform/core/wire/SelectionString.h"

#include <QHash>

namespace {

// The shown text of every candidate row, by its key.
QHash<QString, QString> entriesByKey(const TDataSet* candidates, const QString& keyField,
                                     const QStringList& shownFields) {
    QHash<QString, QString> entries;
    // Without an open dataset or the key field the map stays empty, and each entry then shows its
    // key.
    const TField* key = candidates && candidates->Active() ? candidates->FindField(keyField) : nullptr;
    if (!key)
        return entries;
    QList<const TField*> shown;
    for (const QString& name : shownFields) {
        // A shown field the dataset lacks is left out of the text rather than failing.
        if (const TField* field = candidates->FindField(name))
            shown << field;
    }
    for (int row = 0; row < candidates->RecordCount(); ++row) {
        QStringList texts;
        for (const TField* field : shown)
            texts << field->textOf(candidates->valueAt(row, field->Index()));
        // If two rows have the same key, the later one gives the text.
        entries.insert(key->textOf(candidates->valueAt(row, key->Index())), texts.join(QStringLiteral(" – ")));
    }
    return entries;
}

}  // namespace

SelectionSummary::SelectionSummary(const QString& selection, const TDataSet* candidates, const QString& keyField,
                                   const QStringList& shownFields) {
    // Nothing selected is a valid state: no entries and no error, so countText says "nenhum
    // marcado".
    if (selection.isEmpty() || selection == wire::kNoSelection)
        return;
    const std::optional<QStringList> keys = wire::parseSelection(selection, &m_error);
    if (!keys)
        return;
    const QHash<QString, QString> known = entriesByKey(candidates, keyField, shownFields);
    // The second argument is the fallback: a key without a candidate row stands for itself, so the
    // count stays right.
    for (const QString& key : *keys)
        m_entries << known.value(key, key);
}

QString SelectionSummary::countText() const {
    if (!isReadable())
        return QStringLiteral("seleção inválida");
    switch (m_entries.size()) {
        case 0: return QStringLiteral("nenhum marcado");
        case 1: return QStringLiteral("1 marcado");
        default: break;
    }
    return QStringLiteral("%1 marcados").arg(numberText(m_entries.size()));
}

QString SelectionSummary::toolTip() const {
    if (!isReadable())
        return QStringLiteral("A seleção não pôde ser lida (%1). Escolha a lista de novo.").arg(m_error);
    if (m_entries.isEmpty())
        return QStringLiteral("Nenhum item marcado: use o botão de pesquisa para escolher a lista.");
    QStringList lines{countText() + QLatin1Char(':')};
    lines << m_entries.mid(0, kToolTipEntries);
    // With 25 entries the tooltip has the count line, 20 entries and "… e mais 5"; with exactly 20
    // the last line is absent.
    if (m_entries.size() > kToolTipEntries)
        lines << QStringLiteral("… e mais %1").arg(numberText(m_entries.size() - kToolTipEntries));
    return lines.join(QLatin1Char('\n'));
}
