#include "appserver/auth/TokenSigner.h"

#include "appserver/auth/Sodium.h"

#include <QDateTime>

#include <boost/json.hpp>

#include <sodium.h>

namespace json = boost::json;

namespace {

constexpr int kBase64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;
constexpr size_t kMaxTokenChars = 8192;

std::string base64(const unsigned char* bytes, size_t size) {
    std::string text(sodium_base64_ENCODED_LEN(size, kBase64), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, kBase64);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::optional<std::string> fromBase64(std::string_view text) {
    std::string bytes(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
                          nullptr, &length, nullptr, kBase64) != 0)
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::optional<TokenIdentity> identityOf(const std::string& payload) {
    boost::system::error_code ec;
    const json::value value = json::parse(payload, ec);
    const json::object* object = ec ? nullptr : value.if_object();
    const json::value* user = object ? object->if_contains("u") : nullptr;
    const json::value* expiry = object ? object->if_contains("exp") : nullptr;
    const json::value* signedIn = object ? object->if_contains("auth") : nullptr;
    if (!user || !user->is_string() || !expiry || !expiry->is_int64() || !signedIn || !signedIn->is_int64())
        return std::nullopt;
    TokenIdentity identity;
    identity.user = QString::fromUtf8(user->get_string().data(), qsizetype(user->get_string().size()));
    identity.expiresAt = expiry->get_int64();
    identity.signedInAt = signedIn->get_int64();
    if (const json::value* grants = object->if_contains("acc")) {
        try {
            identity.grants = AccessGrants::fromJson(*grants);
        } catch (const std::invalid_argument&) {
            return std::nullopt;
        }
    }
    return identity;
}

}  // namespace

TokenSigner::TokenSigner(TokenKey key, std::chrono::seconds lifetime, Clock clock)
    : m_key(std::move(key)), m_lifetime(lifetime), m_clock(std::move(clock)) {
    ensureSodium();
    if (!m_clock)
        m_clock = [] { return QDateTime::currentSecsSinceEpoch(); };
}

std::string TokenSigner::issue(const QString& user, const std::optional<AccessGrants>& grants) const {
    const qint64 at = now();
    return sign({user, at + m_lifetime.count(), at, grants});
}

std::string TokenSigner::sign(const TokenIdentity& identity) const {
    json::object payload{
        {"u", identity.user.toStdString()}, {"exp", identity.expiresAt}, {"auth", identity.signedInAt}};
    if (identity.grants)
        payload["acc"] = identity.grants->toJson();
    const std::string text = json::serialize(payload);
    const std::string body = base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    unsigned char tag[crypto_auth_BYTES];
    crypto_auth(tag, reinterpret_cast<const unsigned char*>(body.data()), body.size(), m_key.bytes().data());
    return body + '.' + base64(tag, sizeof tag);
}

TokenSigner::Checked TokenSigner::check(std::string_view token) const {
    const size_t dot = token.find('.');
    if (token.size() > kMaxTokenChars || dot == std::string_view::npos)
        return {std::nullopt, TokenProblem::Malformed};
    const std::string_view body = token.substr(0, dot);
    const std::optional<std::string> tag = fromBase64(token.substr(dot + 1));
    if (!tag || tag->size() != crypto_auth_BYTES)
        return {std::nullopt, TokenProblem::Malformed};
    if (crypto_auth_verify(reinterpret_cast<const unsigned char*>(tag->data()),
                           reinterpret_cast<const unsigned char*>(body.data()), body.size(), m_key.bytes().data()) != 0)
        return {std::nullopt, TokenProblem::ForeignKey};
    const std::optional<std::string> payload = fromBase64(body);
    std::optional<TokenIdentity> identity = payload ? identityOf(*payload) : std::nullopt;
    if (!identity)
        return {std::nullopt, TokenProblem::Malformed};
    if (identity->expiresAt <= now())
        return {std::nullopt, TokenProblem::Expired};
    return {std::move(identity), TokenProblem::None};
}
