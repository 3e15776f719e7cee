/*
 * Decomposes text so accents become separate marks, drops those marks and folds case: "São"
 * becomes "sao".
 */
#include "platform/core/TextFold.h"

QString foldedForSearch(const QString& text) {
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            folded += c;
    return folded.toCaseFolded();
}
