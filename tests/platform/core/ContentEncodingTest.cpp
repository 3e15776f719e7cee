#include "platform/core/wire/ContentEncoding.h"

#include <gtest/gtest.h>

#include <string>

using wire::ContentCoding;

namespace {

// Text shaped like a reply of rows: compressible, but not trivially.
std::string replyLikeText(int rows) {
    std::string text = R"({"jsonrpc":"2.0","id":1,"result":{"return":{"ok":true,"data":[{"rows":[)";
    for (int i = 0; i < rows; ++i)
        text += "[46009." + std::to_string(i % 97) + ",\"Conferir caixa " + std::to_string(i) +
                "\",\"Fechamento diário\",\"Ana Souza\",null],";
    text += "[]]}]}}}";
    return text;
}

}  // namespace

TEST(ContentEncodingTest, BothCodingsRoundTripAndShrinkARowReply) {
    const std::string body = replyLikeText(1000);
    for (const ContentCoding coding : {ContentCoding::Zstd, ContentCoding::Gzip}) {
        SCOPED_TRACE(std::string(wire::codingName(coding)));
        const std::string packed = wire::compressBody(coding, body, 1);
        EXPECT_LT(packed.size() * 4, body.size()) << "rows compress several times over";
        QString error;
        const std::optional<std::string> back =
            wire::decompressBody(wire::codingName(coding), packed, body.size(), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(*back, body);
    }
}

TEST(ContentEncodingTest, TheAnswerFollowsWhatTheClientAccepts) {
    const struct {
        const char* accept;
        ContentCoding expected;
    } cases[] = {
        {"", ContentCoding::Identity},           {"identity", ContentCoding::Identity},
        {"gzip", ContentCoding::Gzip},           {"zstd, gzip", ContentCoding::Zstd},
        {"gzip, zstd", ContentCoding::Zstd},     {"deflate, gzip;q=0.5", ContentCoding::Gzip},
        {"zstd;q=0, gzip", ContentCoding::Gzip}, {"zstd;q=0.2, gzip;q=0.8", ContentCoding::Gzip},
        {"ZSTD", ContentCoding::Zstd},           {"br, deflate", ContentCoding::Identity},
        {"gzip;q=0", ContentCoding::Identity},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wire::preferredCoding(c.accept), c.expected) << "Accept-Encoding: " << c.accept;
}

TEST(ContentEncodingTest, ABodyThatCannotBeDecodedIsRefusedSayingWhy) {
    const std::string body = replyLikeText(200);
    const std::string zstd = wire::compressBody(ContentCoding::Zstd, body, 1);
    const std::string gzip = wire::compressBody(ContentCoding::Gzip, body, 1);
    const std::string zeros = wire::compressBody(ContentCoding::Zstd, std::string(8 << 20, '\0'), 1);
    const std::string gzipZeros = wire::compressBody(ContentCoding::Gzip, std::string(8 << 20, '\0'), 1);
    const struct {
        const char* name;
        const char* coding;
        std::string body;
        size_t limit;
        const char* messagePart;
    } cases[] = {
        {"unknown coding", "br", zstd, 1 << 20, "codificação desconhecida (Content-Encoding: br)"},
        {"zstd truncated", "zstd", zstd.substr(0, zstd.size() / 2), 1 << 20, "incompleta"},
        {"gzip truncated", "gzip", gzip.substr(0, gzip.size() / 2), 1 << 20, "incompleta"},
        {"zstd garbage", "zstd", "not zstd at all", 1 << 20, "danificada"},
        {"gzip garbage", "gzip", "not gzip at all", 1 << 20, "danificada"},
        {"zstd over the limit", "zstd", zeros, 1 << 20, "maior que o limite de 1 MiB"},
        {"gzip over the limit", "gzip", gzipZeros, 1 << 20, "maior que o limite de 1 MiB"},
    };
    for (const auto& c : cases) {
        QString error;
        EXPECT_FALSE(wire::decompressBody(c.coding, c.body, c.limit, &error)) << c.name;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.messagePart))) << c.name << ": " << error.toStdString();
    }
}
