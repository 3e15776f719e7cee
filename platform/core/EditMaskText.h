#pragma once

#include <QString>

// Shapes a stored value for display with an edit mask "mask;keepLiterals;blank"
// (e.g. ">aaaa;0; "): ">"/"<" switch to upper/lower case, "<>" back to as-is,
// L l A a C c 0 9 # take one character of the value, "\" quotes the next mask
// character, anything else is a literal. Literals are taken from the value when
// keepLiterals is 1, otherwise inserted. Empty positions show the blank character.
QString formatMaskText(const QString& editMask, const QString& value);
