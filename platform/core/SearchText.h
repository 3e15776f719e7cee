#pragma once

#include <QString>

// Text as a user searches it: without case and without accents, so "sao"
// finds "São Paulo" and "ACAO" finds "ação". Letters keep their base form
// (NFD decomposition with the combining marks dropped, then case folding);
// every other character is kept as it is.
QString foldedForSearch(const QString& text);
