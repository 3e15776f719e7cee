/*
 * Lays a value into an edit mask in one pass. splitMask cuts the mask at its semicolons, with
 * literals kept and '_' as the blank when those parts are absent; the loop then walks the pattern
 * with one index and the value with another. Value characters are not checked against their
 * position's kind, and those left over are dropped.
 */
#include "platform/core/EditMaskText.h"

#include <QStringList>

namespace {

enum class CaseMode { AsIs, Upper, Lower };

bool isPositionChar(QChar c) { return QStringLiteral("LlAaCc09#").contains(c); }

struct MaskParts {
    QString pattern;
    bool keepLiterals = true;
    QChar blank = '_';
};

MaskParts splitMask(const QString& editMask) {
    const QStringList parts = editMask.split(';');
    MaskParts result;
    result.pattern = parts.value(0);
    if (parts.size() > 1)
        result.keepLiterals = parts.at(1) != QStringLiteral("0");
    if (parts.size() > 2 && !parts.at(2).isEmpty())
        result.blank = parts.at(2).at(0);
    return result;
}

QChar applyCase(QChar c, CaseMode mode) {
    if (mode == CaseMode::Upper)
        return c.toUpper();
    if (mode == CaseMode::Lower)
        return c.toLower();
    return c;
}

}  // namespace

QString formatMaskText(const QString& editMask, const QString& value) {
    const MaskParts mask = splitMask(editMask);
    if (mask.pattern.isEmpty())
        return value;
    QString out;
    CaseMode mode = CaseMode::AsIs;
    qsizetype next = 0;  // next character of the value
    const QString& p = mask.pattern;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const QChar c = p.at(i);
        // Tested before the single signs, or "<>" would read as lower and then upper case.
        if (c == '<' && i + 1 < p.size() && p.at(i + 1) == '>') {
            mode = CaseMode::AsIs;
            ++i;
        } else if (c == '>') {
            mode = CaseMode::Upper;
        } else if (c == '<') {
            mode = CaseMode::Lower;
        } else if (c == '!') {
            continue;
        } else if (isPositionChar(c)) {
            out += next < value.size() ? applyCase(value.at(next++), mode) : mask.blank;
        } else {
            const QChar literal = (c == '\\' && i + 1 < p.size()) ? p.at(++i) : c;
            out += literal;
            // The value's own character here is stepped over unread: "00/00;1" with "12/3" gives
            // "12/3_", as "00/00;0" does with "123".
            if (mask.keepLiterals && next < value.size())
                ++next;
        }
    }
    return out;
}
