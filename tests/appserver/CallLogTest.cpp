// What a real appserver writes about each call: the request id (echoed to the
// client), the client's address behind a trusted proxy, and, when its stderr is
// the journal, the priority journald files each line under.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"

#include "appserver/ClientAddress.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace rpctest;

namespace {

std::string header(const TestHttpClient::Response& response, const char* name) { return std::string(response[name]); }

TEST(CallLogTest, TheRequestIdIsLoggedWithTheCallAndEchoed) {
    AppServerProcess server;
    server.start();
    TestHttpClient client(server.port());
    const std::string call = request("GetProcesso");
    struct Case {
        const char* name;
        std::string sent;  // empty: no header
        bool kept;
    } cases[] = {
        {"a client's id", "7d0e2c1a-5b7f-4d0e-9a35-2f1c0d6e8b41", true},
        {"none sent", "", false},
        {"text that is no id", "<b> x", false},
        {"too long", std::string(65, 'a'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        client.sendRaw(postHeader(call.size(), c.sent.empty() ? "" : "X-Request-Id: " + c.sent + "\r\n") + call);
        const std::optional<TestHttpClient::Response> response = client.readResponse();
        ASSERT_TRUE(response);
        const std::string echoed = header(*response, "X-Request-Id");
        if (c.kept)
            EXPECT_EQ(echoed, c.sent);
        else
            EXPECT_EQ(echoed.size(), 36u) << "a fresh UUID in place of " << c.sent;
        eventually([&] { return server.log().contains(QString::fromStdString(" pedido " + echoed)); }, 5000);
        EXPECT_TRUE(server.log().contains(QString::fromStdString(" ok pedido " + echoed)))
            << server.log().toStdString();
    }
}

TEST(CallLogTest, TheClientBehindATrustedProxyIsNamedFromXForwardedFor) {
    namespace ip = boost::asio::ip;
    const std::vector<ip::address> trusted{ip::make_address("10.0.0.5"), ip::make_address("::1")};
    struct Case {
        const char* name;
        const char* peer;
        std::vector<std::string> forwardedFor;  // one entry per header field
        std::string expected;
    } cases[] = {
        {"trusted proxy", "10.0.0.5", {"203.0.113.7"}, "203.0.113.7 (via 10.0.0.5:4000)"},
        {"the proxy's own entry is the last", "10.0.0.5", {"1.2.3.4, 203.0.113.7"}, "203.0.113.7 (via 10.0.0.5:4000)"},
        {"two header fields read as one list",
         "10.0.0.5",
         {"1.2.3.4", "2001:db8::9"},
         "2001:db8::9 (via 10.0.0.5:4000)"},
        {"IPv4 proxy on a dual-stack socket",
         "::ffff:10.0.0.5",
         {"203.0.113.7"},
         "203.0.113.7 (via ::ffff:10.0.0.5:4000)"},
        {"anyone else names no one", "192.0.2.1", {"203.0.113.7"}, "192.0.2.1:4000"},
        {"no header", "10.0.0.5", {}, "10.0.0.5:4000"},
        {"not an address", "10.0.0.5", {"evil\nline"}, "10.0.0.5:4000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request;
        request.peer = {ip::make_address(c.peer), 4000};
        request.peerName = std::string(c.peer) + ":4000";
        for (const std::string& value : c.forwardedFor)
            request.fields.insert("X-Forwarded-For", value);
        EXPECT_EQ(clientNameOf(request, trusted), c.expected);
    }
    HttpRequest request;
    request.peer = {ip::make_address("10.0.0.5"), 4000};
    request.peerName = "10.0.0.5:4000";
    request.fields.insert("X-Forwarded-For", "203.0.113.7");
    EXPECT_EQ(clientNameOf(request, {}), "10.0.0.5:4000") << "without --trusted-proxy the header is ignored";
}

// stderr is a file standing in for the journal's stream: JOURNAL_STREAM names
// its device and inode, as systemd sets it.
TEST(CallLogTest, LinesCarryTheirPriorityWhenStderrIsTheJournal) {
    QTemporaryDir dir;
    const QString logPath = dir.filePath("journal");
    QFile(logPath).open(QIODevice::WriteOnly);
    struct stat file {};
    ASSERT_EQ(::stat(logPath.toLocal8Bit().constData(), &file), 0);
    AppServerProcess::Options options;
    options.environment = {QStringLiteral("JOURNAL_STREAM=%1:%2").arg(file.st_dev).arg(file.st_ino)};
    options.logFile = logPath;
    AppServerProcess server(options);
    server.start();
    {
        TestHttpClient client(server.port());
        client.post(kTarget, request("GetProcesso"));
        client.post(kTarget, request("Nenhum"));
    }
    ASSERT_EQ(server.terminate(), 0) << server.log().toStdString();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    bool sawOk = false;
    bool sawFailure = false;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        EXPECT_TRUE(line.startsWith("<3>") || line.startsWith("<4>") || line.startsWith("<6>")) << line.toStdString();
        sawOk = sawOk || (line.startsWith("<6>") && line.contains("GetProcesso") && line.contains(" ok pedido "));
        sawFailure = sawFailure || (line.startsWith("<4>") && line.contains("Nenhum") && line.contains("erro -32601"));
    }
    EXPECT_TRUE(sawOk) << "a call that succeeded is info";
    EXPECT_TRUE(sawFailure) << "a call that failed is a warning";
}

}  // namespace
