#pragma once

// Streaming JSON parses: Boost.JSON's basic_parser calling a decoder's event
// methods, with no tree in between. Include from source files only: it brings
// in the parser's template code.

#include <boost/json/basic_parser_impl.hpp>

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace wire::jsonevents {

// Nesting a decoder accepts; deeper input is a parse error.
inline constexpr int kMaxDepth = 64;

// The handler basic_parser requires, made of a decoder that has these members,
// one per parse event: objectBegin(), arrayBegin(), containerEnd(), key(text)
// with the whole key, stringPart(text) and string(last part), integer(int64)
// for an integer that fits one and number(double) for any other number,
// boolean(value), null(). Keys in pieces are put together here; strings are
// not, so a decoder can append them where they belong.
template <class Decoder>
class Handler : public Decoder {
public:
    static constexpr std::size_t max_object_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_array_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_key_size = std::numeric_limits<std::size_t>::max();
    static constexpr std::size_t max_string_size = std::numeric_limits<std::size_t>::max();

    // The handler is the decoder itself, so the parser's loop reaches the
    // decoder's state with no pointer in between (which was measurably slower).
    explicit Handler(Decoder&& decoder) : Decoder(std::move(decoder)) {}

    using error_code = boost::json::error_code;
    using string_view = boost::json::string_view;

    bool on_document_begin(error_code&) { return true; }
    bool on_document_end(error_code&) { return true; }
    bool on_object_begin(error_code&) {
        Decoder::objectBegin();
        return true;
    }
    bool on_object_end(std::size_t, error_code&) {
        Decoder::containerEnd();
        return true;
    }
    bool on_array_begin(error_code&) {
        Decoder::arrayBegin();
        return true;
    }
    bool on_array_end(std::size_t, error_code&) {
        Decoder::containerEnd();
        return true;
    }
    bool on_key_part(string_view part, std::size_t, error_code&) {
        m_keyPieces.append(part.data(), part.size());
        return true;
    }
    bool on_key(string_view last, std::size_t, error_code&) {
        if (m_keyPieces.empty()) {
            Decoder::key(std::string_view(last.data(), last.size()));
        } else {
            m_keyPieces.append(last.data(), last.size());
            Decoder::key(m_keyPieces);
            m_keyPieces.clear();
        }
        return true;
    }
    bool on_string_part(string_view part, std::size_t, error_code&) {
        Decoder::stringPart(std::string_view(part.data(), part.size()));
        return true;
    }
    bool on_string(string_view last, std::size_t, error_code&) {
        Decoder::string(std::string_view(last.data(), last.size()));
        return true;
    }
    bool on_number_part(string_view, error_code&) { return true; }
    bool on_int64(std::int64_t value, string_view, error_code&) {
        Decoder::integer(value);
        return true;
    }
    bool on_uint64(std::uint64_t value, string_view, error_code&) {
        Decoder::number(static_cast<double>(value));
        return true;
    }
    bool on_double(double value, string_view, error_code&) {
        Decoder::number(value);
        return true;
    }
    bool on_bool(bool value, error_code&) {
        Decoder::boolean(value);
        return true;
    }
    bool on_null(error_code&) {
        Decoder::null();
        return true;
    }
    bool on_comment_part(string_view, error_code&) { return true; }
    bool on_comment(string_view, error_code&) { return true; }

private:
    std::string m_keyPieces;
};

// Runs a JSON text, given in pieces as it arrived, through a decoder. Gives
// what is wrong with it (a syntax error, nesting deeper than kMaxDepth, bytes
// after its end), or an empty text when it is one well-formed JSON value.
template <class Decoder>
std::string parse(std::span<const std::string_view> pieces, Decoder& decoder) {
    boost::json::parse_options options;
    options.max_depth = kMaxDepth;
    boost::json::basic_parser<Handler<Decoder>> parser(options, std::move(decoder));
    // The decoder goes back to the caller however the parse ends.
    struct GiveBack {
        boost::json::basic_parser<Handler<Decoder>>& parser;
        Decoder& decoder;
        ~GiveBack() { decoder = std::move(static_cast<Decoder&>(parser.handler())); }
    } giveBack{parser, decoder};
    boost::json::error_code error;
    if (pieces.empty()) {
        parser.write_some(false, nullptr, 0, error);
        return error.message();
    }
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool more = i + 1 < pieces.size();
        const std::size_t used = parser.write_some(more, pieces[i].data(), pieces[i].size(), error);
        if (error)
            return error.message();
        if (used < pieces[i].size())
            return "dados depois do fim do JSON";
    }
    return {};
}

}  // namespace wire::jsonevents
