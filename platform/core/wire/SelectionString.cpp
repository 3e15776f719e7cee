#include "platform/core/wire/SelectionString.h"

#include "platform/core/wire/RpcValue.h"

#include <QLocale>

#include <boost/json.hpp>

namespace wire {

namespace json = boost::json;

// A list holding the single key T gives ["T"], brackets and quotes included, so it never collides
// with the bare T of an empty list.
QString formatSelection(const QStringList& keys) {
    if (keys.isEmpty())
        return kNoSelection;
    json::array array;
    array.reserve(static_cast<size_t>(keys.size()));
    for (const QString& key : keys)
        array.emplace_back(toJsonString(key));
    return QString::fromStdString(json::serialize(array));
}

namespace {

std::optional<QStringList> invalid(QString* error, const QString& what) {
    if (error)
        *error = QStringLiteral("seleção inválida: %1").arg(what);
    return std::nullopt;
}

// Counts as every screen writes them: 12.000.
QString countText(size_t n) { return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(qulonglong(n)); }

}  // namespace

std::optional<QStringList> parseSelection(const QString& text, QString* error) {
    if (error)
        error->clear();
    if (text == kNoSelection)
        return std::nullopt;
    if (text.isEmpty())
        return invalid(error, QStringLiteral("texto vazio (esperava \"T\" ou uma lista JSON de chaves)"));
    const QByteArray utf8 = text.toUtf8();
    boost::system::error_code ec;
    json::parse_options options;
    options.max_depth = 2;
    const json::value parsed =
        json::parse(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), ec, {}, options);
    if (ec)
        return invalid(error, QStringLiteral("não é \"T\" nem uma lista JSON de chaves"));
    const json::array* array = parsed.if_array();
    if (!array)
        return invalid(error, QStringLiteral("não é \"T\" nem uma lista JSON de chaves"));
    if (array->empty())
        return invalid(error, QStringLiteral("lista vazia (sem lista, use \"T\")"));
    if (array->size() > static_cast<size_t>(kMaxSelectionKeys))
        return invalid(error, QStringLiteral("%1 chaves, mais que o máximo de %2")
                                  .arg(countText(array->size()), countText(kMaxSelectionKeys)));
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(array->size()));
    for (size_t i = 0; i < array->size(); ++i) {
        const json::value& key = (*array)[i];
        if (!key.is_string())
            return invalid(error, QStringLiteral("a chave %1 não é um texto").arg(i + 1));
        keys.append(toQString(key.get_string()));
    }
    return keys;
}

}  // namespace wire
