#include "tests/support/SigningPeer.h"

#include <boost/json.hpp>

namespace json = boost::json;

namespace {

std::string methodOf(const HttpPeer::Request& request) {
    return std::string(request.body.as_object().at("method").as_string());
}

HttpPeer::Reply plainResult(const HttpPeer::Request& request, json::object result) {
    return {200, json::serialize(json::object{
                     {"jsonrpc", "2.0"}, {"id", request.body.as_object().at("id")}, {"result", std::move(result)}})};
}

}  // namespace

SigningPeer::SigningPeer(bool insecure) : m_insecure(insecure) {
    peer.setScript([this](const HttpPeer::Request& request) { return answer(request); });
}

std::optional<HttpPeer::Reply> SigningPeer::answer(const HttpPeer::Request& request) {
    const std::string method = methodOf(request);
    if (method == "rpc.ping")
        return HttpPeer::result(request, true);
    if (m_insecure && method == "rpc.whoami")
        return plainResult(request, {{"user", ""}, {"signInRequired", false}});
    if (m_insecure)
        return HttpPeer::result(request, "feito");
    if (method == "rpc.login")
        return login(request);
    if (!accepts(request.authorization))
        return HttpPeer::unauthorized(request,
                                      m_issued == 0 ? "Autenticação necessária." : "Sessão expirada: entre novamente.");
    if (method == "rpc.renew")
        return grant(request);
    if (method == "rpc.whoami")
        return plainResult(request, {{"user", kUser}, {"signInRequired", true}, {"expiresIn", 900}});
    return HttpPeer::result(request, "feito");
}

std::optional<HttpPeer::Reply> SigningPeer::login(const HttpPeer::Request& request) {
    const json::array& params = request.body.as_object().at("params").as_array();
    if (params.at(0) == kUser && params.at(1) == kPassword) {
        m_wrongInARow = 0;
        return grant(request);
    }
    if (++m_wrongInARow >= 3)
        return HttpPeer::error(request, -32004, "Muitas tentativas de entrada; tente novamente em 30 s.");
    return HttpPeer::error(request, -32003, "Usuário ou senha inválidos.");
}

HttpPeer::Reply SigningPeer::grant(const HttpPeer::Request& request) {
    const std::string token = "token-" + std::to_string(++m_issued);
    m_valid = "Bearer " + token;
    return plainResult(request, {{"token", token}, {"user", kUser}, {"expiresIn", 900}});
}

QList<QByteArray> SigningPeer::authorizationsOf(const std::string& method) const {
    QList<QByteArray> seen;
    for (const HttpPeer::Request& request : peer.requests())
        if (methodOf(request) == method)
            seen << request.authorization;
    return seen;
}
