/*
 * Finds a message by scanning the table's lines in order, so the first of two lines with the same
 * key wins and changes to the list count at the next lookup. Lines without a bar are skipped.
 */
#include "host/TMessages.h"

#include <optional>
#include <stdexcept>

namespace {

std::optional<QString> findText(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const qsizetype bar = line.indexOf(QLatin1Char('|'));
        if (bar < 0)
            continue;
        // Only the first bar splits: a|b|c is key a with text b|c.
        if (QStringView(line).left(bar) == key)
            return line.mid(bar + 1);
    }
    return std::nullopt;
}

}  // namespace

TMessages::TMessages(QObject* parent) : QObject(parent) {}

QString TMessages::Msg(const QString& key) const {
    if (auto text = findText(Messages, key))
        return *text;
    throw std::invalid_argument(QStringLiteral("Mensagem \"%1\" não encontrada na tabela de mensagens \"%2\".")
                                    .arg(key, objectName())
                                    .toStdString());
}

bool TMessages::HasKey(const QString& key) const { return findText(Messages, key).has_value(); }
