#pragma once

#include <QString>

// A text as a search compares it: without accents and in one letter case, so
// that "sao", "SÃO" and "São" are the same ("ç" counts as "c").
QString foldedForSearch(const QString& text);
