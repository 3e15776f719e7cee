/*
 * Takes one data packet out of a remote method's reply by a fixed order of checks: the envelope is
 * obtained first, then its shape and its "ok" member are tested, and only on success its list and
 * the entry asked for. A malformed reply ends in invalid(), which never returns, so each check can
 * rely on those before it.
 */
#include "host/CheckResultServ.h"

#include "platform/core/wire/ReplyDecoder.h"

namespace {

[[noreturn]] void invalid(const QString& why) {
    throw EServerReplyError(QStringLiteral("Resposta inválida do servidor: %1").arg(why).toStdString());
}

// The reply's envelope: decoded as the call gives it, or read from JSON text.
ReplyEnvelopeRef envelopeFrom(const OleVariant& reply) {
    if (envelopeOf(reply))
        return reply.value<ReplyEnvelopeRef>();
    const int type = reply.metaType().id();
    if (type == QMetaType::QString || type == QMetaType::QByteArray) {
        // The parser gets a view, not a copy, so this buffer has to outlive the call; a QString is
        // turned into UTF-8 for it.
        const QByteArray text = type == QMetaType::QString ? reply.toString().toUtf8() : reply.toByteArray();
        QString error;
        ReplyEnvelopeRef envelope =
            wire::parseEnvelope(std::string_view(text.constData(), static_cast<std::size_t>(text.size())), &error);
        if (!envelope)
            invalid(QStringLiteral("o texto da resposta não é JSON (%1).").arg(error));
        return envelope;
    }
    invalid(QStringLiteral("a resposta não é um envelope (veio %1).")
                .arg(reply.isValid() ? QString::fromLatin1(reply.typeName()) : QStringLiteral("um valor vazio")));
}

}  // namespace

OleVariant CheckResultServ(const OleVariant& reply, bool raiseOnError, int tableIndex) {
    const ReplyEnvelopeRef envelope = envelopeFrom(reply);
    if (!envelope->isObject)
        invalid(QStringLiteral("a resposta não é um objeto envelope."));
    if (!envelope->fault.isEmpty())
        invalid(envelope->fault + '.');
    if (!envelope->ok)
        invalid(QStringLiteral("o membro \"ok\" falta ou não é verdadeiro/falso."));

    // "ok" is an optional, dereferenced here only after the test above. An error envelope without
    // its message counts as malformed and throws even when raiseOnError is false.
    if (!*envelope->ok) {
        if (!envelope->error)
            invalid(QStringLiteral("a resposta de erro não traz a mensagem (\"error\")."));
        if (raiseOnError)
            throw EServerReplyError(envelope->error->toStdString());
        return OleVariant();
    }

    if (!envelope->dataIsList)
        invalid(QStringLiteral("o membro \"data\" falta ou não é uma lista."));
    const std::vector<DataPacketRef>& tables = envelope->tables;
    // With two tables, 0 and 1 pass, while -1 and 2 throw.
    if (tableIndex < 0 || static_cast<std::size_t>(tableIndex) >= tables.size())
        invalid(QStringLiteral("a tabela %1 não existe (a resposta traz %2).").arg(tableIndex).arg(tables.size()));
    const DataPacketRef& packet = tables[static_cast<std::size_t>(tableIndex)];
    if (!packet)
        invalid(QStringLiteral("a tabela %1 não é um pacote de dados.").arg(tableIndex));
    return toOleVariant(packet);
}
