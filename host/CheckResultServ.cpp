#include "host/CheckResultServ.h"

#include <boost/json/parse.hpp>

#include <memory>

namespace {

[[noreturn]] void invalid(const QString& why) {
    throw EServerReplyError(QStringLiteral("Resposta inválida do servidor: %1").arg(why).toStdString());
}

// The reply as a parsed document: a JsonDocumentRef as the call gives it, or
// JSON text.
JsonDocumentRef documentOf(const OleVariant& reply) {
    if (const JsonDocumentRef* ref = jsonRefOf(reply)) {
        if (ref->isNull())
            invalid(QStringLiteral("a resposta está vazia."));
        return *ref;
    }
    const int type = reply.metaType().id();
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        const QByteArray text = type == QMetaType::QString ? reply.toString().toUtf8() : reply.toByteArray();
        boost::system::error_code ec;
        boost::json::value parsed = boost::json::parse(std::string_view(text.constData(), text.size()), ec);
        if (ec)
            invalid(QStringLiteral("o texto da resposta não é JSON (%1).").arg(QString::fromStdString(ec.message())));
        return JsonDocumentRef(std::make_shared<const boost::json::value>(std::move(parsed)));
    }
    invalid(QStringLiteral("a resposta não é um envelope (veio %1).")
                .arg(reply.isValid() ? QString::fromLatin1(reply.typeName()) : QStringLiteral("um valor vazio")));
}

QString textOf(const boost::json::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

}  // namespace

OleVariant CheckResultServ(const OleVariant& reply, bool raiseOnError, int tableIndex) {
    const JsonDocumentRef doc = documentOf(reply);
    const boost::json::object* envelope = doc.value().if_object();
    if (!envelope)
        invalid(QStringLiteral("a resposta não é um objeto envelope."));
    const boost::json::value* ok = envelope->if_contains("ok");
    if (!ok || !ok->is_bool())
        invalid(QStringLiteral("o membro \"ok\" falta ou não é verdadeiro/falso."));

    if (!ok->as_bool()) {
        const boost::json::value* error = envelope->if_contains("error");
        if (!error || !error->is_string())
            invalid(QStringLiteral("a resposta de erro não traz a mensagem (\"error\")."));
        if (raiseOnError)
            throw EServerReplyError(textOf(error->as_string()).toStdString());
        return OleVariant();
    }

    const boost::json::value* data = envelope->if_contains("data");
    if (!data || !data->is_array())
        invalid(QStringLiteral("o membro \"data\" falta ou não é uma lista."));
    const boost::json::array& tables = data->as_array();
    if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= tables.size())
        invalid(QStringLiteral("a tabela %1 não existe (a resposta traz %2).").arg(tableIndex).arg(tables.size()));
    const boost::json::value& packet = tables[static_cast<std::size_t>(tableIndex)];
    if (!packet.is_object())
        invalid(QStringLiteral("a tabela %1 não é um pacote de dados.").arg(tableIndex));
    return toOleVariant(doc.child(&packet));
}
