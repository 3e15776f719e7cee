/*
 * Reduces text to a search key: "ã" decomposes to "a" plus U+0303, whose nonspacing category drops
 * it.
 */
#include "platform/core/SearchText.h"

QString foldedForSearch(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}
