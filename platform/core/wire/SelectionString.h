#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The selection string of a list criterion: "T" for no list, otherwise the
// JSON text of a non-empty array of key texts. Keys round-trip exactly and are
// compared literally by the server.
namespace wire {

inline constexpr int kMaxSelectionKeys = 10000;
inline const QString kNoSelection = QStringLiteral("T");

QString formatSelection(const QStringList& keys);  // empty list gives "T"

// Strict: "T" gives std::nullopt with *error left empty; a valid list gives the
// keys. Anything else gives std::nullopt with *error saying what is wrong.
std::optional<QStringList> parseSelection(const QString& text, QString* error);

}  // namespace wire
