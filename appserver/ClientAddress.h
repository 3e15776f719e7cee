#pragma once

#include <boost/asio/ip/address.hpp>

#include <optional>
#include <string>
#include <vector>

#include "appserver/HttpRequest.h"

// The name of a request's client in the log: the socket's peer, or, when that
// peer is one of the trusted proxies (--trusted-proxy), the address the proxy
// put last in X-Forwarded-For (what the proxy itself saw), as
// "203.0.113.7 (via 10.0.0.5:41234)". A header from anyone else, or one whose
// last entry is not an address, is ignored: a client cannot name itself.
std::string clientNameOf(const HttpRequest& request, const std::vector<boost::asio::ip::address>& trustedProxies);
// The same, with forwardedClientOf's answer already at hand.
std::string clientNameFor(const HttpRequest& request, const std::optional<boost::asio::ip::address>& forwarded);
// Whether the peer is one of them (an IPv4 proxy may arrive v4-mapped).
bool isTrustedProxy(const boost::asio::ip::address& peer, const std::vector<boost::asio::ip::address>& trustedProxies);
// The address a trusted proxy names; nullopt when the peer is no trusted proxy or names none.
std::optional<boost::asio::ip::address> forwardedClientOf(const HttpRequest& request,
                                                          const std::vector<boost::asio::ip::address>& trustedProxies);
