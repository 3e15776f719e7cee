#include "appserver/ClientAddress.h"

#include <boost/beast/core/string.hpp>

#include <algorithm>

namespace {

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

}  // namespace

bool isTrustedProxy(const boost::asio::ip::address& peer, const std::vector<boost::asio::ip::address>& trusted) {
    // An IPv4 proxy seen on a dual-stack socket arrives as ::ffff:a.b.c.d.
    const boost::asio::ip::address plain =
        peer.is_v6() && peer.to_v6().is_v4_mapped()
            ? boost::asio::ip::address(boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6()))
            : peer;
    return std::find(trusted.begin(), trusted.end(), plain) != trusted.end();
}

std::optional<boost::asio::ip::address> forwardedClientOf(const HttpRequest& request,
                                                          const std::vector<boost::asio::ip::address>& trustedProxies) {
    if (trustedProxies.empty() || !isTrustedProxy(request.peer.address(), trustedProxies))
        return std::nullopt;
    // Several X-Forwarded-For fields read as one list, in order.
    std::string list;
    for (const auto& field : request.fields)
        if (boost::beast::iequals(field.name_string(), "X-Forwarded-For"))
            list += (list.empty() ? "" : ",") + std::string(field.value());
    if (list.empty())
        return std::nullopt;
    const size_t comma = list.rfind(',');
    const std::string last =
        trimmed(comma == std::string::npos ? std::string_view(list) : std::string_view(list).substr(comma + 1));
    boost::system::error_code ec;
    const boost::asio::ip::address client = boost::asio::ip::make_address(last, ec);
    if (ec)
        return std::nullopt;
    return client;
}

std::string clientNameOf(const HttpRequest& request, const std::vector<boost::asio::ip::address>& trustedProxies) {
    return clientNameFor(request, forwardedClientOf(request, trustedProxies));
}

std::string clientNameFor(const HttpRequest& request, const std::optional<boost::asio::ip::address>& forwarded) {
    return forwarded ? forwarded->to_string() + " (via " + request.peerName + ")" : request.peerName;
}
