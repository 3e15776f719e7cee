#include "RemoteErrorOf.h"
#include "tests/support/HttpPeer.h"

#include "platform/core/OleVariant.h"
#include "platform/core/wire/ContentEncoding.h"
#include "platform/core/wire/ReplyEnvelope.h"
#include "platform/widgets/RemoteDispatch.h"

#include <QTcpServer>
#include <QTimer>

#include <boost/json.hpp>

#include <gtest/gtest.h>

namespace json = boost::json;

namespace {

const QString kObject = "KPU51200.rdmGerenciaProcessoUnidade";
constexpr int kDeadlineMs = 5000;

const json::object& rpcOf(const HttpPeer::Request& request) { return request.body.as_object(); }
std::string methodOf(const HttpPeer::Request& request) { return std::string(rpcOf(request).at("method").as_string()); }

class RemoteObjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        // onCall is read at each request, so a test may replace it after opening. rpc.ping is
        // answered here, so openRemote() works whatever onCall does. A test returns nullopt to
        // leave a call unanswered.
        peer.setScript([this](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
            if (methodOf(request) == "rpc.ping") {
                if (request.path == "/" + kObject.toUtf8())
                    return HttpPeer::result(request, true);
                return HttpPeer::error(request, -32601, "Objeto remoto desconhecido");
            }
            return onCall(request);
        });
    }

    QString endpoint() const { return QString("127.0.0.1:%1").arg(peer.port()); }

    void openRemote(int deadlineMs = kDeadlineMs) {
        remote.open("127.0.0.1", peer.port(), kObject, deadlineMs);
        ASSERT_TRUE(remote.isOpen());
    }

    HttpPeer peer;
    std::function<std::optional<HttpPeer::Reply>(const HttpPeer::Request&)> onCall =
        [](const HttpPeer::Request& request) { return HttpPeer::result(request, "feito"); };
    // Declared last, so it is destroyed before the peer it talks to.
    RemoteObject remote;
};

TEST_F(RemoteObjectTest, openChecksThatTheServerObjectExists) {
    const QString message =
        remoteErrorOf([&] { remote.open("127.0.0.1", peer.port(), "KPU51200.rdmOutro", kDeadlineMs); });
    EXPECT_TRUE(message.contains("\"KPU51200.rdmOutro\"")) << qPrintable(message);
    EXPECT_TRUE(message.contains(endpoint())) << qPrintable(message);
    EXPECT_FALSE(remote.isOpen());

    openRemote();
    // One ping from the refused open and one from the good one: a failed attempt does not keep the
    // same RemoteObject from opening later.
    ASSERT_EQ(peer.requests().size(), 2);
    EXPECT_EQ(peer.requests().last().path, "/" + kObject.toUtf8());
}

TEST_F(RemoteObjectTest, positionalTypedArgumentsGoOutAndByReferenceValuesComeBack) {
    onCall = [](const HttpPeer::Request& request) {
        // The third argument holds the by-reference values, keyed by zero-based position: "1" is
        // start and "2" is situation. Position 0, branch, was passed by value and gets none.
        return HttpPeer::result(request, json::object{{"ok", true}, {"data", json::array{}}},
                                json::object{{"1", json::object{{"$date", 38052.25}}}, {"2", "S"}});
    };
    openRemote();
    QString branch = "0001";
    TDateTime start(38051.5);
    QString situation = "T";
    const QVariant result = remote.invoke("GetAtividades", {branch, &start, &situation, 12.5});

    // Arguments passed by pointer go out inside $ref with their current value, and a date inside
    // $date as a day number, so 38051.5 is written 3.80515E4. Plain values stay bare.
    EXPECT_EQ(json::serialize(rpcOf(peer.requests().last()).at("params")),
              R"(["0001",{"$ref":{"$date":3.80515E4}},{"$ref":"T"},1.25E1])");
    EXPECT_EQ(std::string(rpcOf(peer.requests().last()).at("method").as_string()), "GetAtividades");
    EXPECT_EQ(start, TDateTime(38052.25));
    EXPECT_EQ(situation, "S");
    EXPECT_EQ(branch, "0001");
    const wire::ReplyEnvelope* envelope = envelopeOf(result);
    ASSERT_NE(envelope, nullptr) << "an object result is the reply envelope, read";
    EXPECT_EQ(envelope->ok, true);
}

TEST_F(RemoteObjectTest, compressedRepliesReadAsPlainOnes) {
    for (const wire::ContentCoding coding : {wire::ContentCoding::Zstd, wire::ContentCoding::Gzip}) {
        SCOPED_TRACE(std::string(wire::codingName(coding)));
        onCall = [coding](const HttpPeer::Request& request) {
            HttpPeer::Reply reply = HttpPeer::result(request, "feito", json::object{{"0", "S"}});
            reply.body = wire::compressBody(coding, reply.body, 1);
            reply.contentEncoding = QByteArray::fromStdString(std::string(wire::codingName(coding)));
            return reply;
        };
        openRemote();
        QString situation = "T";
        EXPECT_EQ(remote.invoke("GetAtividades", {&situation}).toString(), "feito");
        EXPECT_EQ(situation, "S");
        EXPECT_EQ(peer.requests().last().acceptEncoding, "zstd, gzip") << "the client says what it reads";
    }
}

struct BadReplyCase {
    const char* name;
    std::function<HttpPeer::Reply(const HttpPeer::Request&)> reply;
    QString expectedText;
    int expectedCode;
    bool namesRequestId = true;
};

TEST_F(RemoteObjectTest, failedCallsRaiseClearErrorsAndLeaveTheCallersVariables) {
    const BadReplyCase cases[] = {
        {"rpc error",
         [](const HttpPeer::Request& r) {
             return HttpPeer::error(r, -32602, "Parâmetros inválidos em GetAtividades: o argumento 2");
         },
         "Parâmetros inválidos em GetAtividades: o argumento 2", -32602},
        {"http status",
         [](const HttpPeer::Request&) {
             return HttpPeer::Reply{503, "ocupado"};
         },
         "HTTP 503", 0},
        {"not json",
         [](const HttpPeer::Request&) {
             return HttpPeer::Reply{200, "<html>"};
         },
         "Resposta inválida do servidor", 0},
        {"an answer to another call",
         [](const HttpPeer::Request&) {
             return HttpPeer::Reply{200, R"({"jsonrpc":"2.0","id":999,"result":{"return":true,"refs":{"0":"N"}}})"};
         },
         "id 999 para a chamada", 0},
        {"ref of another kind",
         [](const HttpPeer::Request& r) {
             return HttpPeer::result(r, true, json::object{{"0", "N"}, {"1", "2024-01-01"}});
         },
         "o argumento 2 de GetAtividades voltou como texto", 0, false},
        {"damaged compressed body",
         [](const HttpPeer::Request&) {
             return HttpPeer::Reply{200, "not zstd at all", "zstd"};
         },
         "resposta comprimida (zstd) danificada", 0},
        {"unknown coding",
         [](const HttpPeer::Request& r) {
             return HttpPeer::Reply{200, HttpPeer::result(r, true).body, "br"};
         },
         "codificação desconhecida (Content-Encoding: br)", 0},
    };
    openRemote();
    for (const BadReplyCase& c : cases) {
        onCall = c.reply;
        QString situation = "T";
        TDateTime start(38051.5);
        int code = 0;
        QString message;
        try {
            remote.invoke("GetAtividades", {&situation, &start});
        } catch (const ERemoteError& e) {
            message = e.text();
            code = e.rpcCode();
        }
        EXPECT_TRUE(message.contains(c.expectedText)) << c.name << ": " << qPrintable(message);
        EXPECT_TRUE(message.contains(endpoint())) << c.name << ": " << qPrintable(message);
        EXPECT_EQ(code, c.expectedCode) << c.name;
        if (c.namesRequestId)
            EXPECT_TRUE(message.contains("pedido " + peer.requests().last().requestId))
                << c.name << ": " << qPrintable(message);
        EXPECT_EQ(situation, "T") << c.name << ": a failed call must not change the caller's variables";
        EXPECT_EQ(start, TDateTime(38051.5)) << c.name;
    }
}

TEST_F(RemoteObjectTest, aStalledServerEndsAtTheDeadlineWhileTimersKeepRunning) {
    onCall = [](const HttpPeer::Request& request) -> std::optional<HttpPeer::Reply> {
        if (methodOf(request) == "Demorado")
            return std::nullopt;
        return HttpPeer::result(request, "pronto");
    };
    openRemote(300);
    int ticks = 0;
    QString nestedCallError;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (++ticks == 2)
            nestedCallError = remoteErrorOf([&] { remote.invoke("Rapido"); });
    });
    ticker.start();

    const QString message = remoteErrorOf([&] { remote.invoke("Demorado"); });
    ticker.stop();

    EXPECT_EQ(message, QString("O servidor de aplicação não respondeu em 0,3 s (%1) (pedido %2)")
                           .arg(endpoint(), QString::fromLatin1(peer.requests().last().requestId)))
        << "the request id lets the operator find the call in the server's log";
    EXPECT_GE(ticks, 3) << "the waiting thread must keep running its timers";
    EXPECT_TRUE(nestedCallError.contains("já está em andamento")) << qPrintable(nestedCallError);
    EXPECT_EQ(remote.invoke("Rapido").toString(), "pronto") << "the next call opens a new connection";
}

TEST_F(RemoteObjectTest, keepAliveReusesTheConnectionAndADroppedOneIsReopened) {
    openRemote();
    EXPECT_EQ(remote.invoke("A").toString(), "feito");
    EXPECT_EQ(remote.invoke("B").toString(), "feito");
    EXPECT_EQ(peer.connections(), 1);

    // The peer now closes after each reply: C still goes out on connection 1, D needs connection 2
    // and E connection 3, which gives the count below.
    peer.setDropAfterReply(true);
    EXPECT_EQ(remote.invoke("C").toString(), "feito");
    EXPECT_EQ(remote.invoke("D").toString(), "feito") << "a connection the server closed must be reopened";
    EXPECT_EQ(remote.invoke("E").toString(), "feito");
    EXPECT_EQ(peer.connections(), 3);
}

TEST(RemoteObjectErrors, refusedConnectionAndClosedObjectAreClearErrors) {
    // Listening and closing again yields a port number that was free and has no listener now, so
    // the connection is refused rather than left to time out.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();

    RemoteObject remote;
    try {
        remote.open("127.0.0.1", port, kObject, kDeadlineMs);
        FAIL() << "expected an ERemoteError";
    } catch (const ERemoteError& e) {
        EXPECT_EQ(e.text(), QString("Não foi possível conectar ao servidor de aplicação (127.0.0.1:%1): "
                                    "conexão recusada")
                                .arg(port));
    }
    EXPECT_FALSE(remote.isOpen());
    EXPECT_THROW(remote.invoke("GetFiliais"), ERemoteError);
    EXPECT_THROW(remote.open("127.0.0.1", port, "../etc", kDeadlineMs), ERemoteError);
}

}  // namespace
