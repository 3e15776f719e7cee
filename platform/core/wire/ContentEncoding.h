#pragma once

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Reply bodies on the wire: which coding a client accepts, and the two
// codings both sides speak (zstd, gzip). A branch office behind a thin link
// waits for bytes, and a reply of rows compresses several times over.
namespace wire {

enum class ContentCoding { Identity, Zstd, Gzip };

// The coding to answer with, from a request's Accept-Encoding: zstd before
// gzip when both are acceptable; identity when neither is (q=0 refuses one).
ContentCoding preferredCoding(std::string_view acceptEncoding);

// The token for Content-Encoding ("zstd", "gzip"); empty for identity.
std::string_view codingName(ContentCoding coding);

// The body in that coding; level as the library takes it (zstd 1-19, gzip 1-9).
std::string compressBody(ContentCoding coding, std::string_view body, int level);

// A body as a Content-Encoding header names it ("" or "identity" leave it as
// it is). Refuses an unknown coding, damaged data, and a body that would grow
// past maxBytes once decoded, with *error saying which.
std::optional<std::string> decompressBody(std::string_view contentEncoding, std::string body, std::size_t maxBytes,
                                          QString* error);

}  // namespace wire
