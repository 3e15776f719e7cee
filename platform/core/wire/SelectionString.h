#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The selection string of a list criterion: "T" for no list, otherwise the
// JSON text of a non-empty array of key texts. Keys round-trip exactly and are
// compared literally by the server.
namespace wire {

// The most keys one selection may hold, for every side: the picker refuses to
// confirm more, the filter screen's check refuses a stored selection with
// more, and the server answers -32602. GetAtividades carries four lists; at
// this limit, with every key as long as its column allows, its request stays
// near 0.8 MB, inside the server's default 1 MiB body.
inline constexpr int kMaxSelectionKeys = 12000;
inline const QString kNoSelection = QStringLiteral("T");

QString formatSelection(const QStringList& keys);  // empty list gives "T"

// Strict: "T" gives std::nullopt with *error left empty; a valid list gives the
// keys. Anything else gives std::nullopt with *error saying what is wrong.
std::optional<QStringList> parseSelection(const QString& text, QString* error);

}  // namespace wire
