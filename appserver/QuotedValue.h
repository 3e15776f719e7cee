#pragma once

#include <QString>

// A value from a request, quoted for the error message that answers it: whole
// when short, else its first characters and its length, so that a reply never
// echoes a large value back. Messages for the log leave values out entirely.
inline constexpr int kMaxQuotedChars = 32;

QString quotedValue(const QString& value);
