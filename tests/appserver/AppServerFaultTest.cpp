// Bad input and faults against a real appserver process: a clear JSON-RPC
// error, the server still up, nothing changed in the database.
#include "tests/appserver/PollingWait.h"
#include "tests/appserver/RpcTestHelpers.h"
#include "tests/appserver/TestDatabase.h"
#include "tests/appserver/TestHttpClient.h"
#include "tests/support/AppServerProcess.h"
#include "tests/support/SocketQueue.h"

#include "db/DemoData.h"
#include "platform/core/wire/RpcValue.h"
#include "platform/core/wire/SelectionString.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace json = boost::json;
using namespace rpctest;

namespace {

QByteArray fileHash(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

int errorCode(const json::value& response) { return int(response.at("error").at("code").as_int64()); }

std::string errorMessage(const json::value& response) {
    return std::string(response.at("error").at("message").as_string());
}

class AppServerFaultTest : public ::testing::Test {
protected:
    void startServer(QStringList extraArgs = {}) {
        AppServerProcess::Options options;
        options.extraArgs = std::move(extraArgs);
        server = std::make_unique<AppServerProcess>(options);
        server->start();
    }

    bool serverAnswers() {
        TestHttpClient client(server->port());
        const json::value response = client.call(kTarget, request("GetFiliais", {ref("T"), ref("T")}));
        return envelopeOf(response).at("ok") == true && packetOf(response).at("rows").as_array().size() == 12;
    }

    // The first log line of a refusal with this status, once it is written.
    QString refusalLine(int status) {
        QString found;
        eventually([&] {
            const QStringList lines = server->log().split('\n').filter(QStringLiteral("recusada %1").arg(status));
            found = lines.isEmpty() ? QString() : lines.first();
            return !found.isEmpty();
        });
        return found;
    }

    std::unique_ptr<AppServerProcess> server;
};

// A request whose argument no log line may show.
std::string secretRequest() {
    return request("GetFiliais", {rpctest::ref(json::value("segredo-" + std::string(10000, 'x'))), ref("T")});
}

void expectABoundedLineWithoutTheRequest(const QString& line, const QString& log) {
    EXPECT_FALSE(line.isEmpty()) << "a refusal leaves a log line: " << log.left(3000).toStdString();
    EXPECT_LT(line.size(), 300) << line.left(3000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("segredo"))) << "no part of the request reaches the log";
    EXPECT_FALSE(log.contains(QStringLiteral("xxxxxxxx"))) << log.left(3000).toStdString();
}

TEST_F(AppServerFaultTest, BadRequestsGetAClearErrorAndChangeNothing) {
    startServer();
    const QByteArray before = fileHash(server->sqlitePath());
    ASSERT_FALSE(before.isEmpty());
    struct Case {
        const char* target;
        std::string body;
        int code;
        const char* messagePart;
    };
    const Case cases[] = {
        {kTarget, "{\"jsonrpc\": \"2.0\", \"method\": ", -32700, "JSON inválido"},
        {kTarget, "\xff\xfe", -32700, "JSON inválido"},
        {kTarget, R"({"jsonrpc":"2.0","id":1})", -32600, "method"},
        {kTarget, request("GetTudo"), -32601, "GetTudo"},
        {"/KPU51200.rdmOutro", request("GetFiliais", {ref("T"), ref("T")}), -32601, "KPU51200.rdmOutro"},
        {kTarget, request("GetFiliais", {ref("T")}), -32602, "espera 2"},
        {kTarget, request("GetFiliais", {ref(1), ref("T")}), -32602, "argumento 1 (stGrupoFilial)"},
        {kTarget, request("GetAtividades", {"0001", 46000, ref(date(1)), "T", "T", "T", "T", "T", "T"}), -32602,
         "argumento 2 (dtDataIni)"},
        {kTarget, request("GetFiliais", {ref(R"(["0001")"), ref("T")}), -32602, "stGrupoFilial"},
        {kTarget, request("GetFiliais", {ref("T"), ref("[]")}), -32602, "stFilial"},
        {kTarget, request("GetAtividades", {"0001", ref(date(1)), ref(date(1)), "T", "sim", "T", "T", "T", "T"}),
         -32602, "stConcluida"},
    };
    TestHttpClient client(server->port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const TestHttpClient::Response http = client.post(c.target, c.body);
        EXPECT_EQ(http.result_int(), 200);
        EXPECT_EQ(http[boost::beast::http::field::content_type], "application/json");
        const json::value response = json::parse(http.body());
        EXPECT_EQ(errorCode(response), c.code);
        EXPECT_NE(errorMessage(response).find(c.messagePart), std::string::npos) << errorMessage(response);
    }
    // Keys that look like SQL are literal keys: they match nothing and harm nothing.
    const json::value injected = client.call(
        kTarget, request("GetFiliais", {ref(R"(["x'); DROP TABLE FILIAL; --"])"), ref(R"(["' OR ''='"])")}));
    EXPECT_TRUE(packetOf(injected).at("rows").as_array().empty());

    TestHttpClient getter(server->port());
    getter.sendRaw("GET /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::optional<TestHttpClient::Response> refused = getter.readResponse();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->result_int(), 405);
    EXPECT_EQ(errorCode(json::parse(refused->body())), -32600);

    EXPECT_TRUE(serverAnswers()) << "the server must still answer after bad requests";
    EXPECT_EQ(fileHash(server->sqlitePath()), before) << "bad requests must not change the database";
    const QString log = server->log();
    EXPECT_TRUE(log.contains(QStringLiteral("KPU51200.rdmGerenciaProcessoUnidade.GetFiliais")));
    EXPECT_TRUE(log.contains(QStringLiteral("erro -32602"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("DROP TABLE"))) << "arguments are never logged";
}

TEST_F(AppServerFaultTest, BatchesAndNotificationsOverHttp) {
    startServer({"--max-batch", "3"});
    TestHttpClient client(server->port());
    const json::value batch = client.call(kTarget, "[" + request("GetGrupoFilial", {}, 1) +
                                                       R"(,{"jsonrpc":"2.0","method":"GetGrupoFilial"},)" +
                                                       request("GetProcesso", {}, 2) + "]");
    ASSERT_TRUE(batch.is_array()) << "a batch of the limit is served";
    ASSERT_EQ(batch.as_array().size(), 2u);
    EXPECT_EQ(batch.at(0).at("id"), 1);
    EXPECT_EQ(batch.at(1).at("id"), 2);

    const TestHttpClient::Response over =
        client.post(kTarget, "[" + request("rpc.ping", {}, 1) + "," + request("rpc.ping", {}, 2) + "," +
                                 request("rpc.ping", {}, 3) + R"(,{"jsonrpc":"2.0","method":"rpc.ping"}])");
    EXPECT_EQ(over.result_int(), 200);
    const json::value refused = json::parse(over.body());
    ASSERT_TRUE(refused.is_object()) << over.body();
    EXPECT_EQ(errorCode(refused), -32600);
    EXPECT_NE(errorMessage(refused).find("lote com mais de 3 chamadas"), std::string::npos) << over.body();

    const TestHttpClient::Response notification =
        client.post(kTarget, R"({"jsonrpc":"2.0","method":"GetGrupoFilial"})");
    EXPECT_EQ(notification.result_int(), 204);
    EXPECT_TRUE(notification.body().empty());
    EXPECT_TRUE(serverAnswers());
    ASSERT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("GetFiliais")); }));
    EXPECT_FALSE(server->log().contains(QStringLiteral("rpc.ping"))) << "no call of a refused batch runs";
}

TEST_F(AppServerFaultTest, ClientsWaitingFor100ContinueGetIt) {
    startServer();
    TestHttpClient client(server->port());
    const std::string body = request("GetGrupoFilial");
    client.sendRaw(postHeader(body.size(), "Expect: 100-continue\r\n"));
    const std::optional<TestHttpClient::Response> interim = client.readResponse();
    ASSERT_TRUE(interim) << "the server must answer 100 Continue before the body is sent";
    EXPECT_EQ(interim->result_int(), 100);
    client.sendRaw(body);
    const std::optional<TestHttpClient::Response> final = client.readResponse();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->result_int(), 200);
    EXPECT_EQ(envelopeOf(json::parse(final->body())).at("ok"), true);
}

TEST_F(AppServerFaultTest, OversizedBodyIsRefusedAndTheServerStaysUp) {
    startServer({"--max-body", "4096"});
    TestHttpClient client(server->port());
    const TestHttpClient::Response http = client.post(kTarget, secretRequest());
    EXPECT_EQ(http.result_int(), 413);
    const json::value response = json::parse(http.body());
    EXPECT_EQ(errorCode(response), -32600);
    EXPECT_NE(errorMessage(response).find("4096"), std::string::npos) << errorMessage(response);
    EXPECT_TRUE(serverAnswers());
    expectABoundedLineWithoutTheRequest(refusalLine(413), server->log());
}

TEST_F(AppServerFaultTest, SlowAndStalledClientsAreDisconnected) {
    startServer({"--idle-timeout", "1", "--request-timeout", "1"});
    TestHttpClient silent(server->port());
    TestHttpClient halfHeader(server->port());
    halfHeader.sendRaw("POST /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    TestHttpClient halfBody(server->port());
    halfBody.sendRaw(postHeader(100) + "{\"jsonrpc\"");

    EXPECT_TRUE(serverAnswers()) << "stalled clients must not hold up others";
    EXPECT_TRUE(silent.waitClosed()) << "an idle connection must be closed after the idle timeout";
    EXPECT_TRUE(halfHeader.waitClosed()) << "a stalled header must be closed";
    EXPECT_TRUE(halfBody.waitClosed()) << "a stalled body must be closed after the request timeout";
    EXPECT_TRUE(serverAnswers());
}

// Sends a request's header and the first bytes of its body: a call in flight
// until sendRest().
struct PartialCall {
    explicit PartialCall(unsigned short port) : client(port) {
        client.sendRaw(postHeader(body.size()) + body.substr(0, 10));
    }
    bool sendRestAndGetOk() {
        client.sendRaw(body.substr(10));
        const std::optional<TestHttpClient::Response> answer = client.readResponse();
        return answer && answer->result_int() == 200 && envelopeOf(json::parse(answer->body())).at("ok") == true;
    }
    TestHttpClient client;
    std::string body = request("GetGrupoFilial");
};

bool callSucceeds(TestHttpClient& client) {
    return envelopeOf(client.call(kTarget, request("GetGrupoFilial"))).at("ok") == true;
}

// One network thread handles every connection's events in the order they
// happen, so a connection counts as idle as soon as its reply is written.
const QStringList kOneNetworkThread{"--io-threads", "1"};

TEST_F(AppServerFaultTest, AtTheLimitTheLeastRecentlyUsedIdleConnectionMakesRoom) {
    startServer(QStringList{"--max-connections", "3"} + kOneNetworkThread);
    TestHttpClient a(server->port());
    TestHttpClient b(server->port());
    ASSERT_TRUE(callSucceeds(a));
    ASSERT_TRUE(callSucceeds(b));
    ASSERT_TRUE(callSucceeds(a));  // b is now the least recently used, though a is older
    PartialCall inFlight(server->port());

    TestHttpClient d(server->port());
    EXPECT_TRUE(callSucceeds(d)) << "a newcomer at the limit must be served when a connection is idle";
    EXPECT_TRUE(b.waitClosed()) << "the least recently used idle connection must make room";

    TestHttpClient e(server->port());
    EXPECT_TRUE(callSucceeds(e));
    EXPECT_TRUE(a.waitClosed()) << "then the next least recently used one";
    EXPECT_TRUE(callSucceeds(d)) << "a connection used more recently must stay open";
    EXPECT_TRUE(inFlight.sendRestAndGetOk()) << "a connection with a request in flight must never be closed for room";
}

// The soft limit of open files, as /proc shows it for a process.
long long softOpenFileLimitOf(qint64 pid) {
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpression line(QStringLiteral("^Max open files\\s+(\\d+|unlimited)\\s+"),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(limits.readAll()));
    return !match.hasMatch()                                 ? -1
           : match.captured(1) == QLatin1String("unlimited") ? RLIM_INFINITY
                                                             : match.captured(1).toLongLong();
}

// A server started under the usual low soft limit (1024 on many systems) must
// not stop there: every keep-alive connection holds a descriptor.
TEST_F(AppServerFaultTest, TheServerRaisesItsOpenFileLimitToTheHardLimit) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max <= 256)
        GTEST_SKIP() << "the hard limit leaves nothing to raise";
    const rlimit low{256, own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    startServer();  // inherits the low soft limit
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &own), 0);
    EXPECT_EQ(softOpenFileLimitOf(server->pid()), static_cast<long long>(own.rlim_max));
    EXPECT_TRUE(serverAnswers());
}

TEST_F(AppServerFaultTest, WhenEveryConnectionIsBusyTheNewcomerIsRefused) {
    startServer(QStringList{"--max-connections", "2"} + kOneNetworkThread);
    PartialCall first(server->port());
    PartialCall second(server->port());

    TestHttpClient third(server->port());
    third.sendRaw(postHeader(secretRequest().size()) + secretRequest());
    std::optional<TestHttpClient::Response> refused = third.readResponse();
    ASSERT_TRUE(refused) << "the connection over the limit gets an answer, not silence";
    EXPECT_EQ(refused->result_int(), 503);
    EXPECT_EQ(errorCode(json::parse(refused->body())), -32000);
    EXPECT_NE(errorMessage(json::parse(refused->body())).find("Servidor ocupado"), std::string::npos);

    EXPECT_TRUE(first.sendRestAndGetOk());
    EXPECT_TRUE(second.sendRestAndGetOk());
    TestHttpClient fourth(server->port());
    EXPECT_TRUE(callSucceeds(fourth)) << "once a connection is idle again, a newcomer takes its place";
    expectABoundedLineWithoutTheRequest(refusalLine(503), server->log());
}

TEST_F(AppServerFaultTest, SigtermFinishesTheCallInFlightAndExitsCleanly) {
    // Timeouts far beyond the test's waits: only SIGTERM can end these connections.
    startServer({"--request-timeout", "600", "--idle-timeout", "600"});
    TestHttpClient idle(server->port());
    idle.call(kTarget, request("GetGrupoFilial"));
    TestHttpClient trickling(server->port());
    trickling.sendRaw("POST /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Ty");
    TestHttpClient busy(server->port());
    const std::string body = request("GetFiliais", {ref("T"), ref("T")});
    // The interim answer shows that the server has read the whole header.
    busy.sendRaw(postHeader(body.size(), "Expect: 100-continue\r\n") + body.substr(0, 10));
    const std::optional<TestHttpClient::Response> interim = busy.readResponse();
    ASSERT_TRUE(interim && interim->result_int() == 100);

    ::kill(pid_t(server->pid()), SIGTERM);
    EXPECT_TRUE(eventually([&] { return !canConnect(server->port()); })) << "SIGTERM must stop accepting";
    EXPECT_TRUE(idle.waitClosed()) << "idle connections are closed on SIGTERM";
    EXPECT_TRUE(trickling.waitClosed()) << "a header still coming in is not a request in flight";
    busy.sendRaw(body.substr(10));
    std::optional<TestHttpClient::Response> answer = busy.readResponse();
    ASSERT_TRUE(answer) << "the call in flight must be answered before the exit";
    EXPECT_EQ(answer->result_int(), 200);
    EXPECT_FALSE(answer->keep_alive());
    EXPECT_EQ(packetOf(json::parse(answer->body())).at("rows").as_array().size(), 12u);
    EXPECT_EQ(server->waitForExit(), 0) << server->log().toStdString();
}

// A client that sends a batch and never reads the reply cannot hold the stop
// past --stop-timeout (systemd's TimeoutStopSec must never have to kill).
TEST_F(AppServerFaultTest, SigtermEndsWithinTheStopTimeoutWhateverTheClientsDo) {
    startServer({"--stop-timeout", "1", "--request-timeout", "600", "--idle-timeout", "600"});
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server->port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // About 1 MB of reply per call: far more than the sockets' buffers hold.
    json::array batch;
    for (int i = 1; i <= 20; ++i)
        batch.push_back(json::parse(request(
            "GetAtividades",
            {"0001", ref(date(40000)), ref(date(50000)), ref("T"), ref("T"), ref("T"), ref("T"), ref("T"), ref("T")},
            i)));
    const std::string body = json::serialize(batch);
    const std::string bytes = postHeader(body.size()) + body;
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
    sockaddr_in local{};
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ASSERT_TRUE(eventually([&] { return unreadBytesAtPort(ntohs(local.sin_port)); }))
        << "the reply has begun to arrive";

    const auto started = std::chrono::steady_clock::now();
    ::kill(pid_t(server->pid()), SIGTERM);
    EXPECT_EQ(server->waitForExit(10000), 0) << server->log().toStdString();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(3))
        << "the stop took " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
    EXPECT_TRUE(server->log().contains(QStringLiteral("prazo de encerramento de 1 s esgotado")))
        << server->log().toStdString();
    ::close(fd);
}

TEST_F(AppServerFaultTest, RequestsABrowserOrABadFramingWouldSendAreRefused) {
    startServer();
    struct Case {
        const char* what;
        std::string request;
        int status;
    };
    const std::string body = request("GetGrupoFilial");
    const std::string post = "POST /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\n";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const Case cases[] = {
        {"GET", "GET /KPU51200.rdmGerenciaProcessoUnidade HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 405},
        {"a form's text/plain post", post + "Host: 127.0.0.1\r\nContent-Type: text/plain\r\n" + length, 415},
        {"a name from DNS rebinding", post + "Host: ataque.example\r\nContent-Type: application/json\r\n" + length,
         421},
        {"a coding without chunked",
         post + "Host: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: gzip\r\n" + length, 400},
        {"a coding before chunked",
         post +
             "Host: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n",
         501},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpClient client(server->port());
        client.sendRaw(c.request);
        const std::optional<TestHttpClient::Response> refused = client.readResponse();
        ASSERT_TRUE(refused) << "a refusal is answered, not silence";
        EXPECT_EQ(refused->result_int(), c.status);
        EXPECT_FALSE(refused->keep_alive()) << "the connection closes after a refusal";
        EXPECT_EQ((*refused)[boost::beast::http::field::content_type], "application/json");
        EXPECT_EQ(errorCode(json::parse(refused->body())), -32600);
        if (c.status == 405)
            EXPECT_EQ((*refused)[boost::beast::http::field::allow], "POST");
        EXPECT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("recusada %1").arg(c.status)); }))
            << "every kind of refusal leaves a log line: " << server->log().toStdString();
    }
    TestHttpClient curlLike(server->port());
    curlLike.sendRaw(post + "Host: localhost:8211\r\nContent-Type: application/json; charset=utf-8\r\n" + length);
    const std::optional<TestHttpClient::Response> served = curlLike.readResponse();
    ASSERT_TRUE(served);
    EXPECT_EQ(served->result_int(), 200) << served->body();
}

// The refusal lines of a flood add up to every refusal, in a few lines.
TEST_F(AppServerFaultTest, AFloodOfRefusalsLeavesAFewLogLinesThatCountThemAll) {
    startServer();
    const auto refuseOne = [&] {
        TestHttpClient client(server->port());
        client.sendRaw("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::optional<TestHttpClient::Response> refused = client.readResponse();
        return refused && refused->result_int() == 405;
    };
    int sent = 0;
    for (; sent < 300; ++sent)
        ASSERT_TRUE(refuseOne());
    const auto refusalLines = [&] { return server->log().split('\n').filter(QStringLiteral("recusada 405")); };
    EXPECT_LE(refusalLines().size(), 10) << "a flood must not write a line per refusal";
    // The ones left out are counted on the next line written.
    ASSERT_TRUE(eventually([&] {
        EXPECT_TRUE(refuseOne());
        ++sent;
        return refusalLines().last().contains(QStringLiteral("e mais"));
    })) << server->log().toStdString();
    long long counted = 0;
    const QRegularExpression leftOut(QStringLiteral("e mais (\\d+) recusas 405"));
    for (const QString& line : refusalLines()) {
        ++counted;
        if (const QRegularExpressionMatch match = leftOut.match(line); match.hasMatch())
            counted += match.captured(1).toLongLong();
    }
    EXPECT_EQ(counted, sent) << server->log().toStdString();
}

TEST_F(AppServerFaultTest, HugeValuesAreNeitherEchoedWholeNorLogged) {
    startServer();
    const QString huge(900'000, QLatin1Char('k'));
    const QString hugeKey = wire::formatSelection({huge});
    const auto activities = [&](const QString& processes, const QString& responsibles) {
        return request("GetAtividades",
                       {"0001", ref(date(46000)), ref(date(46000)), ref(wire::toJsonString(processes)), ref("T"),
                        ref("T"), ref("T"), ref("T"), ref(wire::toJsonString(responsibles))});
    };
    struct Case {
        const char* what;
        std::string body;
        int code;
    };
    const Case cases[] = {
        {"a process key that is no number", activities(hugeKey, QStringLiteral("T")), -32602},
        {"a responsible key of no kind", activities(QStringLiteral("T"), hugeKey), -32602},
        {"a method name", request(huge.toUtf8().constData()), -32601},
    };
    TestHttpClient client(server->port());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json::value response = client.call(kTarget, c.body);
        EXPECT_EQ(errorCode(response), c.code);
        const std::string message = errorMessage(response);
        EXPECT_LT(message.size(), 300u) << "the reply quotes a short prefix only: " << message.substr(0, 300);
        EXPECT_NE(message.find("\"kkkk"), std::string::npos) << message.substr(0, 300);
        EXPECT_NE(message.find("900000 caracteres"), std::string::npos) << "the reply says how long the value was";
    }
    client.call(kTarget, request("GetGrupoFilial"));  // logged after the others
    ASSERT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("GetGrupoFilial")); }));
    const QString log = server->log();
    EXPECT_LT(log.size(), 10'000) << "no huge value may reach the log";
    const QStringList lines = log.split('\n');
    EXPECT_TRUE(lines.filter(QStringLiteral("GetAtividades")).filter(QStringLiteral("kkk")).isEmpty())
        << "arguments are never logged: " << log.left(3000).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("uma chave não é um número de processo")).size(), 1)
        << log.left(3000).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("Método desconhecido")).size(), 1)
        << "a long method name is cut, not the outcome after it: " << log.left(3000).toStdString();
}

TEST_F(AppServerFaultTest, InitDemoRefusesADatabaseThatHoldsData) {
    startServer();
    server->terminate();
    const QByteArray before = fileHash(server->sqlitePath());
    QProcess again;
    again.start(AppServerProcess::binaryPath(),
                {"--insecure", "--init-demo", "--database", server->databaseUrl(), "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(again.waitForFinished(30000));
    EXPECT_NE(again.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(again.readAllStandardError()).contains(QStringLiteral("recusado")));
    EXPECT_EQ(fileHash(server->sqlitePath()), before);
}

TEST_F(AppServerFaultTest, ControlCharactersInAMethodNameCannotForgeLogLines) {
    startServer();
    TestHttpClient client(server->port());
    const json::value response = client.call(kTarget, request("GetNada\n2026-01-01T00:00:00.000Z forjada 0 ms ok\x01"));
    EXPECT_EQ(errorCode(response), -32601) << json::serialize(response);
    client.call(kTarget, request("GetGrupoFilial"));  // logged after the first: the first is complete
    ASSERT_TRUE(eventually([&] { return server->log().contains(QStringLiteral("GetGrupoFilial")); }));
    const QStringList lines = server->log().split('\n', Qt::SkipEmptyParts);
    const QStringList forged = lines.filter(QStringLiteral("forjada"));
    ASSERT_EQ(forged.size(), 1) << server->log().toStdString();
    EXPECT_TRUE(forged.first().contains(QStringLiteral("GetNada\\n2026-01-01T00:00:00.000Z forjada 0 ms ok\\x01 ")))
        << forged.first().toStdString();
}

TEST(AppServerOptionsTest, RefusesBadOptionsWithAClearMessage) {
    struct Case {
        QStringList args;
        const char* message;
    };
    const Case cases[] = {
        {{"--database", "postgresql://postgres:s3nh4@127.0.0.1:1/banco"}, "PGPASSWORD"},
        {{"--database", "postgres://postgres:s3nh4@127.0.0.1/banco"}, "~/.pgpass"},
        {{"--database", "mysql://127.0.0.1/banco"}, "sqlite:CAMINHO ou postgresql://"},
        {{"--database", "postgresql://app@db1,db2/banco?target_session_attrs=standby-first"},
         "--database: target_session_attrs deve ser any, read-write, read-only, primary, standby, prefer-standby"},
        {{"--listen", "localhost"}, "--listen deve ser"},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.start(AppServerProcess::binaryPath(), c.args);
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString error = QString::fromUtf8(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), 2) << c.args.join(' ').toStdString() << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        EXPECT_FALSE(error.contains(QLatin1String("s3nh4"))) << "a refused password is not echoed";
    }
}

TEST(AppServerOptionsTest, APortInUseIsOneClearLine) {
    AppServerProcess first;
    first.start();
    QTemporaryDir dir;
    QProcess second;
    second.start(AppServerProcess::binaryPath(),
                 {"--insecure", "--listen", QStringLiteral("127.0.0.1:%1").arg(first.port()), "--database",
                  QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("x.sqlite"))});
    ASSERT_TRUE(second.waitForFinished(30000));
    const QString error = QString::fromUtf8(second.readAllStandardError());
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(error.contains(
        QStringLiteral("não foi possível escutar em 127.0.0.1:%1: a porta já está em uso").arg(first.port())))
        << error.toStdString();
    EXPECT_FALSE(error.contains(QLatin1String("boost"))) << "no library text for the operator";
    EXPECT_TRUE(first.isRunning());
}

TEST(AppServerOptionsTest, VersionAndHelpAnswerAndExit) {
    QProcess version;
    version.start(AppServerProcess::binaryPath(), {"--version"});
    ASSERT_TRUE(version.waitForFinished(30000));
    EXPECT_EQ(version.exitCode(), 0);
    EXPECT_EQ(version.readAllStandardOutput(), QByteArray("appserver " PROJECT_VERSION_TEXT "\n"))
        << "the version is the project's, from CMake";

    // Both help options answer in Portuguese and exit without ever listening
    // (no port file is written).
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("porta"));
    for (const char* option : {"--help", "--help-all"}) {
        SCOPED_TRACE(option);
        QProcess help;
        help.start(AppServerProcess::binaryPath(),
                   {QString::fromLatin1(option), "--listen", "127.0.0.1:0", "--port-file", portFile});
        ASSERT_TRUE(help.waitForFinished(10000)) << "the help must not start a server";
        EXPECT_EQ(help.exitCode(), 0);
        EXPECT_FALSE(QFile::exists(portFile));
        const QString usage = QString::fromUtf8(help.readAllStandardOutput());
        EXPECT_TRUE(usage.startsWith(QStringLiteral("Uso: appserver [opções]"))) << usage.toStdString();
        for (const char* name : {"--listen", "--database", "--init-demo", "--version", "--help-all", "Opções:"})
            EXPECT_TRUE(usage.contains(QString::fromUtf8(name))) << name << " missing from: " << usage.toStdString();
    }

    const struct {
        QStringList arguments;
        const char* says;
    } wrong[] = {
        {{"--bogus"}, "Opção desconhecida 'bogus'."},
        {{"--listen"}, "Faltando valor após '--listen'."},
    };
    for (const auto& w : wrong) {
        QProcess bad;
        bad.start(AppServerProcess::binaryPath(), w.arguments);
        ASSERT_TRUE(bad.waitForFinished(10000));
        EXPECT_EQ(bad.exitCode(), 2);
        const QString error = QString::fromUtf8(bad.readAllStandardError());
        EXPECT_TRUE(error.contains(QString::fromUtf8(w.says))) << error.toStdString();
    }
}

class AppServerDatabaseTest : public ::testing::TestWithParam<Backend> {};

// Starts with a database that is not there, then makes it appear.
TEST_P(AppServerDatabaseTest, UnavailableDatabaseIsAnErrorReplyAndTheServerRecovers) {
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    QTemporaryDir dir;
    const QString missingPath = dir.filePath(QStringLiteral("later/test.sqlite"));
    const QString pgName = QStringLiteral("appserver_later_%1").arg(getpid());
    AppServerProcess::Options options;
    options.initDemo = false;
    options.database =
        GetParam() == Backend::SQLite ? QStringLiteral("sqlite:") + missingPath : TestDatabase::postgresUrl(pgName);
    AppServerProcess server(options);
    server.start();
    TestHttpClient client(server.port());

    const json::value down = client.call(kTarget, request("GetGrupoFilial"));
    EXPECT_EQ(envelopeOf(down).at("ok"), false);
    EXPECT_NE(std::string(envelopeOf(down).at("error").as_string()).find("Banco de dados indisponível"),
              std::string::npos)
        << json::serialize(down);
    EXPECT_FALSE(QFile::exists(missingPath)) << "a missing database must not be created by serving";

    std::unique_ptr<TestDatabase> appeared;
    if (GetParam() == Backend::SQLite) {
        TestDatabase ready(Backend::SQLite);
        ready.createFixture();
        QDir().mkpath(dir.filePath(QStringLiteral("later")));
        ASSERT_TRUE(QFile::copy(ready.config().sqlitePath(), missingPath));
    } else {
        appeared = std::make_unique<TestDatabase>(Backend::PostgreSQL, pgName);
        appeared->createFixture();
    }
    const json::value up = client.call(kTarget, request("GetGrupoFilial"));
    ASSERT_EQ(envelopeOf(up).at("ok"), true)
        << "the server must recover when the database returns: " << json::serialize(up);
    EXPECT_EQ(packetOf(up).at("rows").as_array().size(), 3u);
}

// A database the server could never serve from stops it before it listens.
TEST_P(AppServerDatabaseTest, ADatabaseWithoutTheSchemaIsRefusedAtStart) {
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    struct Case {
        const char* what;
        std::function<QString(TestDatabase&)> prepare;  // gives the --database argument
        const char* message;
    };
    const auto run = [](const QString& sql) {
        return [sql](TestDatabase& database) {
            QSqlDatabase db = database.open();
            for (const QString& statement : sql.split(';'))
                EXPECT_TRUE(QSqlQuery(db).exec(statement)) << statement.toStdString();
            db.close();
            return database.url();
        };
    };
    std::vector<Case> cases = {
        {"another program's database", run("CREATE TABLE clientes (id INTEGER)"),
         "não tem o esquema do servidor de aplicação (faltam as tabelas GRUPOFILIAL, FILIAL, PROCESSOFILIAL, "
         "ATIVIDADEFILIAL, OPERADOR, GRUPOPER, RESPATIVFILIAL, LOGATIVFILIAL, USUARIOAPP, ACESSOUSUARIO, VERSAONOMES)"},
        {"the schema without its activity log",
         [&run](TestDatabase& database) {
             database.createFixture();
             return run("DROP TABLE LOGATIVFILIAL")(database);
         },
         "(faltam as tabelas LOGATIVFILIAL)"},
    };
    if (GetParam() == Backend::SQLite) {
        cases.push_back({"a file that is not a database",
                         [](TestDatabase& database) {
                             QFile file(database.config().sqlitePath());
                             EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                             file.write("isto não é um banco de dados\n");
                             return database.url();
                         },
                         "não é um banco de dados SQLite legível (file is not a database)"});
        cases.push_back({"a folder",
                         [](TestDatabase& database) {
                             QDir().mkpath(database.config().sqlitePath());
                             return database.url();
                         },
                         "é uma pasta, não um arquivo de banco de dados"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDatabase database(GetParam());
        const QString url = c.prepare(database);
        const QByteArray before = fileHash(database.config().sqlitePath());
        QProcess server;
        server.start(AppServerProcess::binaryPath(), {"--insecure", "--listen", "127.0.0.1:0", "--database", url});
        ASSERT_TRUE(server.waitForFinished(30000)) << "the server must stop, not serve";
        const QString log = QString::fromUtf8(server.readAllStandardError());
        EXPECT_EQ(server.exitCode(), 3) << log.toStdString();
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.message))) << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("escutando"))) << "refused before listening";
        EXPECT_EQ(fileHash(database.config().sqlitePath()), before) << "nothing changed";
    }
}

TEST_P(AppServerDatabaseTest, LogNamesEveryCallAndNeverThePassword) {
    if (GetParam() != Backend::PostgreSQL)
        GTEST_SKIP() << "only PostgreSQL takes a password";
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    TestDatabase database(GetParam());
    database.createFixture();
    // The server inherits it; libpq reads it (trust authentication ignores it).
    const QByteArray previous = qgetenv("PGPASSWORD");
    const bool hadPrevious = qEnvironmentVariableIsSet("PGPASSWORD");
    qputenv("PGPASSWORD", "s3nh4-secreta");
    AppServerProcess::Options options = AppServerProcess::Options::over(database.url());
    AppServerProcess server(options);
    server.start();
    if (hadPrevious)
        qputenv("PGPASSWORD", previous);
    else
        qunsetenv("PGPASSWORD");
    TestHttpClient client(server.port());
    EXPECT_EQ(envelopeOf(client.call(kTarget, request("GetGrupoFilial"))).at("ok"), true);
    client.call(kTarget, request("GetNada"));
    const QString log = server.log();
    EXPECT_TRUE(log.contains(QStringLiteral("GetGrupoFilial"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(" ms ok"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("GetNada"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("s3nh4-secreta"))) << "the password must never be logged";
}

TEST_P(AppServerDatabaseTest, ClientsReadWhatFailedInTheirTermsAndTheLogHasTheDetails) {
    if (!TestDatabase::available(GetParam()))
        GTEST_SKIP() << TestDatabase::skipReason().toStdString();
    // A database that cannot answer, what of it no client may read (where it
    // lives, SQL, the engine's own text), and what the log must tell the operator.
    struct Case {
        QString url;
        QStringList hidden;
        QString logged;
        bool dropTablesOnceStarted = false;  // the server refuses to start on a database without them
    };
    QTemporaryDir dir;
    TestDatabase losesItsTables(GetParam());
    losesItsTables.createFixture();
    std::vector<Case> cases;
    if (GetParam() == Backend::SQLite) {
        const QString missing = dir.filePath(QStringLiteral("sumiu.sqlite"));
        const QString path = losesItsTables.config().sqlitePath();
        cases.push_back({"sqlite:" + missing, {missing, "sumiu", "unable to open", "sqlite"}, "unable to open"});
        cases.push_back(
            {losesItsTables.url(), {path, "no such table", "GRUPOFILIAL", "SELECT"}, "no such table", true});
    } else {
        const QString port = QString::number(unusedPort());
        const DatabaseConfig config = losesItsTables.config();
        cases.push_back({QStringLiteral("postgresql://postgres@127.0.0.1:%1/postgres").arg(port),
                         {"127.0.0.1", port, "postgres", "refused", "connection to server"},
                         "Connection refused"});
        cases.push_back({losesItsTables.url(),
                         {config.databaseName(), "127.0.0.1", QString::number(config.endpoints().front().port),
                          "relation", "does not exist", "GRUPOFILIAL", "SELECT"},
                         "does not exist",
                         true});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        AppServerProcess::Options options = AppServerProcess::Options::over(c.url);
        AppServerProcess server(options);
        server.start();
        if (c.dropTablesOnceStarted) {
            QSqlQuery drop(losesItsTables.open());
            for (const char* table : {"FILIAL", "GRUPOFILIAL"})
                ASSERT_TRUE(
                    drop.exec(QStringLiteral("DROP TABLE %1%2")
                                  .arg(QLatin1String(table),
                                       GetParam() == Backend::PostgreSQL ? QStringLiteral(" CASCADE") : QString())))
                    << drop.lastError().text().toStdString();
        }
        TestHttpClient client(server.port());
        for (const std::string& body :
             {request("GetGrupoFilial"), request("GetFiliais", {ref(R"(["segredo-1"])"), ref("T")})}) {
            const json::value envelope = envelopeOf(client.call(kTarget, body));
            ASSERT_EQ(envelope.at("ok"), false) << json::serialize(envelope);
            const QString message = QString::fromUtf8(envelope.at("error").as_string().c_str());
            EXPECT_TRUE(message.startsWith(QStringLiteral("Banco de dados indisponível: "))) << message.toStdString();
            for (const QString& hidden : c.hidden)
                EXPECT_FALSE(message.contains(hidden, Qt::CaseInsensitive))
                    << "a client must not read \"" << hidden.toStdString() << "\": " << message.toStdString();
        }
        const QString log = server.log();
        EXPECT_TRUE(log.contains(c.logged)) << "the log must give the operator the details:\n" << log.toStdString();
        EXPECT_FALSE(log.contains(QLatin1String("segredo-1"))) << "arguments are never logged";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, AppServerDatabaseTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL"; });

}  // namespace
