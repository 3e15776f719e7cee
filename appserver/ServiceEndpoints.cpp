#include "appserver/ServiceEndpoints.h"

#include "appserver/PrometheusText.h"

namespace http = boost::beast::http;

namespace {

HttpResponse plainText(http::status status, std::string body) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.contentType = "text/plain; charset=utf-8";
    // A probe's answer is about this moment only.
    response.headers.set(http::field::cache_control, "no-store");
    return response;
}

}  // namespace

ServiceEndpoints::ServiceEndpoints(std::function<Readiness()> readiness, std::function<std::string()> metrics)
    : m_readiness(std::move(readiness)), m_metrics(std::move(metrics)) {}

std::optional<HttpResponse> ServiceEndpoints::answer(const std::string& target) const {
    const std::string path = target.substr(0, target.find('?'));
    if (path == "/health/live")
        return plainText(http::status::ok, "vivo\n");
    if (path == "/health/ready") {
        const Readiness readiness = m_readiness();
        if (readiness.ready)
            return plainText(http::status::ok, "pronto\n");
        return plainText(http::status::service_unavailable, "não pronto: " + readiness.reason + '\n');
    }
    if (path == "/metrics") {
        HttpResponse response = plainText(http::status::ok, m_metrics());
        response.contentType = PrometheusText::kContentType;
        return response;
    }
    return std::nullopt;
}
