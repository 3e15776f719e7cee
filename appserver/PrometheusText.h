#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes Prometheus's text exposition format (version 0.0.4): per metric
// family a "# HELP" and a "# TYPE" line, then one line per sample,
// `name{label="value",...} number`. Label values and help texts are escaped
// as the format requires (backslash, double quote, line feed).
class PrometheusText {
public:
    using Labels = std::vector<std::pair<std::string, std::string>>;

    static constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

    // type: "counter", "gauge" or "histogram".
    void family(const std::string& name, const char* type, const std::string& help);
    void sample(const std::string& name, const Labels& labels, double value);
    void sample(const std::string& name, double value) { sample(name, {}, value); }

    const std::string& text() const { return m_text; }

private:
    std::string m_text;
};
