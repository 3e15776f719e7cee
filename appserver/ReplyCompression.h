#pragma once

#include "appserver/HttpResponse.h"
#include "platform/core/wire/ContentEncoding.h"

#include <cstddef>
#include <string>

// When and how a reply body goes out compressed. Levels measured with
// bench/compression_bench on real replies of rows: zstd 1 and gzip 1 shrink a
// 1,000-row reply 6-7 times for about 1 ms of CPU; higher levels save a
// further fifth of the bytes for three to four times the CPU.
struct ReplyCompression {
    bool enabled = true;
    std::size_t minBytes = 2048;  // smaller bodies gain less than the coding's header and the CPU cost
    int zstdLevel = 1;
    int gzipLevel = 1;
};

// A JSON reply with its body in the coding the client accepts, when the body
// is large enough; Content-Encoding and Vary say so.
HttpResponse jsonReply(std::string body, wire::ContentCoding accepted, const ReplyCompression& compression);
