// GET /metrics of a real appserver: Prometheus's text format, and counters
// that move with the calls and refusals the server sees.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "appserver/PrometheusText.h"

#include <QRegularExpression>
#include <QString>

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace rpctest;

namespace {

// "name{labels}" → value, every sample of an exposition; fails the test on a
// line that is neither a comment nor a sample.
std::map<std::string, double> samplesOf(const std::string& text) {
    static const QRegularExpression sample(QStringLiteral(R"(^([a-z_]+(?:\{[^}]*\})?) (\S+)$)"));
    std::map<std::string, double> samples;
    for (const QString& line : QString::fromStdString(text).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("# HELP ")) || line.startsWith(QLatin1String("# TYPE ")))
            continue;
        const QRegularExpressionMatch match = sample.match(line);
        if (!match.hasMatch()) {
            ADD_FAILURE() << "not a sample line: " << line.toStdString();
            continue;
        }
        samples[match.captured(1).toStdString()] = match.captured(2).toDouble();
    }
    return samples;
}

class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }

    std::map<std::string, double> scrape() {
        TestHttpClient client(server.port());
        client.sendRaw("GET /metrics HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::optional<TestHttpClient::Response> response = client.readResponse();
        if (!response) {
            ADD_FAILURE() << "no answer to GET /metrics";
            return {};
        }
        EXPECT_EQ(response->result_int(), 200);
        EXPECT_EQ(std::string((*response)[boost::beast::http::field::content_type]), PrometheusText::kContentType);
        return samplesOf(response->body());
    }

    AppServerProcess server{AppServerProcess::Options{{}, true, 1, {"--max-body", "2048"}}};
};

TEST_F(MetricsTest, CountersMoveWithCallsAndRefusals) {
    const std::string ok = "appserver_calls_total{method=\"KPU51200.rdmGerenciaProcessoUnidade.GetProcesso\","
                           "outcome=\"ok\"}";
    const std::string unknown = "appserver_calls_total{method=\"KPU51200.rdmGerenciaProcessoUnidade.Nenhum\","
                                "outcome=\"erro\"}";
    const std::string tooLarge = "appserver_refusals_total{status=\"413\"}";
    const std::string notAllowed = "appserver_refusals_total{status=\"405\"}";
    const std::string count = "appserver_call_duration_seconds_count";
    const std::string slowest = "appserver_call_duration_seconds_bucket{le=\"+Inf\"}";
    // Ready once the database probe has first answered, just after the start.
    ASSERT_TRUE(eventually([&] { return scrape()["appserver_ready"] == 1; })) << server.log().toStdString();
    std::map<std::string, double> before = scrape();
    EXPECT_EQ(before["appserver_workers"], 4);
    EXPECT_EQ(before.count(ok), 0u);

    {
        TestHttpClient client(server.port());
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(client.post(kTarget, request("GetProcesso")).result_int(), 200);
        ASSERT_EQ(client.post(kTarget, request("Nenhum")).result_int(), 200);
        std::map<std::string, double> during = scrape();
        EXPECT_GE(during["appserver_connections_open"], 2) << "this connection and the scrape's";
        // The reply reaches the client before the server, done writing it,
        // lists the connection as waiting for its next request.
        EXPECT_TRUE(eventually([&] { return scrape()["appserver_connections_idle"] >= 1; }))
            << "this connection waits for its next request";
        EXPECT_GE(during["appserver_database_sessions"], 1);
    }
    TestHttpClient large(server.port());
    EXPECT_EQ(large.post(kTarget, std::string(4096, ' ')).result_int(), 413);
    TestHttpClient put(server.port());
    put.sendRaw("PUT /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(put.readResponse());

    std::map<std::string, double> after = scrape();
    EXPECT_EQ(after[ok], 2);
    EXPECT_EQ(after[unknown], 1);
    EXPECT_EQ(after[count] - before[count], 3);
    EXPECT_EQ(after[slowest], after[count]) << "the +Inf bucket holds every call";
    EXPECT_EQ(after[tooLarge] - before[tooLarge], 1);
    EXPECT_EQ(after[notAllowed] - before[notAllowed], 1);
    EXPECT_GT(after["appserver_written_bytes_total"] - before["appserver_written_bytes_total"], 3 * 100);
    EXPECT_EQ(after["appserver_queue_depth"], 0);
    // A worker counts as busy until its call returns, which is just after
    // the reply went out: it is idle again soon after, not at once.
    EXPECT_TRUE(eventually([&] { return scrape()["appserver_workers_busy"] == 0; })) << "no worker stays busy";
}

TEST(PrometheusTextTest, LabelValuesAndHelpAreEscapedAndNumbersSpelledAsTheFormatWants) {
    PrometheusText out;
    out.family("m", "counter", "linha 1\nbarra \\");
    out.sample("m", {{"method", "a\"b\\c\nd"}}, 3);
    out.sample("m", {{"le", "+Inf"}}, 0.25);
    out.sample("g", std::numeric_limits<double>::infinity());
    EXPECT_EQ(out.text(), "# HELP m linha 1\\nbarra \\\\\n"
                          "# TYPE m counter\n"
                          "m{method=\"a\\\"b\\\\c\\nd\"} 3\n"
                          "m{le=\"+Inf\"} 0.25\n"
                          "g +Inf\n");
}

}  // namespace
