/*
 * Stops at the first non-blank character; an empty text passes without looping.
 */
#include "host/EmptyString.h"

bool EmptyString(const QString& text) {
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}
