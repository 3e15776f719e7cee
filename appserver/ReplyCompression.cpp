#include "appserver/ReplyCompression.h"

#include <boost/beast/http/field.hpp>

HttpResponse jsonReply(std::string body, wire::ContentCoding accepted, const ReplyCompression& compression) {
    HttpResponse response;
    response.headers.set(boost::beast::http::field::vary, "Accept-Encoding");
    if (!compression.enabled || accepted == wire::ContentCoding::Identity || body.size() < compression.minBytes) {
        response.body = std::move(body);
        return response;
    }
    const int level = accepted == wire::ContentCoding::Zstd ? compression.zstdLevel : compression.gzipLevel;
    response.body = wire::compressBody(accepted, body, level);
    response.headers.set(boost::beast::http::field::content_encoding, std::string(wire::codingName(accepted)));
    return response;
}
