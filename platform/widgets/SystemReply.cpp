#include "platform/widgets/SystemReply.h"

#include <boost/json/parse.hpp>

#include <algorithm>
#include <stdexcept>

namespace json = boost::json;

namespace {

[[noreturn]] void malformed(const QString& what) {
    throw std::runtime_error(QStringLiteral("resposta de entrada inválida: %1").arg(what).toStdString());
}

}  // namespace

SystemReply SystemReply::parse(unsigned status, const std::string& body) {
    boost::system::error_code ec;
    const json::value reply = json::parse(body, ec);
    const json::object* object = ec ? nullptr : reply.if_object();
    if (!object)
        malformed(QStringLiteral("HTTP %1 sem JSON-RPC").arg(status));
    SystemReply parsed;
    parsed.status = status;
    if (const json::value* error = object->if_contains("error")) {
        const json::object* fields = error->if_object();
        const json::value* code = fields ? fields->if_contains("code") : nullptr;
        const json::value* message = fields ? fields->if_contains("message") : nullptr;
        if (!code || !code->is_int64() || !message || !message->is_string())
            malformed(QStringLiteral("erro sem código ou mensagem"));
        parsed.errorCode = static_cast<int>(code->as_int64());
        parsed.errorMessage = QString::fromUtf8(message->as_string().data(), message->as_string().size());
        return parsed;
    }
    const json::value* result = object->if_contains("result");
    if (!result || !result->is_object())
        malformed(QStringLiteral("sem resultado"));
    parsed.result = result->as_object();
    return parsed;
}

SignInSession::Grant SystemReply::grant() const {
    if (!result)
        malformed(QStringLiteral("sem resultado"));
    const json::value* token = result->if_contains("token");
    const json::value* user = result->if_contains("user");
    const json::value* expiresIn = result->if_contains("expiresIn");
    if (!token || !token->is_string() || token->as_string().empty())
        malformed(QStringLiteral("sem \"token\""));
    if (!user || !user->is_string())
        malformed(QStringLiteral("sem \"user\""));
    if (!expiresIn || !expiresIn->is_int64() || expiresIn->as_int64() <= 0)
        malformed(QStringLiteral("\"expiresIn\" deve ser um número positivo de segundos"));
    return {std::string(token->as_string()), QString::fromUtf8(user->as_string().data(), user->as_string().size()),
            static_cast<int>(std::min<std::int64_t>(expiresIn->as_int64(), 365 * 24 * 3600))};
}
