#include "appserver/ServerMetrics.h"

#include "appserver/PrometheusText.h"

#include <cstdio>

namespace {

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string ServerMetrics::outcomeClass(const std::string& outcome) {
    if (outcome == "ok")
        return "ok";
    if (startsWith(outcome, "falha"))
        return "falha";
    if (startsWith(outcome, "abandonada"))
        return "abandonada";
    return "erro";
}

void ServerMetrics::call(const std::string& method, const std::string& outcome, double seconds) {
    std::lock_guard lock(m_mutex);
    std::string name = method;
    if (!m_methods.count(method)) {
        if (m_methods.size() < kMaxMethods)
            m_methods.insert(method);
        else
            name = "outro";
    }
    m_calls[{name, outcomeClass(outcome)}] += 1;
    size_t bucket = 0;
    while (bucket < kLatencyBuckets.size() && seconds > kLatencyBuckets[bucket])
        ++bucket;
    if (bucket < kLatencyBuckets.size())
        m_latencyCounts[bucket] += 1;
    else
        m_latencyOver += 1;
    m_latencySum += seconds;
    m_latencyCount += 1;
}

void ServerMetrics::refused(int status) {
    std::lock_guard lock(m_mutex);
    m_refusals[status] += 1;
}

void ServerMetrics::wrote(std::size_t bytes) { m_bytesWritten += bytes; }

std::string ServerMetrics::exposition(const Gauges& g) const {
    PrometheusText out;
    {
        std::lock_guard lock(m_mutex);
        out.family("appserver_calls_total", "counter", "Chamadas atendidas, por método e resultado.");
        for (const auto& [key, count] : m_calls)
            out.sample("appserver_calls_total", {{"method", key.first}, {"outcome", key.second}}, count);

        out.family("appserver_call_duration_seconds", "histogram",
                   "Duração das requisições de chamadas, da chegada à resposta.");
        double cumulative = 0;
        for (size_t i = 0; i < kLatencyBuckets.size(); ++i) {
            cumulative += m_latencyCounts[i];
            char bound[32];
            std::snprintf(bound, sizeof bound, "%g", kLatencyBuckets[i]);
            out.sample("appserver_call_duration_seconds_bucket", {{"le", bound}}, cumulative);
        }
        out.sample("appserver_call_duration_seconds_bucket", {{"le", "+Inf"}}, cumulative + m_latencyOver);
        out.sample("appserver_call_duration_seconds_sum", m_latencySum);
        out.sample("appserver_call_duration_seconds_count", m_latencyCount);

        out.family("appserver_refusals_total", "counter",
                   "Requisições recusadas antes de qualquer chamada, por status HTTP.");
        for (const auto& [status, count] : m_refusals)
            out.sample("appserver_refusals_total", {{"status", std::to_string(status)}}, count);
    }
    out.family("appserver_written_bytes_total", "counter", "Bytes de respostas HTTP escritos nas conexões.");
    out.sample("appserver_written_bytes_total", double(m_bytesWritten.load()));

    const auto gauge = [&out](const char* name, const char* help, double value) {
        out.family(name, "gauge", help);
        out.sample(name, value);
    };
    gauge("appserver_queue_depth", "Chamadas na fila, à espera de um worker.", g.queued);
    gauge("appserver_queue_limit", "Chamadas na fila, no máximo (--queue).", g.queueLimit);
    gauge("appserver_workers_busy", "Workers executando uma chamada agora.", g.busyWorkers);
    gauge("appserver_workers", "Workers (--workers).", g.workers);
    gauge("appserver_connections_open", "Conexões HTTP abertas.", g.openConnections);
    gauge("appserver_connections_idle", "Conexões HTTP abertas à espera da próxima requisição.", g.idleConnections);
    gauge("appserver_database_sessions", "Sessões de banco de dados abertas pelos workers.", g.databaseSessions);
    gauge("appserver_ready", "1 quando o servidor pode atender (GET /health/ready), senão 0.", g.ready ? 1 : 0);
    return out.text();
}
