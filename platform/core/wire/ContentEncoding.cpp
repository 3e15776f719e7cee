#include "platform/core/wire/ContentEncoding.h"

#include <boost/algorithm/string/predicate.hpp>

#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <stdexcept>

namespace wire {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

struct AcceptedCoding {
    std::string_view name;
    double quality = 1.0;
};

AcceptedCoding parseAccepted(std::string_view item) {
    AcceptedCoding accepted;
    const size_t semicolon = item.find(';');
    accepted.name = trimmed(item.substr(0, semicolon));
    if (semicolon == std::string_view::npos)
        return accepted;
    std::string_view parameter = trimmed(item.substr(semicolon + 1));
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') || parameter[1] != '=')
        return accepted;
    parameter.remove_prefix(2);
    double quality = 1.0;
    const auto [end, ec] = std::from_chars(parameter.data(), parameter.data() + parameter.size(), quality);
    if (ec == std::errc())
        accepted.quality = quality;
    return accepted;
}

// Inflating grows the output in steps, never past maxBytes + 1 (one byte more
// tells that the limit was passed).
constexpr size_t kInflateStep = 64 * 1024;

QString overLimit(size_t maxBytes) {
    return QStringLiteral("resposta descomprimida maior que o limite de %1 MiB").arg(maxBytes >> 20);
}

std::optional<std::string> inflateZstd(const std::string& body, size_t maxBytes, QString* error) {
    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), &ZSTD_freeDStream);
    if (!stream) {
        *error = QStringLiteral("sem memória para descomprimir a resposta (zstd)");
        return std::nullopt;
    }
    std::string out;
    // Our server writes the decoded size into the frame: one allocation then.
    const unsigned long long declared = ZSTD_getFrameContentSize(body.data(), body.size());
    if (declared != ZSTD_CONTENTSIZE_UNKNOWN && declared != ZSTD_CONTENTSIZE_ERROR && declared <= maxBytes)
        out.reserve(size_t(declared) + 1);
    ZSTD_inBuffer in{body.data(), body.size(), 0};
    for (;;) {
        const size_t used = out.size();
        if (used > maxBytes) {
            *error = overLimit(maxBytes);
            return std::nullopt;
        }
        out.resize(std::min(std::max(used + kInflateStep, out.capacity()), maxBytes + 1));
        ZSTD_outBuffer chunk{out.data() + used, out.size() - used, 0};
        const size_t consumedBefore = in.pos;
        const size_t pending = ZSTD_decompressStream(stream.get(), &chunk, &in);
        out.resize(used + chunk.pos);
        if (ZSTD_isError(pending)) {
            *error = QStringLiteral("resposta comprimida (zstd) danificada: %1")
                         .arg(QString::fromUtf8(ZSTD_getErrorName(pending)));
            return std::nullopt;
        }
        if (pending == 0 && in.pos == in.size)
            return out;
        if (chunk.pos == 0 && in.pos == consumedBefore) {
            *error = QStringLiteral("resposta comprimida (zstd) incompleta");
            return std::nullopt;
        }
    }
}

std::optional<std::string> inflateGzip(const std::string& body, size_t maxBytes, QString* error) {
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        *error = QStringLiteral("sem memória para descomprimir a resposta (gzip)");
        return std::nullopt;
    }
    std::unique_ptr<z_stream, decltype(&inflateEnd)> guard(&stream, &inflateEnd);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = uInt(body.size());
    std::string out;
    for (;;) {
        const size_t used = out.size();
        if (used > maxBytes) {
            *error = overLimit(maxBytes);
            return std::nullopt;
        }
        out.resize(std::min(used + kInflateStep, maxBytes + 1));
        stream.next_out = reinterpret_cast<Bytef*>(out.data() + used);
        stream.avail_out = uInt(out.size() - used);
        const int status = inflate(&stream, Z_NO_FLUSH);
        out.resize(out.size() - stream.avail_out);
        if (status == Z_STREAM_END)
            return out;
        const bool needsInput = stream.avail_in == 0 && stream.avail_out > 0;
        if ((status == Z_OK || status == Z_BUF_ERROR) && needsInput) {
            *error = QStringLiteral("resposta comprimida (gzip) incompleta");
            return std::nullopt;
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            *error = QStringLiteral("resposta comprimida (gzip) danificada: %1")
                         .arg(QString::fromUtf8(stream.msg ? stream.msg : "dados inválidos"));
            return std::nullopt;
        }
    }
}

std::string deflateZstd(std::string_view body, int level) {
    // One context per thread: each worker compresses its own replies.
    thread_local std::unique_ptr<ZSTD_CCtx, decltype(&ZSTD_freeCCtx)> context(ZSTD_createCCtx(), &ZSTD_freeCCtx);
    std::string out(ZSTD_compressBound(body.size()), '\0');
    const size_t written = ZSTD_compressCCtx(context.get(), out.data(), out.size(), body.data(), body.size(), level);
    if (ZSTD_isError(written))
        throw std::runtime_error(std::string("compressão zstd falhou: ") + ZSTD_getErrorName(written));
    out.resize(written);
    return out;
}

std::string deflateGzip(std::string_view body, int level) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("compressão gzip falhou: sem memória");
    std::unique_ptr<z_stream, decltype(&deflateEnd)> guard(&stream, &deflateEnd);
    std::string out(deflateBound(&stream, uLong(body.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = uInt(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = uInt(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("compressão gzip falhou");
    out.resize(stream.total_out);
    return out;
}

}  // namespace

ContentCoding preferredCoding(std::string_view acceptEncoding) {
    double zstd = 0, gzip = 0;
    size_t start = 0;
    while (start <= acceptEncoding.size()) {
        const size_t comma = acceptEncoding.find(',', start);
        const std::string_view item =
            acceptEncoding.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const AcceptedCoding accepted = parseAccepted(item);
        if (boost::iequals(accepted.name, "zstd"))
            zstd = accepted.quality;
        else if (boost::iequals(accepted.name, "gzip") || boost::iequals(accepted.name, "x-gzip"))
            gzip = accepted.quality;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    if (zstd > 0 && zstd >= gzip)
        return ContentCoding::Zstd;
    if (gzip > 0)
        return ContentCoding::Gzip;
    return ContentCoding::Identity;
}

std::string_view codingName(ContentCoding coding) {
    switch (coding) {
        case ContentCoding::Zstd: return "zstd";
        case ContentCoding::Gzip: return "gzip";
        case ContentCoding::Identity: break;
    }
    return {};
}

std::string compressBody(ContentCoding coding, std::string_view body, int level) {
    switch (coding) {
        case ContentCoding::Zstd: return deflateZstd(body, level);
        case ContentCoding::Gzip: return deflateGzip(body, level);
        case ContentCoding::Identity: break;
    }
    return std::string(body);
}

std::optional<std::string> decompressBody(std::string_view contentEncoding, std::string body, size_t maxBytes,
                                          QString* error) {
    const std::string_view coding = trimmed(contentEncoding);
    if (coding.empty() || boost::iequals(coding, "identity"))
        return body;
    if (boost::iequals(coding, "zstd"))
        return inflateZstd(body, maxBytes, error);
    if (boost::iequals(coding, "gzip") || boost::iequals(coding, "x-gzip"))
        return inflateGzip(body, maxBytes, error);
    *error = QStringLiteral("resposta em uma codificação desconhecida (Content-Encoding: %1)")
                 .arg(QString::fromUtf8(coding.data(), qsizetype(coding.size())));
    return std::nullopt;
}

}  // namespace wire
