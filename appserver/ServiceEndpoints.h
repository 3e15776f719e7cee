#pragma once

#include <functional>
#include <optional>
#include <string>

#include "appserver/HttpResponse.h"

// The plain GET paths for load balancers, service managers and monitoring,
// answered at once on the network thread, never behind the worker queue:
//   /health/live   200 while the process serves at all (its event loop runs);
//   /health/ready  200 when it can serve calls now, else 503 saying why;
//   /metrics       the counters in Prometheus's text format.
class ServiceEndpoints {
public:
    struct Readiness {
        bool ready = false;
        std::string reason;  // why not, in Portuguese; empty when ready
    };

    ServiceEndpoints(std::function<Readiness()> readiness, std::function<std::string()> metrics);

    // The answer to a GET of one of these paths (a query string is ignored);
    // nullopt for any other target.
    std::optional<HttpResponse> answer(const std::string& target) const;

private:
    std::function<Readiness()> m_readiness;
    std::function<std::string()> m_metrics;
};
