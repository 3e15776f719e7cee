#pragma once

#include <boost/json.hpp>

#include <string>

// JSON-RPC bodies for the server tests, written out by hand as a client would.
namespace rpctest {

inline const char* const kTarget = "/KPU51200.rdmGerenciaProcessoUnidade";

// The header of a POST to the module as a plain client writes it; extra
// header lines ("Name: value\r\n") go before the length.
inline std::string postHeader(size_t contentLength, const std::string& extraLines = {}) {
    return std::string("POST ") + kTarget + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
           extraLines + "Content-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

inline boost::json::value ref(boost::json::value v) { return boost::json::object{{"$ref", std::move(v)}}; }
inline boost::json::value date(double day) { return boost::json::object{{"$date", day}}; }

inline std::string request(const char* method, boost::json::array params = {}, int id = 1) {
    return boost::json::serialize(
        boost::json::object{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
}

inline std::string activitiesRequest(const char* branch, double first, double last) {
    return request("GetAtividades", {branch, ref(date(first)), ref(date(last)), ref("T"), ref("T"), ref("T"), ref("T"),
                                     ref("T"), ref("T")});
}

inline const boost::json::value& envelopeOf(const boost::json::value& response) {
    return response.at("result").at("return");
}

inline const boost::json::value& packetOf(const boost::json::value& response) {
    return envelopeOf(response).at("data").at(0);
}

}  // namespace rpctest
